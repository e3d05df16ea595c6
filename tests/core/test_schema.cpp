// The schema as created on every test engine: names in any case, defaults,
// list ids, the request view and exact passwords.

#include <memory>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include "core/errors.h"
#include "core/password.h"
#include "core/schema.h"
#include "support/test_database.h"

namespace {

// Builds a new database for the engine of the current global row, so no test sees rows left by
// another. QFETCH_GLOBAL works only while a test function runs and needs the column "engine" from
// initTestCase_data. The caller owns the result, which goes away when the test returns, also after
// a failed check. Pass false to get a database without the tables.
std::unique_ptr<TestDatabase> makeDatabase(bool withSchema = true)
{
    QFETCH_GLOBAL(TestEngine, engine);
    return std::make_unique<TestDatabase>(engine, withSchema);
}

} // namespace

// Each slot runs once per engine row and, where it has a _data slot, once per data row for each
// engine. SQL in here must therefore be valid on all the engines under test.
class TestSchema : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows added in initTestCase_data are global: Qt Test repeats the whole set of test functions
    // for each of them.
    void initTestCase_data() { addEngineRows(); }

    void namesResolveInAnyLetterCase_data()
    {
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("expected");
        QTest::newRow("jbcsb as Jbcsb, mc as Mc") << "insert into jbcsb (mc, lx) values ('部门经理', 3)"
                                                  << "select Mc from Jbcsb where LX = 3"
                                                  << "部门经理";
        QTest::newRow("Ygh as ygh") << "insert into ygzlb (Ygh, Xm) values ('1001', '张三')"
                                    << "select xm from YGZLB where ygh = '1001'"
                                    << "张三";
        QTest::newRow("text equality ignores letter case") << "insert into ygzlb (Ygh, Xm) values ('A01', '李四')"
                                                           << "select Xm from ygzlb where Ygh = 'a01'"
                                                           << "李四";
        // Grouping must ignore case as well: 'Engineer' and 'engineer' form one group with count
        // 2. Grouping by exact text would return two rows of 1.
        QTest::newRow("grouped counts over one value in two cases")
            << "insert into ygzlb (Ygh, Zc) values ('1', 'Engineer'), ('2', 'engineer')"
            << "select count(*) as rs from ygzlb group by zc"
            << "2";
    }
    void namesResolveInAnyLetterCase()
    {
        QFETCH(QString, insert);
        QFETCH(QString, select);
        QFETCH(QString, expected);
        auto db = makeDatabase();
        db->exec(insert);
        // The one-item list also demands exactly one row, so a select that finds nothing or too
        // much fails as well.
        QCOMPARE(db->rows(select), QStringList{expected});
    }

    void employeeInsertWithFourColumnsTakesDefaults()
    {
        auto db = makeDatabase();
        db->exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd) values (:ygh, :xm, :zw, :pswd)"),
                 {{"ygh", "1001"}, {"xm", "张三"}, {"zw", "部门经理"}, {"pswd", "abc"}});
        // rows() joins the columns of a row with "|" and writes null as <null>. Of the four
        // columns left out of the insert, only yxbz has a default, 1; the other three stay null.
        QCOMPARE(db->rows(QStringLiteral("select yxbz, Xb, Qsrq, Ssbm from ygzlb")),
                 QStringList{"1|<null>|<null>|<null>"});
        // Comparing with the number 1 in SQL shows that the default can be used in a where clause,
        // which the text comparison above does not.
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from ygzlb where yxbz = 1")).toInt(), 1);
        QVERIFY(!db->scalar(QStringLiteral("select id from ygzlb")).isNull());
    }

    // max() over no rows is null, and null + 1 is null again, so code that asks for the next id
    // this way must handle null for the first entry.
    void nextListIdIsNullOnEmptyTable()
    {
        auto db = makeDatabase();
        QVERIFY(db->scalar(QStringLiteral("select max(id)+1 as maxid from jbcsb where 1=1")).isNull());
    }

    void listIdsAreFilledOrKeptAndNeverCollide()
    {
        auto db = makeDatabase();
        const QString explicitId =
            QStringLiteral("insert into jbcsb (id, mc, lx, rela) values (:id, :mc, 1, '1')");
        const QString filledId = QStringLiteral("insert into jbcsb (mc, lx) values (:mc, 3)");
        // 0 is given as a real id and must be stored as 0, not taken as a request to fill one in.
        db->exec(explicitId, {{"id", 0}, {"mc", "基本工资"}});
        db->exec(filledId, {{"mc", "部门经理"}});
        db->exec(explicitId, {{"id", 10}, {"mc", "岗位补贴"}});
        // The filled id must follow the highest one present. After 0, 1 and 10 that is 11; a
        // counter that overlooks explicit ids would give 2 here and run into 10 later.
        db->exec(filledId, {{"mc", "总经理"}});
        QCOMPARE(db->rows(QStringLiteral("select id, mc from jbcsb order by id")),
                 (QStringList{"0|基本工资", "1|部门经理", "10|岗位补贴", "11|总经理"}));
        QCOMPARE(db->scalar(QStringLiteral("select max(id)+1 as maxid from jbcsb where 1=1")).toInt(), 12);
    }

    void duplicateListIdIsRefused()
    {
        auto db = makeDatabase();
        db->exec(QStringLiteral("insert into jbcsb (mc, lx) values ('销售部', 2)"));
        // The engine chose this id, so it is read back rather than assumed.
        const int taken = db->scalar(QStringLiteral("select id from jbcsb")).toInt();
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError,
            db->exec(QStringLiteral("insert into jbcsb (id, mc, lx) values (:id, '工资', 1)"), {{"id", taken}}));
        // The refused insert must neither add a row nor replace the existing one.
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from jbcsb")).toInt(), 1);
    }

    void requestViewFollowsTheOuterJoin_data()
    {
        QTest::addColumn<QStringList>("definitions");
        QTest::addColumn<QString>("workflow");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one definition") << QStringList{"请假"} << "请假" << QStringList{"请假|部门经理|<null>"};
        // The request has no definition of its name and must still appear, with t1 null. An inner
        // join would drop it.
        QTest::newRow("workflow without definition")
            << QStringList{"报销"} << "请假" << QStringList{"请假|<null>|<null>"};
        // The join gives one row per matching definition, so a single request shows up twice.
        // Readers of the view can't count its rows as requests.
        QTest::newRow("two definitions of one name")
            << QStringList{"请假", "请假"} << "请假"
            << QStringList{"请假|部门经理|<null>", "请假|部门经理|<null>"};
        // "leave" finds the definition "Leave", and the view returns the spelling of the request,
        // not that of the definition.
        QTest::newRow("name in another letter case")
            << QStringList{"Leave"} << "leave" << QStringList{"leave|部门经理|<null>"};
    }
    void requestViewFollowsTheOuterJoin()
    {
        QFETCH(QStringList, definitions);
        QFETCH(QString, workflow);
        QFETCH(QStringList, expected);
        auto db = makeDatabase();
        for (const QString &name : definitions)
            db->exec(QStringLiteral("insert into 工作流设置 (名称, t1) values (:name, '部门经理')"),
                     {{"name", name}});
        db->exec(
            QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values (:workflow, '1001', '申请', 1)"),
            {{"workflow", workflow}});
        // zt1 is not set by the insert, hence <null> in each expected row. Where two rows are
        // expected they are equal, so the query needs no order by.
        QCOMPARE(db->rows(QStringLiteral("select 工作流, t1, zt1 from viw事物")), expected);
    }

    void requestViewCarriesTheRequestKeyAndAllStages()
    {
        auto db = makeDatabase();
        db->exec(QStringLiteral("insert into 事物 (工作流, Ygh, 环节) values ('请假', '1001', 1)"));
        // A plain query is used because the test needs the record with its column names, not just
        // the values.
        QSqlQuery query(db->connection().database());
        QVERIFY(query.exec(QStringLiteral("select * from viw事物")));
        const QSqlRecord record = query.record();
        const QStringList expected{"id", "工作流", "Ygh", "状态", "环节", "t1",  "t2", "t3",
                                   "t4", "t5",     "zt1", "zt2",  "zt3",  "zt4", "zt5"};
        // An equal count together with each expected name being found means that the view has
        // these columns and no others, in whatever order.
        QCOMPARE(record.count(), expected.size());
        for (const QString &field : expected) {
            bool found = false;
            // Names are compared without case because engines report them differently; PostgreSQL
            // turns an unquoted Ygh into ygh.
            for (int column = 0; column < record.count(); ++column)
                found = found || record.fieldName(column).compare(field, Qt::CaseInsensitive) == 0;
            QVERIFY2(found, qPrintable(field));
        }
        // The id has to come from the request. No definition is inserted here, so an id taken from
        // the definition's side of the join would be null.
        QCOMPARE(db->scalar(QStringLiteral("select id from viw事物")),
                 db->scalar(QStringLiteral("select id from 事物")));
    }

    void passwordsComeBackExactly_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("password");
        // Tells whether typing "Secret" is accepted: no for the texts with a blank, yes for the
        // hash of "Secret".
        QTest::addColumn<bool>("matchesWithoutBlanks");
        const QString hash = hashPassword(QStringLiteral("Secret"));
        QTest::newRow("account, trailing blank") << "yhklb"
                                                 << "Secret " << false;
        QTest::newRow("employee, trailing blank") << "ygzlb"
                                                  << "Secret " << false;
        QTest::newRow("employee, leading blank") << "ygzlb"
                                                 << " Secret" << false;
        QTest::newRow("account, hash") << "yhklb" << hash << true;
        QTest::newRow("employee, hash") << "ygzlb" << hash << true;
    }
    void passwordsComeBackExactly()
    {
        QFETCH(QString, table);
        QFETCH(QString, password);
        QFETCH(bool, matchesWithoutBlanks);
        auto db = makeDatabase();
        // The two tables name their key column differently, and both must be filled for the
        // insert.
        const QString nameColumn =
            table == QLatin1String("yhklb") ? QStringLiteral("dlyh") : QStringLiteral("Ygh");
        // Table and column names can't be bound as parameters, so they are put into the text; the
        // password itself is bound and arrives unchanged.
        db->exec(QStringLiteral("insert into %1 (%2, pswd) values ('u1', :pswd)").arg(table, nameColumn),
                 {{"pswd", password}});
        const QString stored = db->scalar(QStringLiteral("select pswd from %1").arg(table)).toString();
        // Fails when the column pads, trims or shortens its text. A hash is far longer than a
        // typed password, so the hash rows also check the column's width.
        QCOMPARE(stored, password);
        QCOMPARE(checkPassword(QStringLiteral("Secret"), stored) != PasswordCheck::NoMatch, matchesWithoutBlanks);
    }

    void valuesKeepTheirMeaning()
    {
        auto db = makeDatabase();
        // Dates go in as text and are read back as typed values below, so each engine has to
        // convert them on its own without swapping day and month: 2024-03-05 must stay the fifth
        // of March.
        db->exec(QStringLiteral("insert into jbcsb (mc, lx, czsj, rela) values ('加班', 1, :czsj, :rela)"),
                 {{"czsj", "2024-03-05 14:07:09"}, {"rela", "x1"}});
        db->exec(QStringLiteral("insert into ygzlb (Ygh, Qsrq, Rzsj) values ('1001', :qsrq, :rzsj)"),
                 {{"qsrq", "1990-05-01"}, {"rzsj", "2015-07-20"}});
        db->exec(
            QStringLiteral("insert into Ygxjjgb (yf, ygh, jbgz, sjsm) values ('2024-03', '1001', :jbgz, :sjsm)"),
            {{"jbgz", 3500.5}, {"sjsm", 3210.25}});
        // The text has 50 + 2 = 52 characters, each of which takes three bytes in UTF-8. A column
        // too narrow for that, in characters or bytes, would refuse or shorten it.
        db->exec(QStringLiteral("insert into 事物 (工作流, 环节, zt1) values ('请假', 6, :zt1)"),
                 {{"zt1", QString(50, QChar(u'职')) + QStringLiteral("确认")}});
        QCOMPARE(db->scalar(QStringLiteral("select czsj from jbcsb")).toDateTime(),
                 QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        QCOMPARE(db->scalar(QStringLiteral("select rela from jbcsb")).toString(), QStringLiteral("x1"));
        QCOMPARE(db->scalar(QStringLiteral("select Qsrq from ygzlb")).toDate(), QDate(1990, 5, 1));
        QCOMPARE(db->scalar(QStringLiteral("select Rzsj from ygzlb")).toDate(), QDate(2015, 7, 20));
        QCOMPARE(db->scalar(QStringLiteral("select jbgz from Ygxjjgb")).toDouble(), 3500.5);
        // Needs two decimals: a column with one would return 3210.2 or 3210.3.
        QCOMPARE(db->scalar(QStringLiteral("select sjsm from Ygxjjgb")).toDouble(), 3210.25);
        QCOMPARE(db->scalar(QStringLiteral("select 环节 from 事物")).toDouble(), 6.0);
        QCOMPARE(db->scalar(QStringLiteral("select zt1 from 事物")).toString().size(), 52);
    }

    void schemaExistsOnlyAfterCreation()
    {
        auto db = makeDatabase(false);
        // Looked at before creation too, since a schemaExists that always says yes would pass the
        // last check.
        QVERIFY(!schemaExists(db->connection()));
        createSchema(db->connection());
        QVERIFY(schemaExists(db->connection()));
    }

    // A link that looked before an upgrade elsewhere (a service running on)
    // must find what the upgrade added at its next look.
    void catalogueFindsWhatAnotherLinkAddedMeanwhile_data()
    {
        QTest::addColumn<QString>("addition");
        QTest::addColumn<QString>("column");
        QTest::newRow("a table") << "create table 新增表 (x integer)"
                                 << "";
        QTest::newRow("a column") << "alter table 代理设置 add 备注 varchar(20)"
                                  << "备注";
    }
    void catalogueFindsWhatAnotherLinkAddedMeanwhile()
    {
        QFETCH(QString, addition);
        QFETCH(QString, column);
        auto db = makeDatabase();
        Connection &service = db->connection();
        // One question for both rows: an empty column name asks for the new table, otherwise for
        // the new column of an existing table.
        const auto found = [&] {
            return column.isEmpty() ? hasTable(service, QStringLiteral("新增表"))
                                    : hasColumn(service, QStringLiteral("代理设置"), column);
        };
        // This look has to come before the addition. It gives the link the chance to keep what it
        // read, which is the state the later check must get past.
        QVERIFY(hasTable(service, QStringLiteral("代理设置")));
        QVERIFY(!found());
        // Qt keys its connections by name, so the second link needs a name of its own to be
        // separate from the first.
        const std::unique_ptr<Connection> upgrade = db->newConnection(QStringLiteral("upgrade"));
        upgrade->ensureOpen();
        QSqlQuery added(upgrade->database());
        // exec() reports failure by returning false and doesn't throw, so the result is checked
        // here with the engine's message.
        QVERIFY2(added.exec(addition), qPrintable(added.lastError().text()));
        QVERIFY(found());
    }

    void tableOfARolledBackTransactionIsNotFoundAfterwards()
    {
        auto db = makeDatabase();
        Connection &connection = db->connection();
        // The exception has to leave the lambda for transaction() to roll back, and must then
        // reach the caller, where the macro expects it.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, connection.transaction([&] {
            QSqlQuery(connection.database()).exec(QStringLiteral("create table 新增表 (x integer)"));
            // The table is visible inside its own transaction, and a remembered yes from this look
            // would make the last check fail. If this check fails, QVERIFY returns from the lambda
            // only; nothing is thrown then, and the outer macro fails as well.
            QVERIFY(hasTable(connection, QStringLiteral("新增表")));
            throw DatabaseError(QStringLiteral("taken back"));
        }));
        QVERIFY(!hasTable(connection, QStringLiteral("新增表")));
    }

    void failedCreationLeavesNothingBehind()
    {
        auto db = makeDatabase(false);
        // A table in the view's name makes the script's last statement fail.
        db->exec(QStringLiteral("create table viw事物 (x integer)"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, createSchema(db->connection()));
        // These tables come from statements that ran before the failing one, so they are gone only
        // if the whole script is one transaction.
        for (const char *table : {"yhklb", "ygzlb", "jbcsb", "工作流设置", "事物", "Ygxjjgb"})
            QVERIFY2(!hasTable(db->connection(), QString::fromUtf8(table)), table);
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "test_schema.moc"
