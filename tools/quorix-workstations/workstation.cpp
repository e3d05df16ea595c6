#include "workstation.h"

#include <algorithm>

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include "core/data_module.h"
#include "core/dataset.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "core/request_road.h"

namespace {

// The few requests every workstation turns to half of the time, so that
// decisions on the same stage meet often.
constexpr int hotRequests = 4;
// A workstation keeps at most this many requests of its own open.
constexpr int ownRequestsKept = 4;
// The request list each workstation keeps is read again this often.
constexpr qint64 poolMilliseconds = 2000;
// After a database error the workstation waits before the next step, as a
// user reading the message would.
constexpr unsigned long pauseAfterErrorMs = 200;

const QString requestPrefix = QStringLiteral("WS");
// The load's employee numbers, WS01 to WS99, lie in this range: a range
// the index of 事物 on Ygh answers, in every letter case.
const QString loadNumbersFrom = QStringLiteral("WS");
const QString loadNumbersUntil = QStringLiteral("WT");

bool isLoadNumber(const QString &employeeNumber)
{
    return employeeNumber.startsWith(requestPrefix, Qt::CaseInsensitive);
}

// A stage of a workflow, decided by one position.
struct WorkflowStage {
    QString workflow;
    int stage = 0;
};

struct PoolRequest {
    qint64 id = 0;
    int stage = 0;
    QString position; // of the stage
    bool fromLoad = false;
};

class Workstation {
public:
    Workstation(const LoadWorkflow &workflow, int index, QList<WorkflowStage> waitingStages)
        : m_workflow(workflow), m_waitingStages(std::move(waitingStages)), m_random(quint32(index * 7919 + 1))
    {
        m_report.employeeNumber = workstationNumber(index);
    }

    WorkstationReport run(double seconds);

private:
    void readPool();
    void readLoadRequests();
    void readWaitingRequests();
    void step();
    void decide(const PoolRequest &picked);
    void submit();
    void change();
    void openOwnRequests(DataSet &own);
    const PoolRequest *pick(bool hot);
    void failed();
    void saved(int &count);

    Connection &connection() { return dataModule().connection(); }

    LoadWorkflow m_workflow;
    QList<WorkflowStage> m_waitingStages;
    QRandomGenerator m_random;
    WorkstationReport m_report;
    QList<PoolRequest> m_pool;
    QElapsedTimer m_sincePool;
};

WorkstationReport Workstation::run(double seconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < qint64(seconds * 1000)) {
        try {
            if (!m_sincePool.isValid() || m_sincePool.elapsed() > poolMilliseconds)
                readPool();
            step();
        } catch (const DatabaseError &) {
            // A read failed: the connection reconnects at the next step.
            failed();
        }
    }
    return m_report;
}

// The requests a workstation picks from: the load's own requests in its
// workflow, and the organisation's requests waiting at one stage (of any
// workflow) that the workstation's position decides, a stage taken at random
// at each read. A large organisation holds thousands of them for every
// position, so that they last a run.
void Workstation::readPool()
{
    m_pool.clear();
    readLoadRequests();
    readWaitingRequests();
    m_sincePool.start();
}

void Workstation::readLoadRequests()
{
    DataSet list(connection());
    list.setSql({QStringLiteral("select id, 环节, %1 from viw事物 where 工作流 = :workflow "
                                "and Ygh >= :from and Ygh < :until order by id")
                     .arg(RequestStage::positionColumns().join(QStringLiteral(", ")))});
    list.bind(QStringLiteral("workflow"), m_workflow.name);
    list.bind(QStringLiteral("from"), loadNumbersFrom);
    list.bind(QStringLiteral("until"), loadNumbersUntil);
    list.open();
    for (int row = 0; row < list.recordCount(); ++row) {
        list.moveTo(row);
        const RequestStage stage(list.number(QStringLiteral("环节")));
        if (stage.isDecidable())
            m_pool.append({qint64(list.number(QStringLiteral("id"))), stage.number(),
                           list.text(stage.positionColumn()), true});
    }
}

void Workstation::readWaitingRequests()
{
    QList<WorkflowStage> stages = m_waitingStages;
    while (!stages.isEmpty()) {
        const WorkflowStage picked = stages.takeAt(qsizetype(m_random.bounded(quint32(stages.size()))));
        DataSet list(connection());
        list.setSql({QStringLiteral("select id, Ygh from 事物 where 工作流 = :workflow and 环节 = :stage")});
        list.bind(QStringLiteral("workflow"), picked.workflow);
        list.bind(QStringLiteral("stage"), picked.stage);
        list.open();
        bool found = false;
        for (int row = 0; row < list.recordCount(); ++row) {
            list.moveTo(row);
            if (isLoadNumber(list.text(QStringLiteral("Ygh"))))
                continue;
            m_pool.append({qint64(list.number(QStringLiteral("id"))), picked.stage, LoginPosition, false});
            found = true;
        }
        if (found)
            return;
    }
}

void Workstation::failed()
{
    // Only the first failure after a save: when this loss of the server showed.
    const bool firstSinceSave =
        m_report.failedAt.isEmpty()
        || (!m_report.savedAt.isEmpty() && m_report.savedAt.last() >= m_report.failedAt.last());
    if (firstSinceSave)
        m_report.failedAt.append(QDateTime::currentMSecsSinceEpoch());
    m_report.sawFailure = true;
    QThread::msleep(pauseAfterErrorMs);
}

void Workstation::saved(int &count)
{
    ++count;
    m_report.savedAt.append(QDateTime::currentMSecsSinceEpoch());
    if (m_report.sawFailure)
        ++m_report.savesAfterFailure;
}

// Half the decisions go to the load's own few requests, the others to any
// request waiting for the user's position; both only where the list showed
// the user's stage.
const PoolRequest *Workstation::pick(bool hot)
{
    QList<const PoolRequest *> mine;
    for (const PoolRequest &request : m_pool) {
        if (request.position == LoginPosition && request.fromLoad == hot)
            mine.append(&request);
    }
    if (hot && mine.size() > hotRequests)
        mine.resize(hotRequests);
    if (mine.isEmpty())
        return nullptr;
    return mine[int(m_random.bounded(quint32(mine.size())))];
}

void Workstation::step()
{
    const quint32 roll = m_random.bounded(100u);
    if (roll < 10) {
        submit();
    } else if (roll < 20) {
        change();
    } else {
        const PoolRequest *picked = pick(roll < 60);
        if (picked)
            decide(*picked);
        else
            ++m_report.readsOnly;
    }
}

// The processing screen's steps on one request: the re-read, the stage test,
// 确认操作 and 保存.
void Workstation::decide(const PoolRequest &picked)
{
    DataSet request(connection());
    request.setSql({QStringLiteral("select * from viw事物 where id = :id")});
    request.bind(QStringLiteral("id"), picked.id);
    decideThroughRequestTable(request);
    request.open();
    const RequestStage stage(request.isEmpty() ? 0 : request.number(QStringLiteral("环节")));
    if (holdsStage(request, stage) != StageTest::Holds) {
        ++m_report.readsOnly;
        return;
    }
    request.edit();
    const bool rejects = m_random.bounded(10u) == 0;
    const QString decision = LoginPosition + (rejects ? QStringLiteral("驳回") : QStringLiteral("确认"));
    QElapsedTimer save;
    save.start();
    try {
        postDecision(request, stage, decision, QString());
        m_report.saveMilliseconds.append(double(save.nsecsElapsed()) / 1e6);
        saved(m_report.decisionsSaved);
        m_report.toldDecisions.append({picked.id, stage.number(), decision, m_report.savedAt.last()});
    } catch (const RowChangedElsewhere &) {
        m_report.lostRaces.append({picked.id, stage.number()});
    } catch (const DatabaseError &) {
        ++m_report.savesCutOff;
        failed();
    }
}

// The submission screen of an employee: his own requests only, a change
// saved only while the request is still as it was read. Only those in the
// run's workflow count: requests left by an earlier run wait at stages
// nobody of this run decides, and would take the place of its submissions.
void Workstation::openOwnRequests(DataSet &own)
{
    own.setSql({QStringLiteral("select * from 事物 where Ygh = :ygh and 工作流 = :workflow")});
    own.bind(QStringLiteral("ygh"), LoginEmployeeNumber);
    own.bind(QStringLiteral("workflow"), m_workflow.name);
    writeOnlyAsRead(own);
    own.open();
}

void Workstation::submit()
{
    DataSet own(connection());
    openOwnRequests(own);
    if (own.recordCount() >= ownRequestsKept) {
        change();
        return;
    }
    own.append();
    writeAtFirstStage(own, m_workflow.name, QStringLiteral("申请"));
    own.setValue(QStringLiteral("Ygh"), LoginEmployeeNumber);
    try {
        postSubmission(own);
        saved(m_report.submissionsSaved);
    } catch (const DatabaseError &) {
        ++m_report.savesCutOff;
        failed();
    }
}

// 修改 + 保存 of an own request past stage 1: it starts again at stage 1.
void Workstation::change()
{
    DataSet own(connection());
    openOwnRequests(own);
    QList<int> movedOn;
    for (int row = 0; row < own.recordCount(); ++row) {
        own.moveTo(row);
        if (own.number(QStringLiteral("环节")) >= 2)
            movedOn.append(row);
    }
    if (movedOn.isEmpty()) {
        ++m_report.readsOnly;
        return;
    }
    own.moveTo(movedOn[int(m_random.bounded(quint32(movedOn.size())))]);
    own.edit();
    const qint64 id = qint64(own.number(QStringLiteral("id")));
    const RequestStage stageBefore(own.number(QStringLiteral("环节")));
    writeAtFirstStage(own, m_workflow.name, QStringLiteral("申请"));
    try {
        postChange(own, stageBefore);
        saved(m_report.changesSaved);
    } catch (const RowChangedElsewhere &) {
        // Another workstation decided the request after the list was read.
        m_report.lostRaces.append({id, stageBefore.number()});
    } catch (const DatabaseError &) {
        ++m_report.savesCutOff;
        failed();
    }
}

} // namespace

QString workstationNumber(int index)
{
    return requestPrefix + QStringLiteral("%1").arg(index + 1, 2, 10, QChar(u'0'));
}

QJsonObject WorkstationReport::toJson() const
{
    QJsonArray lost;
    for (const LostRace &race : lostRaces)
        lost.append(QJsonArray{race.request, race.stage});
    QJsonArray times;
    for (double ms : saveMilliseconds)
        times.append(ms);
    QJsonArray told;
    for (const ToldDecision &decision : toldDecisions)
        told.append(QJsonArray{decision.request, decision.stage, decision.decision, decision.at});
    QJsonArray savedTimes;
    for (qint64 at : savedAt)
        savedTimes.append(at);
    QJsonArray failedTimes;
    for (qint64 at : failedAt)
        failedTimes.append(at);
    return {{QStringLiteral("employeeNumber"), employeeNumber},
            {QStringLiteral("decisionsSaved"), decisionsSaved},
            {QStringLiteral("submissionsSaved"), submissionsSaved},
            {QStringLiteral("changesSaved"), changesSaved},
            {QStringLiteral("savesCutOff"), savesCutOff},
            {QStringLiteral("readsOnly"), readsOnly},
            {QStringLiteral("sawFailure"), sawFailure},
            {QStringLiteral("savesAfterFailure"), savesAfterFailure},
            {QStringLiteral("lostRaces"), lost},
            {QStringLiteral("saveMilliseconds"), times},
            {QStringLiteral("toldDecisions"), told},
            {QStringLiteral("savedAt"), savedTimes},
            {QStringLiteral("failedAt"), failedTimes}};
}

WorkstationReport WorkstationReport::fromJson(const QJsonObject &json)
{
    WorkstationReport report;
    report.employeeNumber = json.value(QStringLiteral("employeeNumber")).toString();
    report.decisionsSaved = json.value(QStringLiteral("decisionsSaved")).toInt();
    report.submissionsSaved = json.value(QStringLiteral("submissionsSaved")).toInt();
    report.changesSaved = json.value(QStringLiteral("changesSaved")).toInt();
    report.savesCutOff = json.value(QStringLiteral("savesCutOff")).toInt();
    report.readsOnly = json.value(QStringLiteral("readsOnly")).toInt();
    report.sawFailure = json.value(QStringLiteral("sawFailure")).toBool();
    report.savesAfterFailure = json.value(QStringLiteral("savesAfterFailure")).toInt();
    for (const QJsonValue &race : json.value(QStringLiteral("lostRaces")).toArray()) {
        const QJsonArray pair = race.toArray();
        report.lostRaces.append({qint64(pair.at(0).toDouble()), pair.at(1).toInt()});
    }
    for (const QJsonValue &ms : json.value(QStringLiteral("saveMilliseconds")).toArray())
        report.saveMilliseconds.append(ms.toDouble());
    for (const QJsonValue &value : json.value(QStringLiteral("toldDecisions")).toArray()) {
        const QJsonArray decision = value.toArray();
        report.toldDecisions.append({qint64(decision.at(0).toDouble()), decision.at(1).toInt(),
                                     decision.at(2).toString(), qint64(decision.at(3).toDouble())});
    }
    for (const QJsonValue &at : json.value(QStringLiteral("savedAt")).toArray())
        report.savedAt.append(qint64(at.toDouble()));
    for (const QJsonValue &at : json.value(QStringLiteral("failedAt")).toArray())
        report.failedAt.append(qint64(at.toDouble()));
    return report;
}

namespace {

// The definitions of every workflow: its name and t1..t5, in key order.
QList<LoadWorkflow> workflowDefinitions(Connection &connection)
{
    connection.ensureOpen();
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("select 名称, %1 from 工作流设置 order by id")
                        .arg(RequestStage::positionColumns().join(QStringLiteral(", ")))))
        throw databaseError(query.lastError());
    QList<LoadWorkflow> workflows;
    while (query.next()) {
        LoadWorkflow workflow{query.value(0).toString(), {}};
        for (int stage = 1; stage <= RequestStage::lastDecidableNumber; ++stage)
            workflow.positions.append(query.value(stage).toString());
        workflows.append(workflow);
    }
    return workflows;
}

bool hasEveryPosition(const LoadWorkflow &workflow)
{
    return std::none_of(workflow.positions.cbegin(), workflow.positions.cend(),
                        [](const QString &position) { return position.isEmpty(); });
}

// The workflows that hold requests of an earlier load.
QStringList workflowsOfEarlierLoads(Connection &connection)
{
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    if (!query.prepare(QStringLiteral("select distinct 工作流 from 事物 where Ygh >= :from and Ygh < :until")))
        throw databaseError(query.lastError());
    query.bindValue(QStringLiteral(":from"), loadNumbersFrom);
    query.bindValue(QStringLiteral(":until"), loadNumbersUntil);
    if (!query.exec())
        throw databaseError(query.lastError());
    QStringList names;
    while (query.next())
        names.append(query.value(0).toString());
    return names;
}

// The stages of every workflow that `position` decides.
QList<WorkflowStage> stagesDecidedBy(Connection &connection, const QString &position)
{
    QList<WorkflowStage> stages;
    for (const LoadWorkflow &workflow : workflowDefinitions(connection)) {
        for (int stage = 1; stage <= int(workflow.positions.size()); ++stage) {
            if (workflow.positions[stage - 1] == position)
                stages.append({workflow.name, stage});
        }
    }
    return stages;
}

} // namespace

LoadWorkflow chooseLoadWorkflow(Connection &connection)
{
    const QList<LoadWorkflow> workflows = workflowDefinitions(connection);
    QSet<QString> used;
    for (const QString &name : workflowsOfEarlierLoads(connection)) {
        for (const LoadWorkflow &workflow : workflows) {
            if (workflow.name == name)
                used.unite(QSet<QString>(workflow.positions.cbegin(), workflow.positions.cend()));
        }
    }
    for (const LoadWorkflow &workflow : workflows) {
        const bool fresh = std::none_of(workflow.positions.cbegin(), workflow.positions.cend(),
                                        [&](const QString &position) { return used.contains(position); });
        if (hasEveryPosition(workflow) && fresh)
            return workflow;
    }
    throw DatabaseError(
        QStringLiteral("没有五个环节都有岗位、且岗位都未被先前的负载用过的工作流：请重新生成数据。"));
}

LoadWorkflow loadWorkflowNamed(Connection &connection, const QString &name)
{
    for (const LoadWorkflow &workflow : workflowDefinitions(connection)) {
        if (workflow.name == name && hasEveryPosition(workflow))
            return workflow;
    }
    throw DatabaseError(QStringLiteral("没有五个环节都有岗位的工作流“%1”。").arg(name));
}

WorkstationReport runWorkstation(const ConnectionSettings &settings, const QString &workflowName, int index,
                                 double seconds)
{
    DataModule module;
    module.connection().setSettings(settings);
    module.connection().open();
    const LoadWorkflow workflow = loadWorkflowNamed(module.connection(), workflowName);

    LoginKind = QStringLiteral("0");
    LoginEmployeeNumber = workstationNumber(index);
    LoginName = LoginEmployeeNumber;
    // Two by two on each position, so that decisions of one stage meet.
    LoginPosition = workflow.positions[index / 2 % workflow.positions.size()];

    Workstation workstation(workflow, index, stagesDecidedBy(module.connection(), LoginPosition));
    return workstation.run(seconds);
}
