// The decision trail written in one transaction with the change it records,
// the race of two workstations, an older database without the trail and its
// upgrade, the pending list against the stage test, and reading the trail
// with its filters and waited times. On SQLite and PostgreSQL.

#include <functional>
#include <memory>

#include <QDateTime>
#include <QSqlQuery>
#include <QTest>

#include "core/connection.h"
#include "core/dataset.h"
#include "core/decision_trail.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "core/schema.h"
#include "core/stage_limits.h"
#include "core/trail_queries.h"
#include "support/test_database.h"

namespace {

// Submission, Edit and Deletion are played by makeChange itself, Confirmation and Rejection by
// decide. Submission is the odd one out: its trail row is written second, so breakSecondWrite has
// to break a different table for it than for the other four.
enum class Change { Submission, Edit, Deletion, Confirmation, Rejection };

// The request every case starts from: stage 2 of 请假, stage 1 decided.
struct Office {
    explicit Office(TestEngine engine) : db(engine)
    {
        // The empty third position matters later: once stage 2 is decided the request stands at
        // stage 3, which belongs to no named position, so it drops out of the list of 组长 in the
        // older-database test.
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2, t3) values ('请假', '组长', '经理', '')"));
        db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd) values ('E01', '张三', '职员', '')"));
        db.exec(QStringLiteral(
            "insert into 事物 (工作流, Ygh, 状态, 环节, zt1) values ('请假', 'E01', '申请', 2, '组长确认')"));
        // The request just inserted is the newest row, so the highest id is its key. The tests
        // compare this key with the one the trail row carries.
        requestKey = db.scalar(QStringLiteral("select max(id) from 事物")).toInt();
    }

    // The order by id lets the tests rely on position: first() is the request the case started
    // from, and last() is a newly submitted one. Fields come joined by a bar, with a null written
    // as <null>, which is the form the expected strings use.
    QStringList requests()
    {
        return db.rows(QStringLiteral("select id, 工作流, Ygh, 状态, 环节, zt1, zt2 from 事物 order by id"));
    }
    QStringList trail()
    {
        // The time is left out because it differs on each run; the first test checks it
        // separately, against a window around the change.
        return db.rows(QStringLiteral("select 事物id, 工作流, Ygh, 环节, 动作, 内容, 原因, 操作人, 操作人类别 "
                                      "from 审批记录 order by id"));
    }

    TestDatabase db;
    int requestKey = 0;
};

// The request list of a workstation as the processing screen reads it.
std::unique_ptr<DataSet> processingList(Connection &connection)
{
    auto list = std::make_unique<DataSet>(connection);
    // The rows are read from a view but written back to the table 事物 by id, so the update target
    // has to be named.
    list->setSql({QStringLiteral("select * from viw事物")});
    list->setUpdateTarget(QStringLiteral("事物"), QStringLiteral("id"));
    // These fields must still hold the values read when a change is posted. If another workstation
    // has moved 环节 from 2 to 3 meanwhile, the post finds no matching row and throws
    // RowChangedElsewhere. Leaving 环节 and the zt fields out would let a second decision overwrite
    // the first.
    list->setConcurrencyFields({QStringLiteral("工作流"), QStringLiteral("Ygh"), QStringLiteral("状态"),
                                QStringLiteral("环节"), QStringLiteral("zt1"), QStringLiteral("zt2")});
    list->open();
    return list;
}

// A decision at the current row's stage, as 保存 stores it: the trail row
// first, so that a decision the database refuses (a lost race) takes its
// trail row with it and the list keeps the row as it was read.
void decide(Connection &connection, DataSet &list, DecisionTrail &trail, const QString &decision,
            const QString &reason = {}, const TrailActor &actor = loggedInActor())
{
    const int stage = int(list.number(QStringLiteral("环节")));
    // The event is built before the edit, because the edit moves 环节 on. For a request at stage 2
    // the trail records stage 2, while the row gets its decision in zt2 and 环节 becomes 3.
    const TrailEvent event{list.value(QStringLiteral("id")),
                           list.text(QStringLiteral("工作流")),
                           list.text(QStringLiteral("Ygh")),
                           stage,
                           decisionAction(decision),
                           decision,
                           reason};
    list.edit();
    list.setValue(QStringLiteral("zt%1").arg(stage), decision);
    list.setValue(QStringLiteral("环节"), stage + 1);
    // An exception from post leaves the lambda and rolls the transaction back, so the trail row
    // already inserted goes too. Both writes have to use this same connection, or the rollback
    // would not cover them.
    connection.transaction([&] {
        trail.record(event, actor);
        list.post();
    });
}

// One change of each kind on a workstation's connection, with its trail row,
// as the submission and processing screens make them. A new request's trail
// row follows the insert that gives the request its key; the others go first.
void makeChange(Change change, Connection &connection)
{
    DecisionTrail trail(connection);
    if (change == Change::Confirmation || change == Change::Rejection) {
        auto list = processingList(connection);
        decide(connection, *list, trail,
               change == Change::Confirmation ? QStringLiteral("经理确认") : QStringLiteral("经理驳回"),
               change == Change::Rejection ? QStringLiteral("材料不全") : QString());
        return;
    }
    DataSet requests(connection);
    requests.setTable(QStringLiteral("事物"));
    // Opening the table places the cursor on a row, and the edit and the deletion act on that row
    // without searching for it. This suits Office, which holds a single request.
    requests.open();
    // The lambda reads the current row at the moment it is called, not when it is defined. After a
    // post it therefore sees the new key, and during an edit it sees the values already typed in.
    // The stage is a parameter because the row may hold the new stage by then.
    const auto event = [&](TrailAction action, int stage) {
        return TrailEvent{requests.value(QStringLiteral("id")),
                          requests.text(QStringLiteral("工作流")),
                          requests.text(QStringLiteral("Ygh")),
                          stage,
                          action,
                          requests.text(QStringLiteral("状态")),
                          {}};
    };
    // The stage is taken before the edit resets 环节 to 1. The trail row of the edit thus says stage
    // 2, where the request stood, although its text is already the new 补充材料.
    const int stage = int(requests.number(QStringLiteral("环节")));
    switch (change) {
    case Change::Submission:
        requests.append();
        requests.setValue(QStringLiteral("工作流"), QStringLiteral("请假"));
        requests.setValue(QStringLiteral("Ygh"), QStringLiteral("E01"));
        requests.setValue(QStringLiteral("状态"), QStringLiteral("申请"));
        requests.setValue(QStringLiteral("环节"), 1);
        connection.transaction([&] {
            // The post has to come first here: until the insert is done the row has no id for the
            // event to refer to. Stage 0 in the event marks a step before the first stage, while
            // the request itself starts at stage 1.
            requests.post();
            trail.record(event(TrailAction::Submission, 0));
        });
        break;
    case Change::Edit:
        requests.edit();
        requests.setValue(QStringLiteral("状态"), QStringLiteral("补充材料"));
        requests.setValue(QStringLiteral("环节"), 1);
        connection.transaction([&] {
            trail.record(event(TrailAction::Change, stage));
            requests.post();
        });
        break;
    case Change::Deletion:
        connection.transaction([&] {
            // The event takes the key, workflow, number and state from the row, so it must be
            // recorded while the row is still the current one. After remove the cursor no longer
            // stands on it.
            trail.record(event(TrailAction::Deletion, stage));
            requests.remove();
        });
        break;
    default: break;
    }
}

void addChangeRows(const QString &suffix = {})
{
    QTest::addColumn<TestEngine>("engine");
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("administrator");
    QTest::addColumn<QString>("requestAfter");
    QTest::addColumn<QString>("trailRow");
    // requestAfter describes the first request. For a submission it is therefore the untouched old
    // request, and for a deletion it is empty, because no request is left. The edit case shows
    // both stages at once: the request is back at 1, the trail row says 2.
    const struct {
        const char *name;
        Change change;
        bool administrator;
        const char *requestAfter; // the request the case started from, after the change
        const char *trailRow; // without the key: 工作流|Ygh|环节|动作|内容|原因|操作人|操作人类别
    } cases[] = {
        {"submission", Change::Submission, false, "请假|E01|申请|2|组长确认|<null>",
         "请假|E01|0|提交|申请|<null>|E01|0"},
        {"change", Change::Edit, false, "请假|E01|补充材料|1|组长确认|<null>",
         "请假|E01|2|修改|补充材料|<null>|E01|0"},
        {"delete by an administrator", Change::Deletion, true, "", "请假|E01|2|删除|申请|<null>|admin|1"},
        {"confirmation", Change::Confirmation, false, "请假|E01|申请|3|组长确认|经理确认",
         "请假|E01|2|确认|经理确认|<null>|E01|0"},
        {"rejection with a reason by an administrator", Change::Rejection, true,
         "请假|E01|申请|3|组长确认|经理驳回", "请假|E01|2|驳回|经理驳回|材料不全|admin|1"},
    };
    for (TestEngine engine : {TestEngine::Sqlite, TestEngine::PostgreSql}) {
        // Without a PostgreSQL server its rows are not added, so the run passes on SQLite alone
        // instead of failing.
        if (engine == TestEngine::PostgreSql && !postgresAvailable())
            continue;
        const char *engineName = engine == TestEngine::Sqlite ? "sqlite" : "postgresql";
        for (const auto &c : cases) {
            QTest::addRow("%s, %s%s", engineName, c.name, qPrintable(suffix))
                << engine << c.change << c.administrator << QString::fromUtf8(c.requestAfter)
                << QString::fromUtf8(c.trailRow);
        }
    }
}

void logIn(bool administrator)
{
    // The login context is global to the process, so fields set by an earlier login are cleared
    // first. Otherwise an administrator could keep the employee number or position of the employee
    // before.
    resetLoginContext();
    if (administrator) {
        // The blanks are deliberate: the expected trail rows name the operator as admin, so the
        // recorded actor must be trimmed. For the employee they expect E01, the number the login
        // found, rather than the typed " e01".
        LoginName = QStringLiteral(" admin ");
        LoginKind = QStringLiteral("1");
    } else {
        // Typed with blanks and in another case; the login found "E01".
        LoginName = QStringLiteral(" e01");
        LoginKind = QStringLiteral("0");
        LoginEmployeeNumber = QStringLiteral("E01");
        LoginPosition = QStringLiteral("经理");
    }
}

// The trail row's key and, for a submission, the new request's key.
QString withoutKey(const QString &row) { return row.section(u'|', 1); }

// Makes the second write of a change fail inside its statement: the trail
// row of a submission, the change of the request otherwise. On PostgreSQL the
// session that writes ends (the server goes away between the two writes); on
// SQLite the write is refused.
void breakSecondWrite(TestDatabase &db, Change change)
{
    // This must follow the order of the writes in makeChange and decide. If an order there is
    // turned round, the failure would hit the first write, and the test would no longer show that
    // the other write is rolled back.
    const bool trailComesSecond = change == Change::Submission;
    const QString table = trailComesSecond ? QStringLiteral("审批记录") : QStringLiteral("事物");
    const QString events = trailComesSecond ? QStringLiteral("insert") : QStringLiteral("update or delete");
    if (db.engine() == TestEngine::Sqlite) {
        // An SQLite trigger takes one event, so "update or delete" is split into two triggers,
        // refused_update and refused_delete. raise(abort) undoes just the failing statement and
        // leaves the transaction open, so the first write disappears only if the caller rolls
        // back.
        for (const QString &event : events.split(QStringLiteral(" or "))) {
            db.exec(QStringLiteral("create trigger refused_%1 before %1 on %2 "
                                   "begin select raise(abort, 'the disk is full'); end")
                        .arg(event, table));
        }
        return;
    }
    // pg_terminate_backend merely signals the session, and the signal takes effect at the next
    // point where the server checks for it. The sleep provides that point inside the statement;
    // without it the write might finish first. The return value covers both kinds of event, since
    // new is null for a delete and a null result would silently skip the row.
    db.exec(QStringLiteral("create function quorix_session_ends() returns trigger language plpgsql as $$ "
                           "begin perform pg_terminate_backend(pg_backend_pid()); perform pg_sleep(5); "
                           "return case when tg_op = 'DELETE' then old else new end; end $$"));
    // PostgreSQL accepts "update or delete" as one event list, so a single trigger is enough here.
    // It fires for whichever session writes, so it ends the session of the workstation and not the
    // one that created it.
    db.exec(QStringLiteral("create trigger quorix_session_ends before %1 on %2 "
                           "for each row execute function quorix_session_ends()")
                .arg(events, table));
}

// An older database: neither the trail nor the indexes of the pending list.
void makeOlder(TestDatabase &db)
{
    db.exec(QStringLiteral("drop table 审批记录"));
    db.exec(QStringLiteral("drop index 事物_工作流_环节"));
    db.exec(QStringLiteral("drop index ygzlb_Ygh"));
}

// --- the pending list --------------------------------------------------------

// Requests at every kind of stage. Keys in insertion order, 1 to 14.
struct PendingOffice {
    explicit PendingOffice(TestEngine engine) : db(engine)
    {
        // The definitions differ in small ways on purpose: 报销 has "经理 " with a blank at stage 1
        // and 经理 at stage 2, to show that positions are compared exactly, and Trip is mixed case,
        // to show that workflow names are matched whatever their case.
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2, t3) values ('请假', '组长', '经理', '')"));
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2) values ('报销', '经理 ', '经理')"));
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2) values ('Trip', '经理', 'Lead')"));
        db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd) values ('E01', '张三', '职员', '')"));
        db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd) values ('E05', '王五', '经理', '')"));
        // The stage is a QVariant so that a missing stage (null) and stage 0 can both be given.
        // The order of the entries fixes the keys that the expected lists name, so a new request
        // belongs at the end.
        const struct {
            const char *workflow;
            const char *ygh;
            QVariant stage;
        } requests[] = {
            {"请假", "E01", 1},          // 1: 组长
            {"请假", "E01", 2},          // 2: 经理
            {"请假", "E01", 3},          // 3: an empty position
            {"报销", "E01", 1},          // 4: "经理 " with its trailing blank
            {"报销", "E01", 2},          // 5: 经理
            {"请假", "E01", 6},          // 6: past its last stage
            {"已停用", "E01", 1},        // 7: no definition: every position empty
            {"请假", " e05 ", 2},        // 8: 经理, the request of the employee E05
            {"TRIP", "E01", 1},          // 9: 经理, the workflow named in another case
            {"TRIP", "E01", 2},          // 10: Lead
            {"请假", "E01", QVariant()}, // 11: no stage
            {"请假", "E01", 0},          // 12: no stage either
            {nullptr, "E01", 2},         // 13: no workflow at all: every position empty
            {"trip ", "E01", 1},         // 14: a name no definition has, with its blank
        };
        for (const auto &request : requests) {
            // Missing values are bound as nulls that carry a type, text for the workflow and
            // integer for the stage, so that the column receives a real null rather than an empty
            // string or 0.
            db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values (:w, :y, '申请', :s)"),
                    {{QStringLiteral("w"), request.workflow ? QVariant(QString::fromUtf8(request.workflow))
                                                            : QVariant(QMetaType::fromType<QString>())},
                     {QStringLiteral("y"), QString::fromUtf8(request.ygh)},
                     {QStringLiteral("s"),
                      request.stage.isValid() ? request.stage : QVariant(QMetaType::fromType<int>())}});
        }
    }

    // Keys of the list as the front ends read it: whole, or a page of it.
    QStringList keysOf(const ParameterisedQuery &statement)
    {
        DataSet list(db.connection());
        applyQuery(list, statement);
        list.open();
        QStringList rows;
        for (; !list.eof(); list.next())
            rows.append(list.text(QStringLiteral("id")));
        return rows;
    }

    // Keys and employee numbers of the pending list, in its order.
    QStringList pending(const PendingFor &who, PendingRead read = PendingRead::ByStage)
    {
        DataSet list(db.connection());
        // The same position can be read by two differently built statements, chosen by read. The
        // caller compares both results with one expected list, so a change to one statement has to
        // be matched in the other.
        applyQuery(list, pendingStatement(db.connection().engine(), who, true, read));
        list.open();
        QStringList rows;
        for (; !list.eof(); list.next())
            rows.append(list.text(QStringLiteral("id")));
        return rows;
    }

    TestDatabase db;
};

// A trail time given as local time, in the form the engine stores it.
QString localTime(TestEngine engine)
{
    // The result is a piece of SQL holding the placeholder :t, which the caller must bind. On
    // SQLite the time is converted from local time to UTC before it is stored; on PostgreSQL it is
    // stored as given.
    return engine == TestEngine::Sqlite ? QStringLiteral("datetime(:t, 'utc')")
                                        : QStringLiteral("cast(:t as timestamp)");
}

// Workflow, stage, content and kind of operator are fixed, even where the request belongs to
// another workflow, because the reading tests vary just the request, the employee, the action, the
// operator and the time.
void insertEvent(TestDatabase &db, int request, const QString &ygh, const QString &action, const QString &actor,
                 const QString &time)
{
    db.exec(
        QStringLiteral("insert into 审批记录 (事物id, 工作流, Ygh, 环节, 动作, 内容, 操作人, 操作人类别, 时间) "
                       "values (:r, '请假', :y, 1, :a, '申请', :o, '0', %1)")
            .arg(localTime(db.engine())),
        {{QStringLiteral("r"), request},
         {QStringLiteral("y"), ygh},
         {QStringLiteral("a"), action},
         {QStringLiteral("o"), actor},
         {QStringLiteral("t"), time}});
}

} // namespace

// The test columns hold the enum in a QVariant, which needs it to be a known metatype. The macro
// specialises a template of Qt and has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Change)

class TestDecisionTrail : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each data row, also when a failed comparison has left the test
    // early, so no login is carried into the next case.
    void cleanup() { resetLoginContext(); }

    void eachChangeWritesItsTrailRowInTheSameTransaction_data() { addChangeRows(); }
    void eachChangeWritesItsTrailRowInTheSameTransaction()
    {
        QFETCH(TestEngine, engine);
        QFETCH(Change, change);
        QFETCH(bool, administrator);
        QFETCH(QString, requestAfter);
        QFETCH(QString, trailRow);
        Office office(engine);
        logIn(administrator);
        // The change runs on a connection of its own, while the checks read through the one of
        // office.db. What they see has therefore been committed.
        auto station = office.db.newConnection(QStringLiteral("station"));

        // The shown time has whole seconds: a change made at 10:00:00.7 reads as 10:00:00, which
        // would lie before an exact start. The two seconds on either side absorb this.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
        makeChange(change, *station);
        const QDateTime after = QDateTime::currentDateTime().addSecs(2);

        const QStringList requests = office.requests();
        QCOMPARE(requests.isEmpty() ? QString() : withoutKey(requests.first()), requestAfter);
        const QStringList trail = office.trail();
        QCOMPARE(trail.size(), 1);
        QCOMPARE(withoutKey(trail.first()), trailRow);
        // The key of the request it records: for a submission the new one.
        QCOMPARE(trail.first().section(u'|', 0, 0), change == Change::Submission
                                                        ? requests.last().section(u'|', 0, 0)
                                                        : QString::number(office.requestKey));

        // The text is parsed as local time and compared with the local clock, so this also checks
        // that the statement turns the stored time back into local time. On SQLite a missing
        // conversion from UTC would shift it by the offset of the time zone.
        DataSet shown(office.db.connection());
        applyQuery(shown, trailStatement(office.db.connection().engine(), {}));
        shown.open();
        const QDateTime stamped =
            QDateTime::fromString(shown.text(QStringLiteral("时间")), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        QVERIFY2(stamped >= before && stamped <= after, qPrintable(shown.text(QStringLiteral("时间"))));
    }

    void aFailureBetweenTheTwoWritesLeavesNeither_data() { addChangeRows(); }
    void aFailureBetweenTheTwoWritesLeavesNeither()
    {
        QFETCH(TestEngine, engine);
        QFETCH(Change, change);
        QFETCH(bool, administrator);
        Office office(engine);
        logIn(administrator);
        auto station = office.db.newConnection(QStringLiteral("station"));
        // The snapshot is compared whole afterwards, so a new row, a lost row and a changed field
        // would all be noticed, whichever kind of change was broken.
        const QStringList requestsBefore = office.requests();
        breakSecondWrite(office.db, change);

        QVERIFY_THROWS_EXCEPTION(DatabaseError, makeChange(change, *station));

        QCOMPARE(office.requests(), requestsBefore);
        QCOMPARE(office.trail(), QStringList());
        // The workstation goes on once the database answers again.
        station->ensureOpen();
        // On PostgreSQL the old session has ended, so this query works only if ensureOpen has made
        // a new one. On SQLite the connection stayed open, and the query shows that it is still
        // usable after the rollback.
        QVERIFY(QSqlQuery(station->database()).exec(QStringLiteral("select 1")));
    }

    void twoWorkstationsDecidingOneStageLeaveOneDecision_data() { addEngineRows(); }
    void twoWorkstationsDecidingOneStageLeaveOneDecision()
    {
        QFETCH(TestEngine, engine);
        Office office(engine);
        auto first = office.db.newConnection(QStringLiteral("first"));
        auto second = office.db.newConnection(QStringLiteral("second"));
        DecisionTrail firstTrail(*first);
        DecisionTrail secondTrail(*second);
        // Both lists are opened before either station decides, so both hold the request at stage
        // 2. Opening the second one later would show it stage 3, and there would be no race.
        auto firstList = processingList(*first);
        auto secondList = processingList(*second);

        // The operators are passed explicitly because the login context is shared by the whole
        // process and could not describe two people at two stations.
        decide(*first, *firstList, firstTrail, QStringLiteral("经理确认"), {},
               {QStringLiteral("E07"), QStringLiteral("0")});
        QVERIFY_THROWS_EXCEPTION(RowChangedElsewhere,
                                 decide(*second, *secondList, secondTrail, QStringLiteral("经理驳回"), {},
                                        {QStringLiteral("E08"), QStringLiteral("0")}));

        QCOMPARE(office.requests(),
                 QStringList{QStringLiteral("%1|请假|E01|申请|3|组长确认|经理确认").arg(office.requestKey)});
        // The second station had already inserted its own trail row for E08 when its post was
        // refused. That this row is missing shows that the rollback covered it.
        QCOMPARE(office.trail(),
                 QStringList{QStringLiteral("%1|请假|E01|2|确认|经理确认|<null>|E07|0").arg(office.requestKey)});
    }

    void anOlderDatabaseWithoutTheTrailWorksAsBefore_data() { addEngineRows(); }
    void anOlderDatabaseWithoutTheTrailWorksAsBefore()
    {
        QFETCH(TestEngine, engine);
        Office office(engine);
        makeOlder(office.db);
        logIn(false);
        auto station = office.db.newConnection(QStringLiteral("station"));

        // With the table gone, the calls to record inside makeChange have nowhere to write. The
        // two changes below must still go through without an exception.
        QVERIFY(!DecisionTrail(*station).isAvailable());
        makeChange(Change::Confirmation, *station);
        makeChange(Change::Submission, *station);
        const QStringList requests = office.requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(withoutKey(requests.first()), QStringLiteral("请假|E01|申请|3|组长确认|经理确认"));

        // The pending list needs no trail; its waited time stays empty.
        const PendingFor lead{QStringLiteral("组长"), {}};
        // Of the two requests, the confirmed one now stands at stage 3 with its empty position,
        // and the new one at stage 1, which belongs to 组长. That leaves one.
        QCOMPARE(pendingCount(*station, lead), 1);
        DataSet pending(*station);
        // The last argument says whether the trail can be read: false here, where the table was
        // dropped, and true in the tests that have it. The column 等待 is present either way, so a
        // reader of the list needs no special case.
        applyQuery(pending, pendingStatement(station->engine(), lead, false));
        pending.open();
        QCOMPARE(pending.recordCount(), 1);
        QCOMPARE(pending.text(QStringLiteral("等待")), QString());
    }

    void upgradeAddsTheTrailOnceAndTouchesNothingElse_data() { addEngineRows(); }
    void upgradeAddsTheTrailOnceAndTouchesNothingElse()
    {
        QFETCH(TestEngine, engine);
        Office office(engine);
        makeOlder(office.db);
        const QStringList requests = office.requests();
        const QStringList employees = office.db.rows(QStringLiteral("select * from ygzlb order by id"));

        // The second run meets a database that already has the table and the indexes. It must
        // accept them as they are instead of failing on a second create.
        for (int run = 1; run <= 2; ++run)
            upgradeSchema(office.db.connection());
        QCOMPARE(office.requests(), requests);
        QCOMPARE(office.db.rows(QStringLiteral("select * from ygzlb order by id")), employees);
        QCOMPARE(office.trail(), QStringList());

        logIn(false);
        auto station = office.db.newConnection(QStringLiteral("station"));
        QVERIFY(DecisionTrail(*station).isAvailable());
        makeChange(Change::Confirmation, *station);
        QCOMPARE(office.trail().size(), 1);
    }

    void trailIsWrittenOnlyInsideATransaction_data() { addEngineRows(); }
    void trailIsWrittenOnlyInsideATransaction()
    {
        QFETCH(TestEngine, engine);
        Office office(engine);
        DecisionTrail trail(office.db.connection());
        // Outside a transaction the trail row could be kept while the change it describes fails,
        // so record refuses with an exception before it writes anything.
        QVERIFY_THROWS_EXCEPTION(QuorixError, trail.record({office.requestKey,
                                                            QStringLiteral("请假"),
                                                            QStringLiteral("E01"),
                                                            2,
                                                            TrailAction::Confirmation,
                                                            QStringLiteral("经理确认"),
                                                            {}}));
        QCOMPARE(office.trail(), QStringList());
    }

    void pendingListFollowsTheStageTest_data()
    {
        QTest::addColumn<TestEngine>("engine");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("excluded");
        QTest::addColumn<QStringList>("pending");
        // Two requests show how exact the matching is. Request 9 names TRIP and still finds Trip,
        // so it goes to 经理. Request 14 names "trip " with a blank, finds no definition, and so
        // counts as an empty position, which puts it on the administrator's list. Requests 6, 11
        // and 12, past the last stage or without one, are on no list.
        const struct {
            const char *name;
            const char *position;
            const char *excluded;
            QStringList pending;
        } cases[] = {
            {"a position", "经理", "", {"2", "5", "8", "9"}},
            {"a position with a trailing blank matches only itself", "经理 ", "", {"4"}},
            {"letter case counts", "lead", "", {}},
            {"the exact letters", "Lead", "", {"10"}},
            {"an administrator: empty stages and undefined workflows", "", "", {"3", "7", "13", "14"}},
            {"an administrator whose position was never set", nullptr, "", {"3", "7", "13", "14"}},
            {"a position nobody holds", "总经理", "", {}},
            {"own requests left out", "经理", "E05", {"2", "5", "9"}},
            {"own requests left out whatever the case", "经理", "e05", {"2", "5", "9"}},
            {"leaving out others' requests changes nothing", "经理", "E99", {"2", "5", "8", "9"}},
        };
        for (TestEngine engine : {TestEngine::Sqlite, TestEngine::PostgreSql}) {
            if (engine == TestEngine::PostgreSql && !postgresAvailable())
                continue;
            for (const auto &c : cases) {
                // A missing position becomes a null QString and "" an empty one; the two cases
                // expect the same list. The exclusion of E05 or e05 removes request 8, whose
                // number is stored as " e05 ", so blanks and letter case do not count there.
                QTest::addRow("%s, %s", engine == TestEngine::Sqlite ? "sqlite" : "postgresql", c.name)
                    << engine << (c.position ? QString::fromUtf8(c.position) : QString())
                    << QString::fromUtf8(c.excluded) << c.pending;
            }
        }
    }
    void pendingListFollowsTheStageTest()
    {
        QFETCH(TestEngine, engine);
        QFETCH(QString, position);
        QFETCH(QString, excluded);
        QFETCH(QStringList, pending);
        PendingOffice office(engine);
        const PendingFor who{position, excluded};
        // Both ways of reading, short lists and long ones, give the same rows in the same order.
        QCOMPARE(office.pending(who, PendingRead::ByStage), pending);
        QCOMPARE(office.pending(who, PendingRead::InKeyOrder), pending);
        // The count comes from a separate query, so it is checked against the same expected keys;
        // otherwise the number shown and the rows listed could drift apart.
        QCOMPARE(pendingCount(office.db.connection(), who), pending.size());
    }

    // 经理's requests 2, 5, 8 and 9; all but 9 waited thirty hours. A limit
    // of a day on 请假's second stage puts 2 and 8 first.
    void pagesOfThePendingListAreTheList_data()
    {
        QTest::addColumn<TestEngine>("engine");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<QStringList>("whole");
        for (TestEngine engine : {TestEngine::Sqlite, TestEngine::PostgreSql}) {
            if (engine == TestEngine::PostgreSql && !postgresAvailable())
                continue;
            const char *name = engine == TestEngine::Sqlite ? "sqlite" : "postgresql";
            QTest::addRow("%s, key order", name) << engine << false << QStringList{"2", "5", "8", "9"};
            // Request 5 has waited thirty hours as well, but its workflow 报销 has no limit, so it
            // stays behind the overdue 2 and 8. Inside each group the keys still rise.
            QTest::addRow("%s, the overdue first", name) << engine << true << QStringList{"2", "8", "5", "9"};
        }
    }
    void pagesOfThePendingListAreTheList()
    {
        QFETCH(TestEngine, engine);
        QFETCH(bool, limited);
        QFETCH(QStringList, whole);
        PendingOffice office(engine);
        const QDateTime now = QDateTime::currentDateTime();
        for (const int request : {2, 5, 8, 9}) {
            insertEvent(
                office.db, request, QStringLiteral("E01"), QStringLiteral("提交"), QStringLiteral("E01"),
                now.addSecs(request == 9 ? -3600 : -30 * 3600).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        }
        if (limited)
            storeStageLimits(office.db.connection(), QStringLiteral("请假"), {0, 24, 0, 0, 0});
        Connection &connection = office.db.connection();
        const PendingFor who{QStringLiteral("经理"), {}};
        QCOMPARE(office.keysOf(pendingStatementOn(connection, who)), whole);
        // The pages are put together and must give the whole list without a gap or a repeat. With
        // size 3 the first page holds three rows and the second, starting at 3, the one left over.
        for (int size = 1; size <= 3; ++size) {
            QStringList pages;
            for (int first = 0; first < whole.size(); first += size)
                pages += office.keysOf(pendingPageStatement(connection, who, {first, size}));
            QCOMPARE(pages, whole);
        }
        // The list has four rows, numbered from 0, so a page starting at 4 begins just past the
        // end and must come back empty.
        QCOMPARE(office.keysOf(pendingPageStatement(connection, who, {4, 2})), QStringList());
    }

    void pendingListShowsTheNameAndTheTimeWaited_data() { addEngineRows(); }
    void pendingListShowsTheNameAndTheTimeWaited()
    {
        QFETCH(TestEngine, engine);
        PendingOffice office(engine);
        const Engine dialect = office.db.connection().engine();
        // The time is counted back by the database, from a piece of SQL that expects :minutes to
        // be bound, so the waited time does not depend on the clock of the test program.
        const auto eventMinutesAgo = [&](int request, int minutes) {
            office.db.exec(QStringLiteral("insert into 审批记录 (事物id, 动作, 时间) values (:r, '确认', %1)")
                               .arg(trailTimeMinutesAgo(dialect)),
                           {{QStringLiteral("r"), request}, {QStringLiteral("minutes"), minutes}});
        };
        // The odd half hours in the events below keep the result steady: 50 hours 30 minutes is 2
        // days and 2 hours, and a slow run has half an hour before the figure changes.
        eventMinutesAgo(2, 80 * 60);
        eventMinutesAgo(2, 50 * 60 + 30); // the latest event counts
        eventMinutesAgo(5, 5 * 60 + 30);
        eventMinutesAgo(9, 30);

        DataSet list(office.db.connection());
        applyQuery(list, pendingStatement(dialect, {QStringLiteral("经理"), {}}, true));
        list.open();
        QStringList rows;
        for (; !list.eof(); list.next()) {
            rows.append(QStringList{list.text(QStringLiteral("id")), list.text(QStringLiteral("工作流")),
                                    list.text(QStringLiteral("Ygh")), list.text(QStringLiteral("Xm")),
                                    list.text(QStringLiteral("环节")), list.text(QStringLiteral("等待"))}
                            .join(u'|'));
        }
        // Request 8 has no event, so its waited time is empty, yet its number " e05 " still finds
        // the employee E05. The extra parentheses are needed because the macro would otherwise
        // split its arguments at the commas inside the braces.
        QCOMPARE(rows, (QStringList{"2|请假|E01|张三|2|2天2小时", "5|报销|E01|张三|2|5小时",
                                    "8|请假| e05 |王五|2|", "9|TRIP|E01|张三|1|不足1小时"}));
    }

    void trailIsReadWithItsFiltersAndWaitedTimes_data()
    {
        QTest::addColumn<TestEngine>("engine");
        QTest::addColumn<QString>("workflow");
        QTest::addColumn<QString>("employee");
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QVariant>("request");
        QTest::addColumn<QStringList>("rows");
        // An invalid date stands for an open end of the range, as an invalid QVariant does for no
        // particular request.
        const QDate none;
        // Events: id 1..5 as inserted below (request, 动作, 操作人, 时间).
        const struct {
            // The waited time runs from the previous event of the same request: event 4 follows
            // event 2, from 09:00 on the 1st to 12:30 on the 3rd, which is 51.5 hours or 2天3小时. It
            // stays the same where a filter hides event 2, as in the range of days, so it must be
            // worked out before the rows are filtered.
            const char *name;
            const char *workflow;
            const char *employee;
            const char *actor;
            QDate from;
            QDate to;
            QVariant request;
            QStringList rows;
        } cases[] = {
            {"everything, newest first",
             "",
             "",
             "",
             none,
             none,
             {},
             {"5|20|确认|E09|2026-12-04 09:00:00|1天0小时", "4|10|确认|E09|2026-12-03 12:30:00|2天3小时",
              "3|20|提交|E02|2026-12-03 09:00:00|", "2|10|确认|E07|2026-12-01 09:00:00|不足1小时",
              "1|10|提交|E01|2026-12-01 08:30:00|"}},
            {"one request's road, oldest first",
             "",
             "",
             "",
             none,
             none,
             10,
             {"1|10|提交|E01|2026-12-01 08:30:00|", "2|10|确认|E07|2026-12-01 09:00:00|不足1小时",
              "4|10|确认|E09|2026-12-03 12:30:00|2天3小时"}},
            {"by employee number, typed with blanks",
             "",
             " E02 ",
             "",
             none,
             none,
             {},
             {"5|20|确认|E09|2026-12-04 09:00:00|1天0小时", "3|20|提交|E02|2026-12-03 09:00:00|"}},
            {"by the person who acted",
             "",
             "",
             "e09",
             none,
             none,
             {},
             {"5|20|确认|E09|2026-12-04 09:00:00|1天0小时", "4|10|确认|E09|2026-12-03 12:30:00|2天3小时"}},
            {"by workflow", "报销", "", "", none, none, {}, {}},
            {"a range of days, both ends included",
             "",
             "",
             "",
             QDate(2026, 12, 2),
             QDate(2026, 12, 3),
             {},
             {"4|10|确认|E09|2026-12-03 12:30:00|2天3小时", "3|20|提交|E02|2026-12-03 09:00:00|"}},
            {"from a day on",
             "",
             "",
             "",
             QDate(2026, 12, 4),
             none,
             {},
             {"5|20|确认|E09|2026-12-04 09:00:00|1天0小时"}},
            {"up to a day",
             "",
             "",
             "",
             none,
             QDate(2026, 12, 1),
             {},
             {"2|10|确认|E07|2026-12-01 09:00:00|不足1小时", "1|10|提交|E01|2026-12-01 08:30:00|"}},
        };
        for (TestEngine engine : {TestEngine::Sqlite, TestEngine::PostgreSql}) {
            if (engine == TestEngine::PostgreSql && !postgresAvailable())
                continue;
            for (const auto &c : cases) {
                QTest::addRow("%s, %s", engine == TestEngine::Sqlite ? "sqlite" : "postgresql", c.name)
                    << engine << QString::fromUtf8(c.workflow) << QString::fromUtf8(c.employee)
                    << QString::fromUtf8(c.actor) << c.from << c.to << c.request << c.rows;
            }
        }
    }
    void trailIsReadWithItsFiltersAndWaitedTimes()
    {
        QFETCH(TestEngine, engine);
        QFETCH(QString, workflow);
        QFETCH(QString, employee);
        QFETCH(QString, actor);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QVariant, request);
        QFETCH(QStringList, rows);
        TestDatabase db(engine);
        // The two requests are interleaved on purpose: event 3 belongs to request 20, so taking
        // simply the preceding row would give event 4 a wrong waited time. No request with key 10
        // or 20 is inserted, so the trail has to be readable without them, as it is after a
        // deletion.
        insertEvent(db, 10, QStringLiteral("E01"), QStringLiteral("提交"), QStringLiteral("E01"),
                    QStringLiteral("2026-12-01 08:30:00"));
        insertEvent(db, 10, QStringLiteral("E01"), QStringLiteral("确认"), QStringLiteral("E07"),
                    QStringLiteral("2026-12-01 09:00:00"));
        insertEvent(db, 20, QStringLiteral("E02"), QStringLiteral("提交"), QStringLiteral("E02"),
                    QStringLiteral("2026-12-03 09:00:00"));
        insertEvent(db, 10, QStringLiteral("E01"), QStringLiteral("确认"), QStringLiteral("E09"),
                    QStringLiteral("2026-12-03 12:30:00"));
        insertEvent(db, 20, QStringLiteral("E02"), QStringLiteral("确认"), QStringLiteral("E09"),
                    QStringLiteral("2026-12-04 09:00:00"));

        TrailFilter filter;
        // The employee number is that of the request, not of the person who acted. " E02 "
        // therefore also finds event 5, in which E09 confirmed the request of E02, while the actor
        // "e09" finds events 4 and 5.
        filter.workflow = workflow;
        filter.employeeNumber = employee;
        filter.actor = actor;
        filter.from = from;
        filter.to = to;
        // Giving a request also turns the order round: the road of one request is read from its
        // oldest event, everything else from the newest.
        filter.requestKey = request;
        DataSet trail(db.connection());
        applyQuery(trail, trailStatement(db.connection().engine(), filter));
        trail.open();
        QStringList shown;
        for (; !trail.eof(); trail.next()) {
            shown.append(QStringList{trail.text(QStringLiteral("id")), trail.text(QStringLiteral("事物id")),
                                     trail.text(QStringLiteral("动作")), trail.text(QStringLiteral("操作人")),
                                     trail.text(QStringLiteral("时间")), trail.text(QStringLiteral("等待"))}
                             .join(u'|'));
        }
        QCOMPARE(shown, rows);
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc file is
// included after it because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestDecisionTrail)
#include "test_decision_trail.moc"
