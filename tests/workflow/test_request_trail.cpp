// What the submission and processing screens write with their trail row,
// and the rules of [workflow], each on and off, on SQLite and PostgreSQL.

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include <QSqlQuery>
#include <QTest>

#include "core/config_fixtures.h"
#include "core/connection.h"
#include "core/data_module.h"
#include "core/dataset.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "core/request_road.h"
#include "core/workflow_rules.h"
#include "support/test_database.h"
#include "workflow/decision_questions.h"

// Runs decisions, changes, new submissions and deletions through the workflow code on a real
// database, once per engine, and compares the stored request and trail as rows of text joined by
// bars. A test builds an Office first, which seeds one request and sets the login globals, then a
// Rules object where a rule matters, and then calls the code under test. Rules and login are
// process-wide state, so cleanup drops the cached rules between rows. The metatype declarations
// let data tables carry optional strings and stage results through addColumn and QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(StageTest)

namespace {

using Kind = RecordingToolkit::Kind;

// A request at stage 2 of 请假, and the program's data module on the database.
struct Office {
    // The request sits at stage 2, whose holder is 经理 from column t2, and the login is E02 with
    // that position. The requester is E01, so by default the user decides another's request at his
    // own stage. Tests that need other conditions change the row or the login afterwards.
    explicit Office(TestEngine engine) : db(engine), module(db)
    {
        db.exec(
            QStringLiteral("insert into 工作流设置 (名称, t1, t2, t3) values ('请假', '组长', '经理', '总经理')"));
        db.exec(QStringLiteral(
            "insert into 事物 (工作流, Ygh, 状态, 环节, zt1) values ('请假', 'E01', '申请', 2, '组长确认')"));
        LoginKind = QStringLiteral("0");
        LoginName = QStringLiteral("E02");
        LoginEmployeeNumber = QStringLiteral("E02");
        LoginPosition = QStringLiteral("经理");
    }

    // The processing list, the first request being edited.
    std::unique_ptr<DataSet> editedRequest()
    {
        // The list reads from the view but writes to the table 事物 by id. With 环节 as concurrency
        // field, a save is refused once the stored stage differs from the one read; the lost-race
        // test depends on this.
        auto list = std::make_unique<DataSet>(module.module->connection());
        list->setSql({QStringLiteral("select * from viw事物")});
        list->setUpdateTarget(QStringLiteral("事物"), QStringLiteral("id"));
        list->setConcurrencyFields({QStringLiteral("环节")});
        list->open();
        list->edit();
        return list;
    }

    // Reads the whole table without a filter, which gives one line such as 申请|2|<null> because the
    // seed holds a single request. A database null shows as <null>.
    QStringList request() { return db.rows(QStringLiteral("select 状态, 环节, zt2 from 事物")); }
    QStringList trail()
    {
        return db.rows(QStringLiteral("select 环节, 动作, 内容, 原因, 操作人 from 审批记录 order by id"));
    }

    // Declared before module because module is constructed from it; the reverse order of
    // destruction also takes module down while the database still exists.
    TestDatabase db;
    TestDataModule module;
};

// The engine comes from the global data row, so this works only inside a running test function.
// Each call gives the test its own Office.
std::unique_ptr<Office> makeOffice()
{
    QFETCH_GLOBAL(TestEngine, engine);
    return std::make_unique<Office>(engine);
}

// SysConfig.ini with the rules of the case, read afresh.
struct Rules {
    // The rules are forgotten after the write, so the next lookup reads this section instead of
    // values kept from an earlier case. Build it before the call whose rule is being tested.
    explicit Rules(const QByteArray &workflowSection)
    {
        config.write("[workflow]\n" + workflowSection);
        forgetWorkflowRules();
    }
    // This body runs before config is destroyed, so no rule cached from this section outlives the
    // case.
    ~Rules() { forgetWorkflowRules(); }
    ConfigFile config;
};

} // namespace

class TestRequestTrail : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }
    // Qt Test calls this after every data row, including one that a failed comparison left early,
    // and it also covers tests that build no Rules object.
    void cleanup() { forgetWorkflowRules(); }

    // The request column has the form of Office::request(): status, stage, zt2. The same 经理驳回
    // gives 申请|3|经理驳回 without the rule and 驳回|6|经理驳回 with reject_ends=1, so stage 6 marks a
    // finished request.
    void decisionsUnderTheRejectionRules_data()
    {
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<QString>("decision");
        QTest::addColumn<QString>("request");
        QTest::newRow("a confirmation moves on") << QByteArray() << "经理确认"
                                                 << "申请|3|经理确认";
        QTest::newRow("a rejection moves on like a confirmation") << QByteArray() << "经理驳回"
                                                                  << "申请|3|经理驳回";
        QTest::newRow("a rejection ends the request") << QByteArray("reject_ends=1\n") << "经理驳回"
                                                      << "驳回|6|经理驳回";
        QTest::newRow("a confirmation moves on whatever ends a rejection")
            << QByteArray("reject_ends=1\n") << "经理确认"
            << "申请|3|经理确认";
        // Free text that does not end in 驳回 counts as a confirmation, so 同意 moves on to stage 3
        // even where rejections end the request.
        QTest::newRow("typed text confirms") << QByteArray("reject_ends=1\n") << "同意"
                                             << "申请|3|同意";
    }
    void decisionsUnderTheRejectionRules()
    {
        QFETCH(QByteArray, rules);
        QFETCH(QString, decision);
        QFETCH(QString, request);
        auto office = makeOffice();
        Rules config(rules);
        auto list = office->editedRequest();

        // The stage is passed in rather than taken from the outcome: at stage 2 the decision text
        // lands in zt2, and the typed reason goes to the trail.
        const DecisionOutcome outcome = postDecision(*list, RequestStage(2), decision, QStringLiteral("材料不全"));

        QCOMPARE(office->request(), QStringList{request});
        // Takes the middle field of the expected row, so 驳回|6|经理驳回 gives 6; the outcome must name
        // the stage that was actually stored.
        QCOMPARE(outcome.entered.text(), request.section(u'|', 1, 1));
        // A rejection that merely moves on keeps the status 申请 and must report false here.
        QCOMPARE(outcome.rejectionEnded, request.startsWith(QStringLiteral("驳回")));
        // The trail action follows the kind of decision and not its effect: a rejection is logged
        // as 驳回 even when it moves on, and 同意 is logged as 确认.
        const QString action =
            decision.endsWith(QStringLiteral("驳回")) ? QStringLiteral("驳回") : QStringLiteral("确认");
        // The trail keeps stage 2, where the decision was made, and not stage 3 or 6 that the
        // request entered.
        QCOMPARE(office->trail(), QStringList{QStringLiteral("2|%1|%2|材料不全|E02").arg(action, decision)});
    }

    void aDecisionThatLosesTheRaceLeavesNoTrailRow()
    {
        auto office = makeOffice();
        auto list = office->editedRequest();
        // Goes past the open list, which still holds stage 2 while the table now says 3. The save
        // then matches no row as it was read.
        office->db.exec(QStringLiteral("update 事物 set zt2 = '经理确认', 环节 = 3"));

        QVERIFY_THROWS_EXCEPTION(RowChangedElsewhere,
                                 postDecision(*list, RequestStage(2), QStringLiteral("经理驳回"), {}));
        // The first decision stands untouched, and the refused one has left neither a value nor a
        // trail row.
        QCOMPARE(office->request(), QStringList{"申请|3|经理确认"});
        QCOMPARE(office->trail(), QStringList());
        // The list still holds the row as it was read, in editing.
        QCOMPARE(list->state(), DataSet::State::Edit);
    }

    // The stage is a double because values between two stages occur, such as 2.5, and must be told
    // apart from whole ones. The rows go from an ordinary holder through the self-approval rule to
    // stages that nobody can decide.
    void stageTest_data()
    {
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<QString>("requestEmployee");
        QTest::addColumn<QString>("position");
        QTest::addColumn<double>("stage");
        QTest::addColumn<StageTest>("found");
        const QByteArray ownBarred("self_approval=0\n");
        QTest::newRow("the holder, another's request") << QByteArray() << "E01"
                                                       << "经理" << 2.0 << StageTest::Holds;
        QTest::newRow("own request, rule off") << QByteArray() << "E02"
                                               << "经理" << 2.0 << StageTest::Holds;
        QTest::newRow("own request, allowed in so many words") << QByteArray("self_approval=1\n") << "E02"
                                                               << "经理" << 2.0 << StageTest::Holds;
        QTest::newRow("own request, rule on") << ownBarred << "E02"
                                              << "经理" << 2.0 << StageTest::OwnRequest;
        // Employee numbers are compared without regard to case or surrounding blanks, so " e02 "
        // is still the login E02 and the rule cannot be sidestepped by spelling.
        QTest::newRow("own request typed otherwise, rule on") << ownBarred << " e02 "
                                                              << "经理" << 2.0 << StageTest::OwnRequest;
        QTest::newRow("another's request, rule on") << ownBarred << "E01"
                                                    << "经理" << 2.0 << StageTest::Holds;
        // The position is judged before ownership: someone who does not hold the stage gets
        // OtherPosition even for his own request.
        QTest::newRow("own request at another's stage, rule on") << ownBarred << "E02"
                                                                 << "组长" << 2.0 << StageTest::OtherPosition;
        // Positions, unlike employee numbers, must match exactly, so one trailing blank is enough
        // to lose the stage.
        QTest::newRow("a trailing blank is another position") << QByteArray() << "E01"
                                                              << "经理 " << 2.0 << StageTest::OtherPosition;
        // With an empty position the result must still be NotDecidable, so a login without a
        // position does not come to hold a stage that has no holder.
        QTest::newRow("finished") << QByteArray() << "E01"
                                  << "" << 6.0 << StageTest::NotDecidable;
        QTest::newRow("between two stages") << QByteArray() << "E01"
                                            << "经理" << 2.5 << StageTest::NotDecidable;
        QTest::newRow("before the first") << QByteArray() << "E01"
                                          << "" << 0.0 << StageTest::NotDecidable;
    }
    void stageTest()
    {
        QFETCH(QByteArray, rules);
        QFETCH(QString, requestEmployee);
        QFETCH(QString, position);
        QFETCH(double, stage);
        QFETCH(StageTest, found);
        auto office = makeOffice();
        Rules config(rules);
        // The employee and the position must be set before editedRequest() reads the row, or the
        // list would still show E01 as requester.
        office->db.exec(QStringLiteral("update 事物 set Ygh = :ygh"), {{"ygh", requestEmployee}});
        LoginPosition = position;
        auto list = office->editedRequest();

        // The stage under test is the argument; the stored row stays at stage 2 in all these
        // cases.
        QCOMPARE(holdsStage(*list, RequestStage(stage)), found);
        // The core tells; the screen shows.
        QVERIFY(office->module.toolkit.boxes.isEmpty());
    }

    // The typed column lists the answers the recording toolkit will give in turn, and asked is the
    // number of questions expected. For the result, an empty string means no reason is needed,
    // while an empty optional means the user cancelled.
    void rejectionReasons_data()
    {
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<QString>("decision");
        QTest::addColumn<QList<std::optional<QString>>>("typed");
        QTest::addColumn<std::optional<QString>>("reason");
        QTest::addColumn<int>("asked");
        using Typed = QList<std::optional<QString>>;
        const QByteArray on("reject_reason=1\n");
        QTest::newRow("rule off: no question")
            << QByteArray() << "经理驳回" << Typed{} << std::optional<QString>(QString()) << 0;
        QTest::newRow("a confirmation needs none")
            << on << "经理确认" << Typed{} << std::optional<QString>(QString()) << 0;
        QTest::newRow("a reason, trimmed") << on << "经理驳回" << Typed{QStringLiteral(" 材料不全 ")}
                                           << std::optional<QString>(QStringLiteral("材料不全")) << 1;
        QTest::newRow("blanks are asked again")
            << on << "经理驳回" << Typed{QStringLiteral("   "), QStringLiteral("超出预算")}
            << std::optional<QString>(QStringLiteral("超出预算")) << 2;
        // A text of 501 characters is refused and the question comes again; the second answer is
        // taken, which makes two boxes. The bare word 驳回 also counts as a rejection.
        QTest::newRow("too long is asked again")
            << on << "驳回" << Typed{QString(501, u'长'), QStringLiteral("太长")}
            << std::optional<QString>(QStringLiteral("太长")) << 2;
        QTest::newRow("cancelled") << on << "经理驳回" << Typed{std::nullopt} << std::optional<QString>() << 1;
    }
    void rejectionReasons()
    {
        QFETCH(QByteArray, rules);
        QFETCH(QString, decision);
        QFETCH(QList<std::optional<QString>>, typed);
        QFETCH(std::optional<QString>, reason);
        QFETCH(int, asked);
        auto office = makeOffice();
        Rules config(rules);
        // Answers are queued before the call because reasonFor() asks its questions and consumes
        // them while it runs.
        for (const std::optional<QString> &text : typed)
            office->module.toolkit.setNextText(text);

        QCOMPARE(reasonFor(decision), reason);
        QCOMPARE(office->module.toolkit.boxes.size(), asked);
        for (const RecordingToolkit::Box &box : office->module.toolkit.boxes)
            QCOMPARE(box.kind, Kind::TextQuestion);
    }

    // Takes one list through submission, change and deletion, so the order of the steps matters:
    // the deletion acts on the request changed just before it.
    void submissionChangeAndDeleteWriteTheirTrail()
    {
        auto office = makeOffice();
        DataSet requests(office->module.module->connection());
        requests.setTable(QStringLiteral("事物"));
        requests.open();

        requests.append();
        requests.setValue(QStringLiteral("工作流"), QStringLiteral("请假"));
        requests.setValue(QStringLiteral("Ygh"), QStringLiteral("E02"));
        requests.setValue(QStringLiteral("状态"), QStringLiteral("申请"));
        requests.setValue(QStringLiteral("环节"), 1);
        postSubmission(requests);

        // Returns to the seeded request at stage 2, away from the row just submitted.
        requests.first();
        requests.edit();
        requests.setValue(QStringLiteral("状态"), QStringLiteral("补充材料"));
        requests.setValue(QStringLiteral("环节"), 1);
        // The stage passed is the one before the change. The row goes back to stage 1, yet the
        // trail says 2.
        postChange(requests, RequestStage(2));

        requests.edit();
        // This edit is still open when the request is removed. The trail must show the stored 补充材料
        // and not the unsaved text.
        requests.setValue(QStringLiteral("状态"), QStringLiteral("not stored"));
        removeRequest(requests);

        // A submission is logged at stage 0, as it comes before the first stage. The deletion is
        // logged at stage 1, where the change had put the request, and its row outlives the
        // request.
        QCOMPARE(office->trail(), (QStringList{"0|提交|申请|<null>|E02", "2|修改|补充材料|<null>|E02",
                                               "1|删除|补充材料|<null>|E02"}));
        QCOMPARE(office->db.rows(QStringLiteral("select Ygh, 环节 from 事物")), QStringList{"E02|1"});
    }

    void aNewRequestWhoseTrailRowFailsLeavesTheListAsTheDatabaseHoldsIt()
    {
        auto office = makeOffice();
        // The trail insert is made to fail on either engine: by a trigger on SQLite, and by a
        // check constraint on PostgreSQL that refuses the action 提交.
        if (office->db.engine() == TestEngine::Sqlite)
            office->db.exec(QStringLiteral("create trigger refused before insert on 审批记录 "
                                           "begin select raise(abort, 'the disk is full'); end"));
        else
            office->db.exec(QStringLiteral("alter table 审批记录 add constraint refused check (动作 <> '提交')"));
        DataSet requests(office->module.module->connection());
        requests.setTable(QStringLiteral("事物"));
        requests.open();
        requests.append();
        requests.setValue(QStringLiteral("工作流"), QStringLiteral("请假"));
        requests.setValue(QStringLiteral("Ygh"), QStringLiteral("E02"));
        requests.setValue(QStringLiteral("环节"), 1);

        QVERIFY_THROWS_EXCEPTION(DatabaseError, postSubmission(requests));
        // One row is the seeded request: the appended one must leave the list as well as the
        // table, since its insert is rolled back together with the trail row.
        QCOMPARE(requests.recordCount(), 1);
        QCOMPARE(office->db.scalar(QStringLiteral("select count(*) from 事物")).toInt(), 1);
    }

    void aSaveWhoseTrailRowFailsLeavesTheListAsTheDatabaseHoldsIt_data()
    {
        QTest::addColumn<bool>("decision");
        QTest::newRow("a decision") << true;
        QTest::newRow("a change") << false;
    }
    // Uses the same refusal as the test above, except that the PostgreSQL constraint admits only
    // 提交, which makes both 确认 and 修改 fail.
    void aSaveWhoseTrailRowFailsLeavesTheListAsTheDatabaseHoldsIt()
    {
        QFETCH(bool, decision);
        auto office = makeOffice();
        if (office->db.engine() == TestEngine::Sqlite)
            office->db.exec(QStringLiteral("create trigger refused before insert on 审批记录 "
                                           "begin select raise(abort, 'the disk is full'); end"));
        else
            office->db.exec(QStringLiteral("alter table 审批记录 add constraint refused check (动作 = '提交')"));
        auto list = office->editedRequest();
        if (decision) {
            QVERIFY_THROWS_EXCEPTION(DatabaseError,
                                     postDecision(*list, RequestStage(2), QStringLiteral("经理确认"), {}));
        } else {
            list->setValue(QStringLiteral("状态"), QStringLiteral("补充材料"));
            list->setValue(QStringLiteral("环节"), 1);
            QVERIFY_THROWS_EXCEPTION(DatabaseError, postChange(*list, RequestStage(2)));
        }
        QCOMPARE(office->request(), QStringList{"申请|2|<null>"});
        // After a failed trail row the list leaves editing and shows stored values again, whereas
        // after a lost race it stays in Edit.
        QCOMPARE(list->state(), DataSet::State::Browse);
        QCOMPARE(list->text(QStringLiteral("环节")), QStringLiteral("2"));
        QCOMPARE(list->text(QStringLiteral("zt2")), QString());
    }

    // Another workstation decides the request and has not yet committed when
    // this one saves a change to it: the change waits for the decision, then
    // finds the request moved on and writes nothing.
    void aChangeSavedWhileAnotherWorkstationDecidesWaitsAndIsRefused()
    {
        auto office = makeOffice();
        // Signals that the other station has made its update but not committed. It is declared
        // before the thread, so on an early return the jthread joins before the promise is
        // destroyed.
        std::promise<void> deciding;
        std::jthread other([&deciding, settings = office->db.settings()] {
            // The connection is created inside the thread because a Qt database connection may be
            // used only from the thread that created it; only the settings are copied in.
            Connection station(QStringLiteral("deciding station"));
            station.setSettings(settings);
            station.open();
            station.transaction([&] {
                QSqlQuery(station.database()).exec(QStringLiteral("update 事物 set zt2 = '经理确认', 环节 = 3"));
                deciding.set_value();
                // Holds the transaction open for 300 ms after the signal, so the change below
                // meets an uncommitted update and has to wait for it.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                QSqlQuery(station.database())
                    .exec(QStringLiteral("insert into 审批记录 (事物id, 环节, 动作, 内容, 操作人) "
                                         "select id, 2, '确认', '经理确认', 'E03' from 事物"));
            });
        });
        // Without this wait the change could be saved before the decision starts, and nothing
        // would be refused.
        deciding.get_future().wait();
        // The submission screen's list, read before the decision took effect.
        DataSet requests(office->module.module->connection());
        requests.setSql({QStringLiteral("select * from 事物")});
        writeOnlyAsRead(requests);
        requests.open();
        requests.edit();
        requests.setValue(QStringLiteral("状态"), QStringLiteral("补充材料"));
        requests.setValue(QStringLiteral("环节"), 1);
        // The list read stage 2, but the row is at 3 once the other transaction commits, so the
        // save must end in a refusal and not overwrite the decision.
        QVERIFY_THROWS_EXCEPTION(RowChangedElsewhere, postChange(requests, RequestStage(2)));
        other.join();

        QCOMPARE(office->trail(), QStringList{"2|确认|经理确认|<null>|E03"});
        QCOMPARE(office->request(), QStringList{"申请|3|经理确认"});
    }
};

QTEST_MAIN(TestRequestTrail)
#include "test_request_trail.moc"
