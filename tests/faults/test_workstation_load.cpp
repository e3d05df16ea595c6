// Workstations at once on one database: a short load of real workstation
// processes, deciding, submitting and changing requests through the screens'
// save routines, leaves a database the load check finds sound and the
// reports it was asked to keep, with the trail's chain whole; loads one
// after the other each work in a workflow of their own, with the waiting
// requests of its positions as the organisation has them; and the check
// finds each kind of lost or overwritten decision planted into a small road,
// and a workstation that did not save; the figures around a break of the
// server count from the moment the restart command broke it, and each
// workstation's saves from its own first failure after it.

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "core/errors.h"
#include "core/trail_chain.h"
#include "load_check.h"
#include "load_run.h"
#include "support/test_database.h"

namespace {

const QString kWorkflow = QStringLiteral("请假");

void addWorkflow(TestDatabase &db, const QString &name = kWorkflow, const QString &positions = QStringLiteral(""))
{
    db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2, t3, t4, t5) "
                           "values (:name, '组长%1', '主管%1', '经理%1', '总监%1', '总经理%1')")
                .arg(positions),
            {{QStringLiteral("name"), name}});
}

// Requests of other employees, submitted and waiting at stage 1.
void addWaitingRequests(TestDatabase &db, const QString &workflow, int count)
{
    for (int request = 0; request < count; ++request) {
        db.exec(
            QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values (:workflow, :ygh, '申请', 1)"),
            {{QStringLiteral("workflow"), workflow}, {QStringLiteral("ygh"), QString::number(100001 + request)}});
    }
    db.exec(QStringLiteral("insert into 审批记录 (事物id, 工作流, Ygh, 环节, 动作, 内容, 操作人, 操作人类别) "
                           "select id, 工作流, Ygh, 0, '提交', 状态, Ygh, '0' from 事物 where 工作流 = :workflow"),
            {{QStringLiteral("workflow"), workflow}});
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
enum class ReportChange {
    None,
    FirstSavedTwo,
    FirstSavedNone,
    FirstSavedNoneButCutOff,
    SecondLostItsOwnStage,
    SecondLostAStageNobodyReached
};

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
    case ReportChange::SecondLostAStageNobodyReached: reports[1].lostRaces.append({1, 3}); break;
    }
}

// A workstation's report as far as the figures around a break read it:
// when its decisions and its other saves returned and when it failed, in ms
// from the load's start.
struct PlantedTimes {
    QList<qint64> decisions;
    QList<qint64> otherSaves;
    QList<qint64> failures;
};

constexpr qint64 kLoadStart = 1'798'200'000'000;

LoadOutcome outcomeOf(const QList<PlantedTimes> &workstations, const QList<qint64> &breaks)
{
    LoadOutcome outcome;
    outcome.startedAt = kLoadStart;
    outcome.seconds = 60;
    for (qint64 at : breaks)
        outcome.brokenAt.append(kLoadStart + at);
    for (const PlantedTimes &times : workstations) {
        WorkstationReport report;
        for (qint64 at : times.decisions)
            report.toldDecisions.append({1, 1, QStringLiteral("组长确认"), kLoadStart + at});
        for (qint64 at : times.decisions + times.otherSaves)
            report.savedAt.append(kLoadStart + at);
        std::sort(report.savedAt.begin(), report.savedAt.end());
        for (qint64 at : times.failures)
            report.failedAt.append(kLoadStart + at);
        outcome.reports.append(report);
    }
    return outcome;
}

} // namespace

Q_DECLARE_METATYPE(ReportChange)
Q_DECLARE_METATYPE(QList<PlantedTimes>)

class TestWorkstationLoad : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { addEngineRows(); }

    void shortLoadLeavesNothingLost()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        TestDatabase db(engine);
        addWorkflow(db);
        addWaitingRequests(db, kWorkflow, 20);
        // The submissions, written as an older program did, start the chain.
        db.connection().transaction([&] { chainEarlierRows(db.connection(), decisionChain()); });
        QTemporaryDir kept;

        LoadPlan plan;
        plan.settings = db.settings();
        plan.workstations = engine == TestEngine::Sqlite ? 8 : 20;
        plan.seconds = 5;
        plan.keepReportsIn = kept.filePath(QStringLiteral("reports"));
        const LoadOutcome outcome = runLoad(QStringLiteral(QUORIX_WORKSTATIONS), plan);

        QVERIFY2(outcome.faults.isEmpty(), qPrintable(outcome.faults.join(u'\n')));
        QCOMPARE(outcome.reports.size(), plan.workstations);
        // The reports stay as the workstations wrote them, beside the run's facts.
        for (const WorkstationReport &report : outcome.reports) {
            QFile file(QDir(plan.keepReportsIn).filePath(report.employeeNumber + QStringLiteral(".json")));
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            QCOMPARE(WorkstationReport::fromJson(QJsonDocument::fromJson(file.readAll()).object()).toJson(),
                     report.toJson());
        }
        QFile run(QDir(plan.keepReportsIn).filePath(QStringLiteral("run.json")));
        QVERIFY(run.open(QIODevice::ReadOnly));
        const QJsonObject facts = QJsonDocument::fromJson(run.readAll()).object();
        QCOMPARE(facts.value(QStringLiteral("workflow")).toString(), kWorkflow);
        QCOMPARE(facts.value(QStringLiteral("sinceTrailRow")).toInt(), 20);
        // Writing at once, the workstations took their turns at the chain.
        const ChainCheck chain = checkChain(db.connection(), decisionChain());
        QVERIFY2(!chain.broken, qPrintable(describeChainBreak(chain.broken.value_or(ChainBreak{}))));
        QCOMPARE(chain.wholeRows, db.scalar(QStringLiteral("select count(*) from 审批记录")).toLongLong());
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

    // Each load chooses a workflow none of whose positions an earlier load
    // decided for: the second finds the requests waiting for its positions
    // as they were before the first, and when no such workflow is left the
    // run says so before it starts.
    void eachLoadWorksInAWorkflowOfItsOwn()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        TestDatabase db(engine);
        const QString second = QStringLiteral("出差");
        addWorkflow(db);
        addWorkflow(db, second, QStringLiteral("乙"));
        addWaitingRequests(db, kWorkflow, 10);
        addWaitingRequests(db, second, 10);
        LoadPlan plan;
        plan.settings = db.settings();
        plan.workstations = 2;
        plan.seconds = 3;

        const LoadOutcome first = runLoad(QStringLiteral(QUORIX_WORKSTATIONS), plan);
        QVERIFY2(first.faults.isEmpty(), qPrintable(first.faults.join(u'\n')));
        QCOMPARE(first.workflow, kWorkflow);
        QCOMPARE(first.waitingBefore, 10);

        const LoadOutcome next = runLoad(QStringLiteral(QUORIX_WORKSTATIONS), plan);
        QVERIFY2(next.faults.isEmpty(), qPrintable(next.faults.join(u'\n')));
        QCOMPARE(next.workflow, second);
        QCOMPARE(next.waitingBefore, 10);
        // Every workstation submits again in the new workflow, so that none
        // depends on winning the few waiting requests to save anything.
        for (const WorkstationReport &report : next.reports)
            QVERIFY2(report.submissionsSaved > 0, qPrintable(report.employeeNumber));

        QVERIFY_THROWS_EXCEPTION(DatabaseError, runLoad(QStringLiteral(QUORIX_WORKSTATIONS), plan));
    }

    // A restart that ends after the workstations stopped: the run says it
    // was too short, instead of blaming every workstation.
    void serverBackAfterTheRunIsSaidOnce()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        TestDatabase db(engine);
        addWorkflow(db);
        addWaitingRequests(db, kWorkflow, 10);
        LoadPlan plan;
        plan.settings = db.settings();
        plan.workstations = 2;
        plan.seconds = 2;
        // The break is when the command says it broke the server.
        plan.restartCommand = QStringLiteral("sleep 3; echo node2 1798200000.25");
        const LoadOutcome outcome = runLoad(QStringLiteral(QUORIX_WORKSTATIONS), plan);
        QCOMPARE(outcome.faults.size(), 1);
        QVERIFY2(outcome.faults[0].startsWith(QStringLiteral("the server was back only after the run's end")),
                 qPrintable(outcome.faults[0]));
        QCOMPARE(outcome.brokenAt, QList<qint64>{1'798'200'000'250});

        plan.restartCommand = QStringLiteral("echo node2");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, runLoad(QStringLiteral(QUORIX_WORKSTATIONS), plan));
    }

    // The figures around a break: the first decision saved on the server
    // that took over and the moment the last workstation saved there, each
    // workstation's saves counted from its own first failure after the
    // break, so that a save the killed server still acknowledged is not one
    // on the next.
    void breakFiguresCountFromEachWorkstationsLoss_data()
    {
        QTest::addColumn<QList<PlantedTimes>>("workstations");
        QTest::addColumn<QList<qint64>>("breaks");
        QTest::addColumn<QList<double>>("firstDecision");
        QTest::addColumn<QList<double>>("allBack");
        QTest::addColumn<QList<int>>("neverBack");

        QTest::newRow("a decision the killed server still acknowledged")
            << QList<PlantedTimes>{{{10'000, 20'005, 24'000}, {}, {20'010}}, {{23'000}, {}, {20'020}}}
            << QList<qint64>{20'000} << QList<double>{3.0} << QList<double>{4.0} << QList<int>{0};
        QTest::newRow("back with a submission, the last workstation counts")
            << QList<PlantedTimes>{{{22'000}, {}, {20'100}}, {{}, {25'500}, {20'200}}} << QList<qint64>{20'000}
            << QList<double>{2.0} << QList<double>{5.5} << QList<int>{0};
        QTest::newRow("reconnected at a save's begin, without a failure")
            << QList<PlantedTimes>{{{21'000}, {}, {}}, {{22'500}, {}, {20'050}}} << QList<qint64>{20'000}
            << QList<double>{1.0} << QList<double>{2.5} << QList<int>{0};
        QTest::newRow("a workstation that never saved again")
            << QList<PlantedTimes>{{{21'000}, {}, {20'010}}, {{10'000}, {}, {20'010}}} << QList<qint64>{20'000}
            << QList<double>{1.0} << QList<double>{-1} << QList<int>{1};
        QTest::newRow("a failure before the break is not its loss")
            << QList<PlantedTimes>{{{15'000, 20'500}, {}, {12'000}}} << QList<qint64>{20'000} << QList<double>{0.5}
            << QList<double>{0.5} << QList<int>{0};
        QTest::newRow("two breaks, each from its own failures")
            << QList<PlantedTimes>{{{26'000, 43'000}, {}, {20'010, 40'010}},
                                   {{21'000, 40'005, 41'500}, {}, {20'020, 40'030}}}
            << QList<qint64>{20'000, 40'000} << QList<double>{1.0, 1.5} << QList<double>{6.0, 3.0}
            << QList<int>{0, 0};
    }
    void breakFiguresCountFromEachWorkstationsLoss()
    {
        QFETCH(QList<PlantedTimes>, workstations);
        QFETCH(QList<qint64>, breaks);
        QFETCH(QList<double>, firstDecision);
        QFETCH(QList<double>, allBack);
        QFETCH(QList<int>, neverBack);
        const QList<BreakFigures> figures = outcomeOf(workstations, breaks).breakFigures();
        QCOMPARE(figures.size(), breaks.size());
        for (qsizetype index = 0; index < figures.size(); ++index) {
            QCOMPARE(figures[index].firstDecisionSeconds, firstDecision[index]);
            QCOMPARE(figures[index].allBackSeconds, allBack[index]);
            QCOMPARE(figures[index].neverBack, neverBack[index]);
        }
    }

    void checkFindsPlantedFault_data()
    {
        QTest::addColumn<QString>("history");
        QTest::addColumn<QString>("plant");
        QTest::addColumn<ReportChange>("reportChange");
        QTest::addColumn<QString>("fault");

        QTest::newRow("a sound road") << QString() << QString() << ReportChange::None << QString();
        QTest::newRow("a decision overwritten")
            << QString() << QStringLiteral("update 事物 set zt2 = '主管确认'") << ReportChange::None
            << QStringLiteral("request 1: stage 2 decided \"主管驳回\" in the trail, zt2 holds \"主管确认\"");
        QTest::newRow("a decision lost")
            << QString() << QStringLiteral("delete from 审批记录 where 环节 = 2") << ReportChange::None
            << QStringLiteral("request 1: at stage 3 with 1 decisions since stage 1");
        QTest::newRow("a stage skipped")
            << QString() << QStringLiteral("update 审批记录 set 环节 = 3 where 操作人 = 'WS02'")
            << ReportChange::None << QStringLiteral("request 1: decision 2 since stage 1 was taken at stage 3");
        QTest::newRow("moved on without a decision")
            << QString() << QStringLiteral("update 事物 set 环节 = 4") << ReportChange::None
            << QStringLiteral("request 1: at stage 4, zt3 is empty");
        QTest::newRow("a change that kept the stage")
            << QString()
            << QStringLiteral("insert into 审批记录 (事物id, 环节, 动作, 内容, 操作人) values (1, 3, '修改', "
                              "'申请', '100001')")
            << ReportChange::None << QStringLiteral("request 1: at stage 3 with 0 decisions since stage 1");
        QTest::newRow("a change saved over a decision it had not read")
            << QString()
            << QStringLiteral("insert into 审批记录 (事物id, 环节, 动作, 内容, 操作人) values (1, 2, '修改', "
                              "'申请', '100001')")
            << ReportChange::None
            << QStringLiteral("request 1: a change recorded as leaving stage 2 after 2 decisions since stage 1");
        QTest::newRow("a request gone") << QString() << QStringLiteral("delete from 事物") << ReportChange::None
                                        << QStringLiteral("request 1: written by the load, but no longer in 事物");
        QTest::newRow("saved more than the trail holds")
            << QString() << QString() << ReportChange::FirstSavedTwo
            << QStringLiteral("WS01 saved 2 × 决定, the trail holds 1");
        QTest::newRow("the trail holds more than was saved")
            << QString() << QString() << ReportChange::FirstSavedNone
            << QStringLiteral("WS01: 1 trail rows more than it saved, 0 saves were cut off");
        QTest::newRow("a save cut off that was stored")
            << QString() << QString() << ReportChange::FirstSavedNoneButCutOff << QString();
        QTest::newRow("a lost race nobody else won")
            << QString() << QString() << ReportChange::SecondLostItsOwnStage
            << QStringLiteral("WS02 was told stage 2 of request 1 was decided by another user, "
                              "but nobody else decided or changed it during the load");
        QTest::newRow("a lost race met only by a change before the load")
            << QStringLiteral("insert into 审批记录 (事物id, 环节, 动作, 内容, 操作人) values (1, 4, '修改', "
                              "'申请', '100001')")
            << QString() << ReportChange::SecondLostAStageNobodyReached
            << QStringLiteral("WS02 was told stage 3 of request 1 was decided by another user, "
                              "but nobody else decided or changed it during the load");
    }

    void checkFindsPlantedFault()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, history);
        QFETCH(QString, plant);
        QFETCH(ReportChange, reportChange);
        QFETCH(QString, fault);
        TestDatabase db(engine);
        // The history is the trail's first row, before the load.
        if (!history.isEmpty())
            db.exec(history);
        const qint64 since = history.isEmpty() ? 0 : 1;
        QList<WorkstationReport> reports = seedRoad(db);
        if (!plant.isEmpty())
            db.exec(plant);
        changeReports(reports, reportChange);

        const QStringList faults = checkLoad(db.connection(), reports, since);

        if (fault.isEmpty())
            QCOMPARE(faults, QStringList());
        else
            QVERIFY2(faults.contains(fault), qPrintable(faults.join(u'\n')));
    }

    void workstationThatDidNotSaveIsAFault_data()
    {
        QTest::addColumn<int>("savedBefore");
        QTest::addColumn<bool>("sawFailure");
        QTest::addColumn<int>("savedAfter");
        QTest::addColumn<bool>("serverBack");
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("saved, no failure") << 3 << false << 0 << true << QStringList();
        QTest::newRow("saved before and after a failure") << 3 << true << 2 << true << QStringList();
        QTest::newRow("saved only before a failure")
            << 3 << true << 0 << true
            << QStringList{QStringLiteral("WS31 saved nothing after the server came back")};
        QTest::newRow("saved only before a failure, server back after the run")
            << 3 << true << 0 << false << QStringList();
        QTest::newRow("saved nothing, with a failure")
            << 0 << true << 0 << true << QStringList{QStringLiteral("WS31 saved nothing in the whole run")};
        QTest::newRow("saved nothing, without a failure")
            << 0 << false << 0 << true << QStringList{QStringLiteral("WS31 saved nothing in the whole run")};
    }
    void workstationThatDidNotSaveIsAFault()
    {
        QFETCH(int, savedBefore);
        QFETCH(bool, sawFailure);
        QFETCH(int, savedAfter);
        QFETCH(bool, serverBack);
        QFETCH(QStringList, faults);
        WorkstationReport report;
        report.employeeNumber = QStringLiteral("WS31");
        report.decisionsSaved = savedBefore + savedAfter;
        report.sawFailure = sawFailure;
        report.savesAfterFailure = savedAfter;
        QCOMPARE(workstationFaults(report, serverBack), faults);
    }
};

QTEST_MAIN(TestWorkstationLoad)
#include "test_workstation_load.moc"
