// Data sets that read their rows in the background, on a connection of their
// own, against the real schema on every test engine: the same values as a
// read on the connection itself, rows that follow while the event loop runs,
// the whole set wherever an answer needs it, editing, re-reading and closing
// while rows still arrive.

#include <memory>
#include <set>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "core/background_read.h"
#include "core/dataset.h"
#include "core/engine_reads.h"
#include "core/errors.h"
#include "support/test_database.h"
#include "widgets/dataset_model.h"

namespace {

// Takes the engine from the global data row that is running, so each test function runs once per
// engine and gets a database of its own. QFETCH_GLOBAL works only while a test with global data
// runs; a call from anywhere else has no row to read.
std::unique_ptr<TestDatabase> makeDatabase()
{
    QFETCH_GLOBAL(TestEngine, engine);
    return std::make_unique<TestDatabase>(engine);
}

// Rows of every kind of value the schema holds: Chinese and emoji text, a
// quote, NULLs, whole numbers, decimals, dates, a time stamp.
void fillMixedRows(TestDatabase &db)
{
    db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2) values ('请假', '部门经理', '总经理')"));
    // The doubled quote is SQL's escape, so the stored text is O'Brien. The emoji lies outside the
    // 16-bit range and takes two QString units, which shows up a reader that counts characters
    // instead of bytes or units.
    db.exec(QStringLiteral("insert into 工作流设置 (名称, t1) values ('报销😀', 'O''Brien')"));
    db.exec(QStringLiteral(
        "insert into 事物 (工作流, Ygh, 状态, 环节, zt1) values ('请假', 'E01', '申请', 2, '部门经理确认')"));
    // 状态 is NULL here and set in the other two requests, so one column holds both kinds of value.
    db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('报销😀', 'E02', NULL, 1)"));
    db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态) values ('未定义', 'E03', '申请')"));
    db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd, Qsrq, Rzsj, yxbz) "
                           "values ('E01', '张三', '职员', '', '1980-02-29', NULL, 1)"));
    db.exec(
        QStringLiteral("insert into ygzlb (Ygh, Xm, pswd, Jtzz, yxbz) values ('E02', '李四', '', '北京市', 0)"));
    db.exec(QStringLiteral(
        "insert into Ygxjjgb (yf, ygh, jbgz, gwbt, tax) values ('2024-01', 'E01', 1234.5, 0.01, NULL)"));
    db.exec(QStringLiteral("insert into Ygxjjgb (yf, ygh, jbgz) values ('2024-02', 'E02', -7)"));
    db.exec(QStringLiteral(
        "insert into jbcsb (id, mc, lx, czy, czsj) values (1, '主管', 3, 'admin', '2024-03-04 05:06:07')"));
}

// `count` requests on one workflow, numbered E1 upwards, at stages 1 to 6.
void fillManyRequests(TestDatabase &db, int count)
{
    db.exec(QStringLiteral("insert into 工作流设置 (名称, t1) values ('请假', '组长')"));
    // Both branches give the same rows: i runs from 1 to count and the stage is 1 + i % 6, so E1
    // is at stage 2, E5 at stage 6 and E6 at stage 1. SQLite gets a recursive query because
    // generate_series is not part of its core library.
    if (db.engine() == TestEngine::Sqlite) {
        db.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                               "insert into 事物 (工作流, Ygh, 状态, 环节) "
                               "select '请假', 'E' || i, '申请', 1 + i % 6 from n")
                    .arg(count));
    } else {
        db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) "
                               "select '请假', 'E' || i, '申请', 1 + i % 6 from generate_series(1, %1) i")
                    .arg(count));
    }
}

// Enough rows that they cannot all be there when open() returns.
constexpr int kManyRows = 30000;

// The set comes back closed, so a test can still attach spies or a model before open(). Tests
// declare the database before the set; locals go in reverse order, so the set is gone before the
// connection it was made on.
std::unique_ptr<DataSet> backgroundSet(TestDatabase &db, const QString &sql)
{
    auto set = std::make_unique<DataSet>(db.connection());
    set->setSql({sql});
    // Edits are posted to the table 事物 even when the rows come from the view, as they do with
    // kRequests.
    set->setUpdateTarget(QStringLiteral("事物"));
    set->setReadsInBackground(true);
    return set;
}

// The order by id is what lets tests tell a request from its position: row r, counted from 0,
// holds E(r + 1), so row 29998 is E29999.
const QString kRequests = QStringLiteral("select * from viw事物 order by id");

// qWaitFor runs the event loop while it polls, which is what lets waiting rows be delivered. It
// gives false if the read has not ended after 60 seconds, so callers wrap it in QVERIFY.
bool readToTheEnd(DataSet &set)
{
    return QTest::qWaitFor([&] { return !set.isReading(); }, 60000);
}

// Sessions on the test database other than the asking one.
int otherSessions(TestDatabase &db)
{
    // pg_stat_activity exists only in PostgreSQL, so callers have to check the engine first.
    // Leaving out pg_backend_pid() drops the session that runs this query; what remains includes
    // the connections of background reads.
    return db
        .scalar(QStringLiteral("select count(*) from pg_stat_activity "
                               "where datname = current_database() and pid <> pg_backend_pid()"))
        .toInt();
}

} // namespace

// The tests fall into two groups. Comparisons of values use the few mixed rows, where each kind of
// value matters; tests about timing use kManyRows requests, so that there is still something to
// read after open(). A test that needs rows to arrive runs the event loop itself, through
// readToTheEnd() or processEvents().
class TestBackgroundRead : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Global data: Qt Test repeats each test function for each engine row, multiplied by the
    // function's own data rows.
    void initTestCase_data() { addEngineRows(); }

    void sqliteAndPostgresqlReadThroughTheirOwnLibraries()
    {
        auto db = makeDatabase();
        QVERIFY(readsThroughEngineLibrary(db->connection().database(), db->settings().engine));
    }

    void readsWhatTheConnectionReads_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantMap>("bindings");
        QTest::newRow("requests through the view") << kRequests << QVariantMap{};
        QTest::newRow("employees: dates and NULLs")
            << QStringLiteral("select * from ygzlb order by id") << QVariantMap{};
        QTest::newRow("salary decimals") << QStringLiteral("select * from Ygxjjgb order by yf") << QVariantMap{};
        QTest::newRow("parameter list: a time stamp") << QStringLiteral("select * from jbcsb") << QVariantMap{};
        // The two tables are joined without a condition, so 3 requests times 2 salary rows give n
        // = 6, and the average of 1234.5 and -7 is 613.75. These columns have no table column
        // behind them to take a type from.
        QTest::newRow("computed columns")
            << QStringLiteral("select count(*) as n, sum(环节) as s, max(事物.Ygh) as m, avg(jbgz) as a "
                              "from 事物, Ygxjjgb")
            << QVariantMap{};
        // Three placeholders share two bound values, as :YGH has to find the one bound as ygh. E02
        // matches by number and E01 by its workflow, so two rows come back.
        QTest::newRow("texts bound, one twice, names in another case")
            << QStringLiteral("select * from 事物 where Ygh = :ygh or 工作流 = :gzl or Ygh = :YGH order by id")
            << QVariantMap{{"ygh", "E02"}, {"gzl", "请假"}};
        // An empty QVariant binds NULL, and a comparison with NULL is not true in SQL. Only 环节 = 2
        // can match, which leaves E01, although E02 has a NULL 状态.
        QTest::newRow("a number and a NULL bound")
            << QStringLiteral("select * from 事物 where 环节 = :hj or 状态 = :zt order by id")
            << QVariantMap{{"hj", 2}, {"zt", QVariant()}};
        // Only :hj gets a value. Were :x or the :b in 'a:b' taken for parameters, the statement
        // would have placeholders with nothing bound to them.
        QTest::newRow("a colon inside quotes is no parameter")
            << QStringLiteral("select Ygh, ':x' as q, 环节 from 事物 where Ygh <> 'a:b' and 环节 = :hj")
            << QVariantMap{{"hj", 1}};
        // With no rows the field names are still compared, so the columns must be known without a
        // first row to learn them from.
        QTest::newRow("no rows") << QStringLiteral("select * from 事物 where 1 = 0") << QVariantMap{};
    }
    void readsWhatTheConnectionReads()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantMap, bindings);
        auto db = makeDatabase();
        fillMixedRows(*db);
        DataSet direct(db->connection());
        DataSet background(db->connection());
        background.setReadsInBackground(true);
        // Both sets go through the same calls in the same order; the background switch is the only
        // difference between them.
        for (DataSet *set : {&direct, &background}) {
            set->setSql({sql});
            for (auto binding = bindings.cbegin(); binding != bindings.cend(); ++binding)
                set->bind(binding.key(), binding.value());
            set->open();
        }
        QCOMPARE(background.fieldNames(), direct.fieldNames());
        // recordCount() also waits for the whole background set, so the loops below do not ask for
        // a row that has not arrived.
        QCOMPARE(background.recordCount(), direct.recordCount());
        for (int row = 0; row < direct.recordCount(); ++row) {
            for (int column = 0; column < direct.fieldNames().size(); ++column) {
                const QVariant expected = direct.valueAt(row, column);
                const QVariant read = background.valueAt(row, column);
                // Built before the check because QVERIFY2 takes a plain char pointer, which stays
                // valid only as long as this array does.
                const QByteArray where =
                    QStringLiteral("row %1, %2: %3 / %4")
                        .arg(row)
                        .arg(direct.fieldNames()[column], expected.toString(), read.toString())
                        .toUtf8();
                // Equality alone is too weak: QVariant finds an int and a 64-bit integer of the
                // same value equal, and a null text equals an empty one. Type and NULL state are
                // therefore compared as well.
                QVERIFY2(read.typeId() == expected.typeId() && read == expected
                             && read.isNull() == expected.isNull(),
                         where.constData());
                QCOMPARE(background.textAt(row, column), direct.textAt(row, column));
            }
        }
    }

    void rowsFollowWhileTheEventLoopRuns()
    {
        auto db = makeDatabase();
        fillManyRequests(*db, kManyRows);
        auto set = backgroundSet(*db, kRequests);
        DataSetModel model;
        model.setDataSet(set.get());
        // Attached before open(), so the tester checks the model's signals and row counts through
        // the reset and through each later insertion, and reports a breach as a test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy appended(set.get(), &DataSet::rowsAppended);
        QSignalSpy progress(set.get(), &DataSet::readProgress);

        set->open();
        // The first rows are there at once, the first of them current.
        const int first = set->fetchedCount();
        // fetchedCount() tells what is there now without waiting; recordCount() here would read
        // the set to its end and leave nothing to follow.
        QVERIFY(first >= 500);
        QCOMPARE(set->currentRow(), 0);
        QCOMPARE(set->text(QStringLiteral("Ygh")), QStringLiteral("E1"));
        QCOMPARE(model.rowCount(), first);

        QVERIFY(readToTheEnd(*set));
        QCOMPARE(set->fetchedCount(), kManyRows);
        QCOMPARE(model.rowCount(), kManyRows);
        // The chunks follow one another without a gap.
        int next = first;
        // Each signal carries the first and last row of its chunk, both included. If 500 rows came
        // at once, a chunk (500, 999) moves next to 1000, where the following one has to start.
        for (const QList<QVariant> &chunk : appended) {
            QCOMPARE(chunk[0].toInt(), next);
            next = chunk[1].toInt() + 1;
        }
        // The last chunk has to end at row 29999, so next ends up equal to the number of rows.
        QCOMPARE(next, kManyRows);
        QCOMPARE(progress.last().first().toInt(), kManyRows);
        QCOMPARE(set->currentRow(), 0);
        set->last();
        QCOMPARE(set->text(QStringLiteral("Ygh")), QStringLiteral("E%1").arg(kManyRows));
    }

    void answersWaitForTheWholeSet_data()
    {
        // The number picks the case in the switch of the test below; a new row here needs a case
        // there.
        QTest::addColumn<int>("question");
        QTest::newRow("record count") << 0;
        QTest::newRow("last row") << 1;
        QTest::newRow("walking to the end") << 2;
        QTest::newRow("moving to a row not there yet") << 3;
        QTest::newRow("waiting for every row") << 4;
    }
    void answersWaitForTheWholeSet()
    {
        QFETCH(int, question);
        auto db = makeDatabase();
        fillManyRequests(*db, kManyRows);
        auto set = backgroundSet(*db, kRequests);
        set->open();
        switch (question) {
        case 0: QCOMPARE(set->recordCount(), kManyRows); break;
        case 1:
            set->last();
            QVERIFY(set->eof());
            QCOMPARE(set->text(QStringLiteral("Ygh")), QStringLiteral("E%1").arg(kManyRows));
            break;
        case 2: {
            int rows = 0;
            // eof() may turn true only after the real last row. If next() took the end of the rows
            // already fetched for the end of the set, the count would fall short.
            for (set->first(); !set->eof(); set->next())
                ++rows;
            QCOMPARE(rows, kManyRows);
            break;
        }
        case 3:
            // Rows count from 0, so row 29998 is the last but one and holds E29999.
            set->moveTo(kManyRows - 2);
            QCOMPARE(set->currentRow(), kManyRows - 2);
            QCOMPARE(set->text(QStringLiteral("Ygh")), QStringLiteral("E%1").arg(kManyRows - 1));
            break;
        case 4: set->fetchAll(); break;
        }
        // Nothing in this test runs the event loop, so it was the call in the switch that brought
        // in the remaining rows.
        QVERIFY(!set->isReading());
        QCOMPARE(set->fetchedCount(), kManyRows);
    }

    void appendingWaitsForTheLastRow()
    {
        auto db = makeDatabase();
        fillManyRequests(*db, kManyRows);
        auto set = backgroundSet(*db, QStringLiteral("select * from 事物 order by id"));
        set->open();
        set->append();
        QVERIFY(!set->isReading());
        // The new row goes after the 30000 existing ones, at index 30000. Placed while rows were
        // still missing, it would have ended up in the middle of the set.
        QCOMPARE(set->currentRow(), kManyRows);
        set->setValue(QStringLiteral("Ygh"), QStringLiteral("新"));
        set->post();
        QCOMPARE(set->recordCount(), kManyRows + 1);
        QCOMPARE(db->rows(QStringLiteral("select Ygh from 事物 where id = (select max(id) from 事物)")),
                 QStringList{"新"});
    }

    void theCurrentRowIsEditedWhileRowsArrive()
    {
        auto db = makeDatabase();
        fillManyRequests(*db, kManyRows);
        auto set = backgroundSet(*db, kRequests);
        set->setConcurrencyFields({QStringLiteral("环节")});
        set->open();
        set->moveTo(3);
        const QString id = set->text(QStringLiteral("id"));
        // Row 3 is E4, whose stage is 1 + 4 % 6 = 5; the edit sets it to 3, so the database check
        // below cannot pass on the old value.
        set->edit();
        set->setValue(QStringLiteral("zt2"), QStringLiteral("组长确认"));
        set->setValue(QStringLiteral("环节"), 3);
        set->post();
        QCOMPARE(db->rows(QStringLiteral("select zt2, 环节 from 事物 where id = :id"), {{"id", id}}),
                 QStringList{"组长确认|3"});
        // The rows that arrive after the post may neither move the current row nor put the old
        // values back over the edited one.
        QVERIFY(readToTheEnd(*set));
        QCOMPARE(set->fetchedCount(), kManyRows);
        QCOMPARE(set->currentRow(), 3);
        QCOMPARE(set->text(QStringLiteral("zt2")), QStringLiteral("组长确认"));
    }

    void reReadingWhileRowsArriveStartsAfresh()
    {
        auto db = makeDatabase();
        fillManyRequests(*db, kManyRows);
        auto set = backgroundSet(*db, kRequests);
        set->open();
        QSignalSpy appended(set.get(), &DataSet::rowsAppended);
        // Each round drops a read that has only begun, so rows of several abandoned reads could
        // still be on their way when the last one opens.
        for (int reRead = 0; reRead < 3; ++reRead) {
            set->close();
            QVERIFY(!set->isReading());
            set->open();
        }
        db->exec(QStringLiteral("insert into 事物 (工作流, Ygh, 环节) values ('请假', '最后', 1)"));
        set->close();
        set->open();
        // No event loop runs between this and the next line, so no chunk can slip in between
        // clearing the spy and counting the first rows.
        appended.clear();
        const int first = set->fetchedCount();
        QVERIFY(readToTheEnd(*set));
        // Only the last read's rows, each once, with the new request.
        QCOMPARE(set->fetchedCount(), kManyRows + 1);
        // The rows present at the start plus the chunks, both ends included, have to give the
        // total: with 500 at first, (500, 999) adds 500. A chunk from an abandoned read would push
        // the sum above it.
        int rows = first;
        for (const QList<QVariant> &chunk : appended)
            rows += chunk[1].toInt() - chunk[0].toInt() + 1;
        QCOMPARE(rows, kManyRows + 1);
        // A row delivered twice in place of another would leave the count right; only distinct ids
        // show it.
        std::set<QString> ids;
        for (int row = 0; row < set->fetchedCount(); ++row)
            ids.insert(set->textAt(row, set->fieldIndex(QStringLiteral("id"))));
        QCOMPARE(int(ids.size()), kManyRows + 1);
        set->last();
        QCOMPARE(set->text(QStringLiteral("Ygh")), QStringLiteral("最后"));
    }

    void closingOrGoingWhileRowsArriveEndsTheRead_data()
    {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("closed") << false;
        QTest::newRow("destroyed") << true;
    }
    void closingOrGoingWhileRowsArriveEndsTheRead()
    {
        QFETCH(bool, destroy);
        auto db = makeDatabase();
        fillManyRequests(*db, kManyRows);
        auto set = backgroundSet(*db, kRequests);
        QSignalSpy appended(set.get(), &DataSet::rowsAppended);
        set->open();
        if (destroy)
            set.reset();
        else
            set->close();
        // The order matters: first the reads end, then the event loop delivers whatever they had
        // queued. Only after both does a count of zero prove that nothing reaches a closed or
        // destroyed set.
        BackgroundRead::waitForAll();
        QCoreApplication::processEvents();
        QCOMPARE(appended.count(), 0);
        // After reset() the pointer is null, so only the closed set can be asked.
        if (!destroy) {
            QVERIFY(!set->isActive());
            QCOMPARE(set->fetchedCount(), 0);
        }
        // The server lets a session go a moment after the client has.
        if (db->engine() == TestEngine::PostgreSql)
            QTRY_COMPARE(otherSessions(*db), 0);
    }

    void aStatementThatFailsFailsTheOpening_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("no such table") << QStringLiteral("select * from 没有这个表");
        QTest::newRow("not a statement") << QStringLiteral("selec * from 事物");
    }
    void aStatementThatFailsFailsTheOpening()
    {
        QFETCH(QString, sql);
        auto db = makeDatabase();
        auto set = backgroundSet(*db, sql);
        // The error has to come out of open() itself, on the caller's thread, although the
        // statement is run for a background read.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, set->open());
        QVERIFY(!set->isActive());
        QVERIFY(!set->isReading());
    }

    void insideATransactionTheSetSeesItsChanges()
    {
        auto db = makeDatabase();
        fillManyRequests(*db, 10);
        auto set = backgroundSet(*db, QStringLiteral("select * from 事物 where Ygh = '事务中'"));
        // The inserted row is not committed while the lambda runs, and another connection would
        // not see it.
        db->connection().transaction([&] {
            DataSet insert(db->connection());
            insert.setSql({QStringLiteral("insert into 事物 (工作流, Ygh) values ('请假', '事务中')")});
            insert.execute();
            set->open();
            // The set is complete as soon as open() returns, and it holds the uncommitted row. A
            // QVERIFY or QCOMPARE that fails in here leaves only the lambda, not the test
            // function.
            QVERIFY(!set->isReading());
            QCOMPARE(set->recordCount(), 1);
        });
    }
};

// Creates the application object before the tests run; processEvents() and the waiting helpers
// depend on it. The moc file is included below because the Q_OBJECT class is declared in this
// source file.
QTEST_MAIN(TestBackgroundRead)
#include "test_background_read.moc"
