// Workstations at once on one database: a short load of real workstation
// processes, deciding, submitting and changing requests through the screens'
// save routines, leaves a database the load check finds sound; and the check
// finds each kind of lost or overwritten decision planted into a small road.

#include <QTest>

#include "load_check.h"
#include "load_run.h"
#include "support/test_database.h"

namespace {

const QString kWorkflow = QStringLiteral("请假");

void addWorkflow(TestDatabase &db)
{
    db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2, t3, t4, t5) "
                           "values (:name, '组长', '主管', '经理', '总监', '总经理')"),
            {{QStringLiteral("name"), kWorkflow}});
}

void addTrailRow(TestDatabase &db, int stage, const QString &action, const QString &content, const QString &actor)
{
    db.exec(QStringLiteral("insert into 审批记录 (事物id, 工作流, Ygh, 环节, 动作, 内容, 操作人, 操作人类别) "
                           "values (1, :workflow, '100001', :stage, :action, :content, :actor, '0')"),
            {{QStringLiteral("workflow"), kWorkflow},
             {QStringLiteral("stage"), stage},
             {QStringLiteral("action"), action},
             {QStringLiteral("content"), content},
             {QStringLiteral("actor"), actor}});
}

// Request 1 at stage 3: submitted by its employee, stage 1 decided by WS01,
// stage 2 by WS02; WS02 also lost the race for stage 1.
QList<WorkstationReport> seedRoad(TestDatabase &db)
{
    addWorkflow(db);
    db.exec(QStringLiteral("insert into 事物 (id, 工作流, Ygh, 状态, 环节, zt1, zt2) "
                           "values (1, :workflow, '100001', '申请', 3, '组长确认', '主管驳回')"),
            {{QStringLiteral("workflow"), kWorkflow}});
    addTrailRow(db, 0, QStringLiteral("提交"), QStringLiteral("申请"), QStringLiteral("100001"));
    addTrailRow(db, 1, QStringLiteral("确认"), QStringLiteral("组长确认"), QStringLiteral("WS01"));
    addTrailRow(db, 2, QStringLiteral("驳回"), QStringLiteral("主管驳回"), QStringLiteral("WS02"));
    WorkstationReport first;
    first.employeeNumber = QStringLiteral("WS01");
    first.decisionsSaved = 1;
    WorkstationReport second;
    second.employeeNumber = QStringLiteral("WS02");
    second.decisionsSaved = 1;
    second.lostRaces = {{1, 1}};
    return {first, second};
}

// What a case changes in the workstations' reports.
enum class ReportChange { None, FirstSavedTwo, FirstSavedNone, FirstSavedNoneButCutOff, SecondLostItsOwnStage };

void changeReports(QList<WorkstationReport> &reports, ReportChange change)
{
    switch (change) {
    case ReportChange::None: break;
    case ReportChange::FirstSavedTwo: reports[0].decisionsSaved = 2; break;
    case ReportChange::FirstSavedNone: reports[0].decisionsSaved = 0; break;
    case ReportChange::FirstSavedNoneButCutOff:
        reports[0].decisionsSaved = 0;
        reports[0].savesCutOff = 1;
        break;
    case ReportChange::SecondLostItsOwnStage: reports[1].lostRaces.append({1, 2}); break;
    }
}

} // namespace

Q_DECLARE_METATYPE(ReportChange)

class TestWorkstationLoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { addEngineRows(); }

    void shortLoadLeavesNothingLost()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        TestDatabase db(engine);
        addWorkflow(db);
        // Requests of other employees, waiting at stage 1, for the load to decide.
        for (int request = 0; request < 20; ++request) {
            db.exec(
                QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values (:workflow, :ygh, '申请', 1)"),
                {{QStringLiteral("workflow"), kWorkflow},
                 {QStringLiteral("ygh"), QString::number(100001 + request)}});
        }
        db.exec(QStringLiteral("insert into 审批记录 (事物id, 工作流, Ygh, 环节, 动作, 内容, 操作人, 操作人类别) "
                               "select id, 工作流, Ygh, 0, '提交', 状态, Ygh, '0' from 事物"));

        LoadPlan plan;
        plan.settings = db.settings();
        plan.workstations = 4;
        plan.seconds = 5;
        const LoadOutcome outcome = runLoad(QStringLiteral(QUORIX_WORKSTATIONS), plan);

        QVERIFY2(outcome.faults.isEmpty(), qPrintable(outcome.faults.join(u'\n')));
        QCOMPARE(outcome.reports.size(), 4);
        int submissions = 0;
        int changes = 0;
        for (const WorkstationReport &report : outcome.reports) {
            submissions += report.submissionsSaved;
            changes += report.changesSaved;
        }
        QVERIFY(outcome.decisionsSaved() > 0);
        QVERIFY(submissions > 0);
        QVERIFY(changes > 0);
        // The check read what the load wrote: every saved decision is a trail row.
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 审批记录 where 动作 in ('确认', '驳回')")).toInt(),
                 outcome.decisionsSaved());
    }

    void checkFindsPlantedFault_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<ReportChange>("reportChange");
        QTest::addColumn<QString>("fault");

        QTest::newRow("a sound road") << QString() << ReportChange::None << QString();
        QTest::newRow("a decision overwritten")
            << QStringLiteral("update 事物 set zt2 = '主管确认'") << ReportChange::None
            << QStringLiteral("request 1: stage 2 decided \"主管驳回\" in the trail, zt2 holds \"主管确认\"");
        QTest::newRow("a decision lost")
            << QStringLiteral("delete from 审批记录 where 环节 = 2") << ReportChange::None
            << QStringLiteral("request 1: at stage 3 with 1 decisions since stage 1");
        QTest::newRow("a stage skipped")
            << QStringLiteral("update 审批记录 set 环节 = 3 where 操作人 = 'WS02'") << ReportChange::None
            << QStringLiteral("request 1: decision 2 since stage 1 was taken at stage 3");
        QTest::newRow("moved on without a decision")
            << QStringLiteral("update 事物 set 环节 = 4") << ReportChange::None
            << QStringLiteral("request 1: at stage 4, zt3 is empty");
        QTest::newRow("a change that kept the stage")
            << QStringLiteral("insert into 审批记录 (事物id, 环节, 动作, 内容, 操作人) values (1, 3, '修改', "
                              "'申请', '100001')")
            << ReportChange::None << QStringLiteral("request 1: at stage 3 with 0 decisions since stage 1");
        QTest::newRow("a request gone") << QStringLiteral("delete from 事物") << ReportChange::None
                                        << QStringLiteral("request 1: written by the load, but no longer in 事物");
        QTest::newRow("saved more than the trail holds")
            << QString() << ReportChange::FirstSavedTwo
            << QStringLiteral("WS01 saved 2 × 决定, the trail holds 1");
        QTest::newRow("the trail holds more than was saved")
            << QString() << ReportChange::FirstSavedNone
            << QStringLiteral("WS01: 1 trail rows more than it saved, 0 saves were cut off");
        QTest::newRow("a save cut off that was stored")
            << QString() << ReportChange::FirstSavedNoneButCutOff << QString();
        QTest::newRow("a lost race nobody else won")
            << QString() << ReportChange::SecondLostItsOwnStage
            << QStringLiteral("WS02 was told stage 2 of request 1 was decided by another user, "
                              "but nobody else decided or changed it");
    }

    void checkFindsPlantedFault()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, plant);
        QFETCH(ReportChange, reportChange);
        QFETCH(QString, fault);
        TestDatabase db(engine);
        QList<WorkstationReport> reports = seedRoad(db);
        if (!plant.isEmpty())
            db.exec(plant);
        changeReports(reports, reportChange);

        const QStringList faults = checkLoad(db.connection(), reports, 0);

        if (fault.isEmpty())
            QCOMPARE(faults, QStringList());
        else
            QVERIFY2(faults.contains(fault), qPrintable(faults.join(u'\n')));
    }
};

QTEST_MAIN(TestWorkstationLoad)
#include "test_workstation_load.moc"
