// The data-set layer against the real schema, on every test engine.

#include <memory>

#include <QSignalSpy>
#include <QTest>

#include "core/dataset.h"
#include "core/errors.h"
#include "support/test_database.h"

namespace {

// Checks how a data set reads, moves, edits and posts, against the real schema on the engine of
// the current global data row. A test makes a fresh database, usually fills it with one workflow
// and three requests, and opens a data set over them. It then changes rows there and reads the
// tables back through the database object, which tells what was really stored. The data set holds
// a snapshot from open(), and changes pass from edit() or append() through setValue() to post() or
// cancel(). Moving to another row ends an edit too, posting what has changed.
std::unique_ptr<TestDatabase> makeDatabase()
{
    QFETCH_GLOBAL(TestEngine, engine);
    return std::make_unique<TestDatabase>(engine);
}

// A workflow of two stages and three requests on it, the second at stage 2.
void fillRequests(TestDatabase &db)
{
    db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2) values ('请假', '部门经理', '总经理')"));
    // Only 1002 has zt1 filled, and 1001 and 1003 share stage 1; later tests count on both.
    db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('请假', '1001', '申请', 1)"));
    db.exec(QStringLiteral(
        "insert into 事物 (工作流, Ygh, 状态, 环节, zt1) values ('请假', '1002', '申请', 2, '部门经理确认')"));
    db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('请假', '1003', '申请', 1)"));
}

// Gives back a closed data set, so that a test can set more on it or attach spies before open().
std::unique_ptr<DataSet> requests(TestDatabase &db,
                                  const QString &sql = QStringLiteral("select * from 事物 order by Ygh"))
{
    auto ds = std::make_unique<DataSet>(db.connection());
    ds->setSql({sql});
    // Posts go to this table whatever the select reads from, which lets a view be read and its
    // requests changed.
    ds->setUpdateTarget(QStringLiteral("事物"));
    return ds;
}

} // namespace

class TestDataSet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }

    void parametersBindChineseTablesAndValues()
    {
        auto db = makeDatabase();
        DataSet insert(db->connection());
        insert.setSql(
            {QStringLiteral("insert into 事物 (工作流, Ygh, 环节)"), QStringLiteral("values (:gzl, :ygh, :hj)")});
        // The quote would end a string literal if the value were pasted into the SQL; bound, it is
        // stored as plain text and found again by the same value.
        insert.bind(QStringLiteral("gzl"), QStringLiteral("报销'; drop table yhklb; --"));
        // Parameter names match without regard to letter case: YGH fills :ygh.
        insert.bind(QStringLiteral("YGH"), QStringLiteral("张三"));
        insert.bind(QStringLiteral("hj"), 1);
        QCOMPARE(insert.execute(), 1);

        DataSet query(db->connection());
        query.setSql({QStringLiteral("select * from 事物 where 工作流 = :gzl and 状态 is null")});
        query.bind(QStringLiteral("gzl"), QStringLiteral("报销'; drop table yhklb; --"));
        query.open();
        QCOMPARE(query.recordCount(), 1);
        QCOMPARE(query.text(QStringLiteral("ygh")), QStringLiteral("张三"));
        // The count could not be read if the table had been dropped; 0 is what a new database
        // holds.
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from yhklb")).toInt(), 0);

        QVERIFY_THROWS_EXCEPTION(QuorixError, query.bind(QStringLiteral("nope"), 1));
    }

    // execute() gives the count the driver reports, and only a reported zero
    // means that no row matched. SQLite and PostgreSQL always report one;
    // ODBC gives -1 where the server keeps it back (SQL Server under SET
    // NOCOUNT ON), which is no "no row".
    void executeReportsTheRowsAffected_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("affected");
        QTest::addColumn<bool>("noRow");
        QTest::newRow("no row matches") << "update 事物 set 状态 = '撤回' where Ygh = '9999'" << 0 << true;
        QTest::newRow("one row") << "update 事物 set 状态 = '撤回' where Ygh = '1001'" << 1 << false;
        // Rows matched are counted, not rows whose content changed, so writing 申请 over 申请 gives 1.
        QTest::newRow("a row set to what it holds")
            << "update 事物 set 状态 = '申请' where Ygh = '1002'" << 1 << false;
        QTest::newRow("two rows deleted") << "delete from 事物 where 环节 = 1" << 2 << false;
        // No statement is run for this row: -1 goes straight to noRowAffected(), because the
        // engines here do not report it.
        QTest::newRow("count not reported") << QString() << -1 << false;
    }
    void executeReportsTheRowsAffected()
    {
        QFETCH(QString, statement);
        QFETCH(int, affected);
        QFETCH(bool, noRow);
        if (!statement.isEmpty()) {
            auto db = makeDatabase();
            fillRequests(*db);
            DataSet ds(db->connection());
            ds.setSql({statement});
            QCOMPARE(ds.execute(), affected);
        }
        QCOMPARE(noRowAffected(affected), noRow);
    }

    void fieldsReadCaseInsensitivelyAndNullsAsEmpty()
    {
        auto db = makeDatabase();
        fillRequests(*db);
        DataSet view(db->connection());
        // The view puts fields of the workflow, such as t3, beside those of the request.
        view.setSql({QStringLiteral("select * from viw事物 order by Ygh")});
        view.open();
        QCOMPARE(view.text(QStringLiteral("YGH")), QStringLiteral("1001"));
        QCOMPARE(view.number(QStringLiteral("环节")), 1.0);
        // zt1 is null for request 1001: text() gives an empty string and number() gives 0, and
        // value() is what still tells null from those.
        QCOMPARE(view.text(QStringLiteral("ZT1")), QString());
        QCOMPARE(view.number(QStringLiteral("zt1")), 0.0);
        QVERIFY(view.value(QStringLiteral("zt1")).isNull());
        QCOMPARE(view.text(QStringLiteral("t3")), QString());
        QCOMPARE(view.text(QStringLiteral("环节")), QStringLiteral("1"));
        // A plain try is used because the message is checked as well: it has to name the field.
        try {
            view.text(QStringLiteral("t6"));
            QFAIL("an unknown field must raise");
        } catch (const FieldNotFound &error) {
            QVERIFY(error.message().contains(QStringLiteral("t6")));
        }
    }

    void navigationFlags()
    {
        auto db = makeDatabase();
        fillRequests(*db);
        auto ds = requests(*db);
        ds->open();
        QVERIFY(ds->bof());
        QVERIFY(!ds->eof());
        QStringList seen;
        // eof() turns true when next() is called on the last row, so the loop sees each row once
        // and the current row stays at 2, not 3.
        while (!ds->eof()) {
            seen.append(ds->text(QStringLiteral("Ygh")));
            ds->next();
        }
        QCOMPARE(seen, (QStringList{"1001", "1002", "1003"}));
        QCOMPARE(ds->currentRow(), 2);
        // From row 2 two steps back reach row 0, yet bof() is set only by the third, which finds
        // no row to go to.
        ds->prior();
        ds->prior();
        QVERIFY(!ds->bof());
        ds->prior();
        QVERIFY(ds->bof());
        QCOMPARE(ds->text(QStringLiteral("Ygh")), QStringLiteral("1001"));
        ds->last();
        QVERIFY(ds->eof());
        QCOMPARE(ds->text(QStringLiteral("Ygh")), QStringLiteral("1003"));

        auto empty = requests(*db, QStringLiteral("select * from 事物 where 1 = 0"));
        empty->open();
        QVERIFY(empty->isEmpty());
        // With no rows both flags hold, so a loop until eof() does not run at all. Reading a field
        // then gives an empty string, while remove() raises.
        QVERIFY(empty->eof() && empty->bof());
        QCOMPARE(empty->text(QStringLiteral("Ygh")), QString());
        QVERIFY_THROWS_EXCEPTION(NoCurrentRow, empty->remove());
    }

    void reopeningShowsFreshRowsAndTwoSetsShareTheConnection()
    {
        auto db = makeDatabase();
        fillRequests(*db);
        auto a = requests(*db);
        auto b = requests(*db, QStringLiteral("select * from 工作流设置"));
        a->open();
        b->open();
        a->next();
        QCOMPARE(b->text(QStringLiteral("名称")), QStringLiteral("请假"));
        QCOMPARE(a->text(QStringLiteral("Ygh")), QStringLiteral("1002"));

        db->exec(QStringLiteral("delete from 事物 where Ygh = '1001'"));
        QCOMPARE(a->recordCount(), 3); // a snapshot until re-read
        a->setActive(false);
        QVERIFY(!a->isActive());
        a->setActive(true);
        QCOMPARE(a->recordCount(), 2);
        QCOMPARE(a->currentRow(), 0);
    }

    void postWritesOnlyChangedColumns()
    {
        auto db = makeDatabase();
        fillRequests(*db);
        auto ds = requests(*db);
        ds->open();
        // Another workstation changes the status meanwhile; our post of Ygh
        // alone must not put the old status back.
        db->exec(QStringLiteral("update 事物 set 状态 = '撤回' where Ygh = '1001'"));
        ds->edit();
        // The update has to name Ygh alone: the data set still holds 申请 as it was read, and
        // writing that would undo the 撤回.
        ds->setValue(QStringLiteral("ygh"), QStringLiteral("1009"));
        QCOMPARE(ds->state(), DataSet::State::Edit);
        ds->post();
        QCOMPARE(ds->state(), DataSet::State::Browse);
        QCOMPARE(db->rows(QStringLiteral("select Ygh, 状态 from 事物 where 环节 = 1 order by Ygh")),
                 (QStringList{"1003|申请", "1009|撤回"}));
        // The row keeps its place after the post, although 1009 would sort last if the query were
        // run again.
        QCOMPARE(ds->text(QStringLiteral("Ygh")), QStringLiteral("1009"));
    }

    void cancelAndWritesOutsideEditing()
    {
        auto db = makeDatabase();
        fillRequests(*db);
        auto ds = requests(*db);
        ds->open();
        // Writing needs edit() or append() first; in Browse it raises and does not start an edit
        // by itself.
        QVERIFY_THROWS_EXCEPTION(NotInEditMode, ds->setValue(QStringLiteral("Ygh"), QStringLiteral("x")));
        ds->edit();
        ds->setValue(QStringLiteral("Ygh"), QStringLiteral("x"));
        QCOMPARE(ds->text(QStringLiteral("Ygh")), QStringLiteral("x"));
        ds->cancel();
        QCOMPARE(ds->text(QStringLiteral("Ygh")), QStringLiteral("1001"));
        QVERIFY_THROWS_EXCEPTION(NotInEditMode, ds->post());
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from 事物 where Ygh = 'x'")).toInt(), 0);
    }

    void movingPostsAChangedRowAndEndsAnUnchangedEdit()
    {
        auto db = makeDatabase();
        fillRequests(*db);
        auto ds = requests(*db);
        ds->open();
        ds->edit();
        ds->setValue(QStringLiteral("状态"), QStringLiteral("加急"));
        ds->next();
        QCOMPARE(ds->state(), DataSet::State::Browse);
        QCOMPARE(db->scalar(QStringLiteral("select 状态 from 事物 where Ygh = '1001'")).toString(),
                 QStringLiteral("加急"));

        ds->edit();
        ds->moveTo(2);
        QCOMPARE(ds->state(), DataSet::State::Browse);
        QCOMPARE(ds->text(QStringLiteral("Ygh")), QStringLiteral("1003"));
    }

    void leavingANewRowStoresItOnlyWhenFilledIn_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<bool>("filledIn");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("stored");
        const QStringList before{"1001", "1002", "1003"};
        const QStringList withNew{"1001", "1002", "1003", "1004"};
        // The new row at index 3 is dropped first, which leaves 1003 current; next() finds nothing
        // after it and stays there.
        QTest::newRow("next, unchanged") << "next" << false << "1003" << before;
        // After the drop 1003 is current again, and prior() steps from there to 1002.
        QTest::newRow("prior, unchanged") << "prior" << false << "1002" << before;
        QTest::newRow("first, unchanged") << "first" << false << "1001" << before;
        QTest::newRow("last, unchanged") << "last" << false << "1003" << before;
        QTest::newRow("a row chosen, unchanged") << "moveTo" << false << "1001" << before;
        QTest::newRow("next, filled in") << "next" << true << "1004" << withNew;
        QTest::newRow("prior, filled in") << "prior" << true << "1003" << withNew;
        QTest::newRow("a row chosen, filled in") << "moveTo" << true << "1001" << withNew;
    }
    void leavingANewRowStoresItOnlyWhenFilledIn()
    {
        QFETCH(QString, move);
        QFETCH(bool, filledIn);
        QFETCH(QString, current);
        QFETCH(QStringList, stored);
        auto db = makeDatabase();
        fillRequests(*db);
        auto ds = requests(*db);
        ds->open();
        ds->last();
        ds->append();
        if (filledIn)
            ds->setValue(QStringLiteral("Ygh"), QStringLiteral("1004"));
        if (move == QStringLiteral("next"))
            ds->next();
        else if (move == QStringLiteral("prior"))
            ds->prior();
        else if (move == QStringLiteral("first"))
            ds->first();
        else if (move == QStringLiteral("last"))
            ds->last();
        else
            ds->moveTo(0);
        QCOMPARE(ds->state(), DataSet::State::Browse);
        QCOMPARE(ds->recordCount(), stored.size());
        QCOMPARE(ds->text(QStringLiteral("Ygh")), current);
        QCOMPARE(db->rows(QStringLiteral("select Ygh from 事物 order by id")), stored);
    }

    void appendReadsTheNewKeyBack()
    {
        auto db = makeDatabase();
        auto ds = requests(*db);
        ds->open();
        QVERIFY(ds->isEmpty());
        ds->edit(); // on an empty set: a new row
        QCOMPARE(ds->state(), DataSet::State::Insert);
        QCOMPARE(ds->recordCount(), 1);
        ds->setValue(QStringLiteral("工作流"), QStringLiteral("请假"));
        ds->setValue(QStringLiteral("环节"), 1);
        ds->post();
        QCOMPARE(ds->recordCount(), 1);
        // The database gives the id at the insert. The data set reads it back, since the next edit
        // of this row needs a key to find it by.
        QVERIFY(!ds->value(QStringLiteral("id")).isNull());

        // The new row stays current and changes in place, not as a copy.
        ds->edit();
        ds->setValue(QStringLiteral("Ygh"), QStringLiteral("1001"));
        ds->post();
        // One line in the result shows that the second post was an update; a second insert would
        // give two.
        QCOMPARE(db->rows(QStringLiteral("select 工作流, Ygh, 环节 from 事物")), (QStringList{"请假|1001|1"}));

        ds->append();
        QCOMPARE(ds->currentRow(), 1);
        // Cancelling an appended row takes it out and makes the row before it current again.
        ds->cancel();
        QCOMPARE(ds->recordCount(), 1);
        QCOMPARE(ds->currentRow(), 0);
    }

    void deleteRemovesTheCurrentRow()
    {
        auto db = makeDatabase();
        fillRequests(*db);
        auto ds = requests(*db);
        ds->open();
        ds->next();
        ds->remove();
        QCOMPARE(ds->recordCount(), 2);
        // The row after the removed one moves up into its place; when the last row goes, the one
        // before it becomes current.
        QCOMPARE(ds->text(QStringLiteral("Ygh")), QStringLiteral("1003"));
        ds->remove();
        QCOMPARE(ds->text(QStringLiteral("Ygh")), QStringLiteral("1001"));
        QCOMPARE(db->rows(QStringLiteral("select Ygh from 事物")), QStringList{"1001"});
    }

    void postingThroughTheViewChangesRequestsOnly()
    {
        auto db = makeDatabase();
        fillRequests(*db);
        // Kept to compare later, since the view also shows fields from this table and a post must
        // not touch them.
        const QStringList definitions = db->rows(QStringLiteral("select * from 工作流设置"));
        DataSet view(db->connection());
        view.setSql({QStringLiteral("select * from viw事物 order by Ygh")});
        view.setUpdateTarget(QStringLiteral("事物"));
        view.open();
        view.next();
        view.edit();
        view.setValue(QStringLiteral("zt2"), QStringLiteral("总经理驳回"));
        view.setValue(QStringLiteral("环节"), 3);
        view.post();
        // zt1 keeps its text because it was not set in this edit.
        QCOMPARE(db->rows(QStringLiteral("select Ygh, 环节, zt1, zt2 from 事物 where Ygh = '1002'")),
                 QStringList{"1002|3|部门经理确认|总经理驳回"});
        QCOMPARE(db->rows(QStringLiteral("select * from 工作流设置")), definitions);
    }

    void concurrencyFieldsStopALostUpdate()
    {
        auto db = makeDatabase();
        fillRequests(*db);
        auto mine = requests(*db, QStringLiteral("select * from viw事物 where Ygh = '1002'"));
        // A post then also requires 环节 to be what this data set read. It is read before the other
        // workstation posts, so that is 2.
        mine->setConcurrencyFields({QStringLiteral("环节")});
        mine->open();

        // Another workstation decides stage 2 first.
        auto other = db->newConnection(QStringLiteral("other_workstation"));
        DataSet theirs(*other);
        theirs.setSql({QStringLiteral("select * from viw事物 where Ygh = '1002'")});
        theirs.setUpdateTarget(QStringLiteral("事物"));
        theirs.setConcurrencyFields({QStringLiteral("环节")});
        theirs.open();
        theirs.edit();
        theirs.setValue(QStringLiteral("zt2"), QStringLiteral("总经理确认"));
        theirs.setValue(QStringLiteral("环节"), 3);
        theirs.post();

        mine->edit();
        mine->setValue(QStringLiteral("zt2"), QStringLiteral("总经理驳回"));
        mine->setValue(QStringLiteral("环节"), 3);
        // The update looks for the row with 环节 2, but the table already holds 3, so no row matches
        // and the post raises. That the new value is 3 as well does not help.
        QVERIFY_THROWS_EXCEPTION(RowChangedElsewhere, mine->post());
        QCOMPARE(db->rows(QStringLiteral("select 环节, zt2 from 事物 where Ygh = '1002'")),
                 QStringList{"3|总经理确认"});
    }

    void signalsFollowTheCurrentRow()
    {
        auto db = makeDatabase();
        fillRequests(*db);
        auto ds = requests(*db);
        QSignalSpy current(ds.get(), &DataSet::currentChanged);
        QSignalSpy reset(ds.get(), &DataSet::reset);
        ds->open();
        QCOMPARE(reset.count(), 1);
        // Opening may report a current row too; this clears it, so that the count below covers the
        // moves alone.
        current.clear();
        ds->next();
        ds->next();
        ds->next(); // past the end: no move
        // From row 0 the first two calls go to 1 and 2. A third signal without a move would make
        // listeners refresh for nothing.
        QCOMPARE(current.count(), 2);
        QCOMPARE(current.last().at(0).toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(TestDataSet)
#include "test_dataset.moc"
