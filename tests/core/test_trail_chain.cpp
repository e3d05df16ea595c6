// The hash chain of the decision trail: rows written through the trail are
// chained, a rolled-back write leaves the chain as it was, a write goes on
// after the server ended the session, the rows written before the chain
// existed form its start, and the walk finds a row edited, deleted, inserted
// or copied outside the program, and a chain rebuilt without the key when
// the key is set. On SQLite and PostgreSQL; on PostgreSQL also the lanes:
// a writer does not wait for another's lane, and the walk checks each lane.

#include <QTest>

#include "config_fixtures.h"
#include "core/bound_statement.h"
#include "core/decision_trail.h"
#include "core/errors.h"
#include "core/schema.h"
#include "core/trail_chain.h"
#include "support/test_database.h"

namespace {

const QByteArray kKey = QByteArrayLiteral("a key of thirty-two bytes, kept!");

// SysConfig.ini with [audit] key= as given (none when empty), read afresh.
class AuditKeyConfig {
public:
    explicit AuditKeyConfig(const QByteArray &key)
    {
        m_config.write(key.isEmpty() ? QByteArray("[sql]\n") : "[audit]\nkey=" + key + "\n");
        forgetAuditKey();
    }
    ~AuditKeyConfig() { forgetAuditKey(); }

private:
    ConfigFile m_config;
};

TrailEvent decisionOn(int request, int stage, const QString &decision)
{
    return {request, QStringLiteral("请假"), QStringLiteral("E01"), stage, decisionAction(decision), decision, {}};
}

// Five trail rows of two requests, each written in a transaction of its own.
void writeFiveRows(TestDatabase &db)
{
    const TrailActor actor{QStringLiteral("E09"), QStringLiteral("0")};
    const QList<TrailEvent> events{
        {1, QStringLiteral("请假"), QStringLiteral("E01"), 0, TrailAction::Submission, QStringLiteral("申请"), {}},
        decisionOn(1, 1, QStringLiteral("组长确认")),
        {2, QStringLiteral("请假"), QStringLiteral("E02"), 0, TrailAction::Submission, QStringLiteral("申请"), {}},
        {1, QStringLiteral("请假"), QStringLiteral("E01"), 2, TrailAction::Rejection, QStringLiteral("经理驳回"),
         QStringLiteral("日期不对")},
        decisionOn(2, 1, QStringLiteral("组长确认")),
    };
    for (const TrailEvent &event : events) {
        db.connection().transaction([&] {
            DecisionTrail trail(db.connection());
            trail.record(event, actor);
        });
    }
}

QString dayEarlier(TestEngine engine)
{
    return engine == TestEngine::Sqlite ? QStringLiteral("datetime(时间, '-1 day')")
                                        : QStringLiteral("时间 - interval '1 day'");
}

// What somebody who can write the database but has no key does after a
// change: hashes the whole chain afresh, as the program would without a key.
void rebuildWithoutKey(TestDatabase &db)
{
    db.exec(QStringLiteral("update 审批记录 set 序号 = null, 哈希 = null"));
    db.exec(QStringLiteral("update 审计链 set 序号 = 0, 哈希 = null where 链 = '审批记录'"));
    db.connection().transaction([&] { chainEarlierRows(db.connection(), decisionChain(), QByteArray()); });
}

// A second workstation on PostgreSQL that gives up at once where it would
// wait for a lock.
std::unique_ptr<Connection> impatientConnection(TestDatabase &db)
{
    std::unique_ptr<Connection> other = db.newConnection(QStringLiteral("other"));
    execBound(*other, QStringLiteral("set lock_timeout = '2s'"));
    return other;
}

// Rows 1 to 3 in lane 0 and row 4, written while row 3's transaction was
// still open, in lane 1.
void writeIntoTwoLanes(TestDatabase &db)
{
    const TrailActor actor{QStringLiteral("E09"), QStringLiteral("0")};
    for (int request = 1; request <= 2; ++request)
        db.connection().transaction([&] {
            DecisionTrail(db.connection()).record(decisionOn(request, 1, QStringLiteral("组长确认")), actor);
        });
    std::unique_ptr<Connection> other = impatientConnection(db);
    db.connection().transaction([&] {
        DecisionTrail(db.connection()).record(decisionOn(3, 1, QStringLiteral("组长确认")), actor);
        other->transaction(
            [&] { DecisionTrail(*other).record(decisionOn(4, 1, QStringLiteral("组长确认")), actor); });
    });
}

} // namespace

class TestTrailChain : public QObject {
    Q_OBJECT

private slots:
    void initTestCase_data() { addEngineRows(); }

    void walkFindsTheFirstRowChangedOutsideTheProgram_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("rebuilt");
        QTest::addColumn<QVariant>("brokenAt");
        QTest::addColumn<QString>("problem");

        const QVariant none;
        QTest::newRow("untouched") << QString() << QByteArray() << false << none << QString();
        QTest::newRow("untouched, keyed") << QString() << kKey << false << none << QString();
        QTest::newRow("a decision edited")
            << QStringLiteral("update 审批记录 set 内容 = '经理确认', 动作 = '确认' where id = 4") << QByteArray()
            << false << QVariant(4) << QStringLiteral("内容与哈希不符");
        QTest::newRow("a reason removed") << QStringLiteral("update 审批记录 set 原因 = null where id = 4") << kKey
                                          << false << QVariant(4) << QStringLiteral("内容与哈希不符");
        QTest::newRow("a time moved") << QStringLiteral("update 审批记录 set 时间 = %1 where id = 2")
                                      << QByteArray() << false << QVariant(2) << QStringLiteral("内容与哈希不符");
        QTest::newRow("a row deleted") << QStringLiteral("delete from 审批记录 where id = 3") << QByteArray()
                                       << false << QVariant(4) << QStringLiteral("序号 3 的行不见了");
        QTest::newRow("the last row deleted")
            << QStringLiteral("delete from 审批记录 where id = 5") << QByteArray() << false << none
            << QStringLiteral("序号 5 的行不见了：在链的末尾");
        QTest::newRow("the head moved back with the last row deleted")
            << QStringLiteral("delete from 审批记录 where id = 5; "
                              "update 审计链 set 序号 = 4 where 链 = '审批记录'")
            << QByteArray() << false << none << QStringLiteral("链头的哈希与最后一行不符");
        QTest::newRow("a row inserted")
            << QStringLiteral("insert into 审批记录 (事物id, 工作流, Ygh, 环节, 动作, 内容, 操作人, 操作人类别) "
                              "values (2, '请假', 'E02', 2, '确认', '经理确认', 'E09', '0')")
            << QByteArray() << false << QVariant(6) << QStringLiteral("没有序号或哈希");
        QTest::newRow("a row copied with its hash")
            << QStringLiteral(
                   "insert into 审批记录 (事物id, 工作流, Ygh, 环节, 动作, 内容, 原因, 操作人, 操作人类别, "
                   "时间, 序号, 哈希) select 事物id, 工作流, Ygh, 环节, 动作, 内容, 原因, 操作人, 操作人类别, "
                   "时间, 序号, 哈希 from 审批记录 where id = 2")
            << QByteArray() << false << QVariant(6) << QStringLiteral("序号 2 重复或倒退");
        QTest::newRow("a row appended beyond the head")
            << QStringLiteral("insert into 审批记录 (动作, 序号, 哈希) values ('确认', 6, 'ab')") << QByteArray()
            << false << QVariant(6) << QStringLiteral("在链头（5）之后");
        QTest::newRow("an edit rebuilt without the key, checked with it")
            << QStringLiteral("update 审批记录 set 内容 = '经理确认', 动作 = '确认' where id = 4") << kKey << true
            << QVariant(1) << QStringLiteral("内容与哈希不符");
        // What a chain without a key cannot show: the same rebuild passes.
        QTest::newRow("an edit rebuilt, no key set")
            << QStringLiteral("update 审批记录 set 内容 = '经理确认', 动作 = '确认' where id = 4") << QByteArray()
            << true << none << QString();
    }
    void walkFindsTheFirstRowChangedOutsideTheProgram()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, change);
        QFETCH(QByteArray, key);
        QFETCH(bool, rebuilt);
        QFETCH(QVariant, brokenAt);
        QFETCH(QString, problem);
        const AuditKeyConfig config(key);
        TestDatabase db(engine);
        writeFiveRows(db);
        QCOMPARE(checkChain(db.connection(), decisionChain()).wholeRows, 5);

        if (change.contains(QStringLiteral("%1")))
            change = change.arg(dayEarlier(engine));
        for (const QString &statement : change.split(QStringLiteral("; "), Qt::SkipEmptyParts))
            db.exec(statement);
        if (rebuilt)
            rebuildWithoutKey(db);
        const ChainCheck check = checkChain(db.connection(), decisionChain());

        if (problem.isEmpty()) {
            QVERIFY2(!check.broken, qPrintable(describeChainBreak(check.broken.value_or(ChainBreak{}))));
            return;
        }
        QVERIFY(check.broken);
        QCOMPARE(check.broken->id.isNull() ? QVariant() : QVariant(check.broken->id.toInt()), brokenAt);
        QVERIFY2(check.broken->problem.contains(problem), qPrintable(check.broken->problem));
    }

    // A write that fails after its trail row takes the row and the head's
    // move with it; the next write goes on from the chain as it was.
    void aRolledBackWriteLeavesTheChainAsItWas()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        const AuditKeyConfig config(kKey);
        TestDatabase db(engine);
        writeFiveRows(db);
        const QStringList head = db.rows(QStringLiteral("select 序号, 哈希 from 审计链 where 链 = '审批记录'"));

        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.connection().transaction([&] {
            DecisionTrail(db.connection()).record(decisionOn(2, 2, QStringLiteral("经理确认")));
            db.exec(QStringLiteral("insert into 没有这张表 values (1)"));
        }));
        QCOMPARE(db.rows(QStringLiteral("select 序号, 哈希 from 审计链 where 链 = '审批记录'")), head);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 审批记录")).toInt(), 5);

        db.connection().transaction(
            [&] { DecisionTrail(db.connection()).record(decisionOn(2, 2, QStringLiteral("经理确认"))); });
        const ChainCheck check = checkChain(db.connection(), decisionChain());
        QVERIFY2(!check.broken, qPrintable(describeChainBreak(check.broken.value_or(ChainBreak{}))));
        QCOMPARE(check.wholeRows, 6);
    }

    // PostgreSQL keeps the trail's statements prepared in the session: once
    // the server has ended it, the next write prepares them on the new one.
    void aWriteAfterTheServerEndedTheSessionGoesOn()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        if (engine != TestEngine::PostgreSql)
            QSKIP("a file has no session a server could end");
        const AuditKeyConfig config(kKey);
        TestDatabase db(engine);
        writeFiveRows(db);
        const QVariant session = db.scalar(QStringLiteral("select pg_backend_pid()"));
        std::unique_ptr<Connection> server = db.newConnection(QStringLiteral("server"));
        execBound(*server, QStringLiteral("select pg_terminate_backend(:pid)"),
                  {{QStringLiteral("pid"), session}});

        db.connection().transaction(
            [&] { DecisionTrail(db.connection()).record(decisionOn(2, 2, QStringLiteral("经理确认"))); });
        QVERIFY(db.scalar(QStringLiteral("select pg_backend_pid()")) != session);
        const ChainCheck check = checkChain(db.connection(), decisionChain());
        QVERIFY2(!check.broken, qPrintable(describeChainBreak(check.broken.value_or(ChainBreak{}))));
        QCOMPARE(check.wholeRows, 6);
    }

    // The upgrade hashes the rows written before the chain, which then goes
    // on from them; once it has begun, an unhashed row is never taken in.
    void rowsWrittenBeforeTheChainFormItsStart()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        const AuditKeyConfig config(kKey);
        TestDatabase db(engine);
        // A database upgraded before the chains: the trail is written as it was.
        db.exec(QStringLiteral("drop table 审计链"));
        for (int request = 1; request <= 3; ++request) {
            db.connection().transaction([&] {
                DecisionTrail(db.connection()).record(decisionOn(request, 1, QStringLiteral("组长确认")));
            });
        }
        QCOMPARE(db.rows(QStringLiteral("select id, 序号, 哈希 from 审批记录 order by id")),
                 (QStringList{"1|<null>|<null>", "2|<null>|<null>", "3|<null>|<null>"}));
        upgradeSchema(db.connection());
        QCOMPARE(db.rows(QStringLiteral("select id, 序号 from 审批记录 order by id")),
                 (QStringList{"1|1", "2|2", "3|3"}));
        db.connection().transaction(
            [&] { DecisionTrail(db.connection()).record(decisionOn(1, 1, QStringLiteral("组长确认"))); });
        QCOMPARE(checkChain(db.connection(), decisionChain()).wholeRows, 4);

        db.exec(QStringLiteral("insert into 审批记录 (事物id, 动作, 内容) values (2, '确认', '组长确认')"));
        const QStringList hashes = db.rows(QStringLiteral("select id, 序号, 哈希 from 审批记录 order by id"));
        upgradeSchema(db.connection());
        QCOMPARE(db.rows(QStringLiteral("select id, 序号, 哈希 from 审批记录 order by id")), hashes);
        const ChainCheck check = checkChain(db.connection(), decisionChain());
        QVERIFY(check.broken);
        QCOMPARE(check.broken->id.toInt(), 5);
    }

    // A workstation writing while another's transaction holds a lane takes
    // the next lane instead of waiting for that commit; afterwards each
    // goes on in the lane it wrote, and a lane another link wrote meanwhile
    // is taken up where that one left it.
    void writersOfTwoWorkstationsTakeLanesOfTheirOwn()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        if (engine != TestEngine::PostgreSql)
            QSKIP("SQLite writes one transaction at a time, in lane 0");
        const AuditKeyConfig config(kKey);
        TestDatabase db(engine);
        writeIntoTwoLanes(db);
        QCOMPARE(db.rows(QStringLiteral("select id, coalesce(道, 0), 序号 from 审批记录 order by id")),
                 (QStringList{"1|0|1", "2|0|2", "3|0|3", "4|1|1"}));

        std::unique_ptr<Connection> other = impatientConnection(db);
        other->transaction([&] { DecisionTrail(*other).record(decisionOn(5, 2, QStringLiteral("经理确认"))); });
        db.connection().transaction(
            [&] { DecisionTrail(db.connection()).record(decisionOn(6, 2, QStringLiteral("经理确认"))); });
        QCOMPARE(
            db.rows(QStringLiteral("select id, coalesce(道, 0), 序号 from 审批记录 where id > 4 order by id")),
            (QStringList{"5|0|4", "6|0|5"}));
        const ChainCheck check = checkChain(db.connection(), decisionChain());
        QVERIFY2(!check.broken, qPrintable(describeChainBreak(check.broken.value_or(ChainBreak{}))));
        QCOMPARE(check.wholeRows, 6);
    }

    // The walk checks every lane: a change to a row of lane 1, or the row
    // moved into another lane, is found there.
    void walkFindsAChangeInALaneAfterTheFirst_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QVariant>("brokenAt");
        QTest::addColumn<int>("lane");
        QTest::addColumn<QString>("problem");

        QTest::newRow("a decision edited") << QStringLiteral("update 审批记录 set 内容 = '组长驳回' where id = 4")
                                           << QVariant(4) << 1 << QStringLiteral("内容与哈希不符");
        QTest::newRow("the lane's only row deleted") << QStringLiteral("delete from 审批记录 where id = 4")
                                                     << QVariant() << 1 << QStringLiteral("在链的末尾");
        QTest::newRow("moved into lane 0") << QStringLiteral("update 审批记录 set 道 = null where id = 4")
                                           << QVariant(4) << 0 << QStringLiteral("序号 1 重复或倒退");
        QTest::newRow("moved into a lane there is not")
            << QStringLiteral("update 审批记录 set 道 = 16 where id = 4") << QVariant(4) << 0
            << QStringLiteral("没有第 16 道");
        QTest::newRow("a lane's head deleted") << QStringLiteral("delete from 审计链 where 链 = '审批记录/1'")
                                               << QVariant() << 1 << QStringLiteral("没有这条链的链头");
    }
    void walkFindsAChangeInALaneAfterTheFirst()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, change);
        QFETCH(QVariant, brokenAt);
        QFETCH(int, lane);
        QFETCH(QString, problem);
        if (engine != TestEngine::PostgreSql)
            QSKIP("SQLite writes one transaction at a time, in lane 0");
        const AuditKeyConfig config(kKey);
        TestDatabase db(engine);
        writeIntoTwoLanes(db);
        db.exec(change);

        const ChainCheck check = checkChain(db.connection(), decisionChain());
        QVERIFY(check.broken);
        QCOMPARE(check.broken->id.isNull() ? QVariant() : QVariant(check.broken->id.toInt()), brokenAt);
        QCOMPARE(check.broken->lane, lane);
        QVERIFY2(check.broken->problem.contains(problem), qPrintable(check.broken->problem));
    }

    // Once any lane has begun, the upgrade takes no unhashed row into the
    // chain, even while lane 0 is still empty.
    void anUnhashedRowStaysOutOnceALaneHasBegun()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        if (engine != TestEngine::PostgreSql)
            QSKIP("SQLite writes one transaction at a time, in lane 0");
        const AuditKeyConfig config(kKey);
        TestDatabase db(engine);
        std::unique_ptr<Connection> other = impatientConnection(db);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.connection().transaction([&] {
            DecisionTrail(db.connection()).record(decisionOn(1, 1, QStringLiteral("组长确认")));
            other->transaction(
                [&] { DecisionTrail(*other).record(decisionOn(2, 1, QStringLiteral("组长确认"))); });
            db.exec(QStringLiteral("insert into 没有这张表 values (1)"));
        }));
        QCOMPARE(db.rows(QStringLiteral("select 链, 序号 from 审计链 where 序号 > 0")),
                 QStringList{"审批记录/1|1"});

        db.exec(QStringLiteral("insert into 审批记录 (事物id, 动作, 内容) values (3, '确认', '组长确认')"));
        upgradeSchema(db.connection());
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 审批记录 where 哈希 is null")).toInt(), 1);
        const ChainCheck check = checkChain(db.connection(), decisionChain());
        QVERIFY(check.broken);
        QVERIFY2(check.broken->problem.contains(QStringLiteral("没有序号或哈希")),
                 qPrintable(check.broken->problem));
    }

    // A key the generic hash cannot take is refused, and nothing is written.
    void aKeyOfTheWrongLengthIsRefused()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        const AuditKeyConfig config(QByteArrayLiteral("too short"));
        TestDatabase db(engine);
        QVERIFY_THROWS_EXCEPTION(QuorixError, db.connection().transaction([&] {
            DecisionTrail(db.connection()).record(decisionOn(1, 1, QStringLiteral("组长确认")));
        }));
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 审批记录")).toInt(), 0);
    }
};

QTEST_MAIN(TestTrailChain)
#include "test_trail_chain.moc"
