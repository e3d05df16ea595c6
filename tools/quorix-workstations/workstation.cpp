#include "workstation.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include "core/data_module.h"
#include "core/dataset.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "core/recording_toolkit.h"
#include "core/request_road.h"
#include "core/toolkit.h"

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

struct PoolRequest {
    qint64 id = 0;
    int stage = 0;
    QString position; // of the stage
    bool fromLoad = false;
};

class Workstation {
public:
    Workstation(const LoadWorkflow &workflow, int index)
        : m_workflow(workflow), m_random(quint32(index * 7919 + 1))
    {
        m_report.employeeNumber = workstationNumber(index);
    }

    WorkstationReport run(double seconds);

private:
    void readPool();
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

void Workstation::readPool()
{
    DataSet list(connection());
    list.setSql({QStringLiteral("select id, 环节, Ygh, %1 from viw事物 where 工作流 = :workflow order by id")
                     .arg(RequestStage::positionColumns().join(QStringLiteral(", ")))});
    list.bind(QStringLiteral("workflow"), m_workflow.name);
    list.open();
    m_pool.clear();
    for (int row = 0; row < list.recordCount(); ++row) {
        list.moveTo(row);
        const RequestStage stage(list.number(QStringLiteral("环节")));
        if (!stage.isDecidable())
            continue;
        m_pool.append({qint64(list.number(QStringLiteral("id"))), stage.number(),
                       list.text(stage.positionColumn()),
                       list.text(QStringLiteral("Ygh")).startsWith(requestPrefix)});
    }
    m_sincePool.start();
}

void Workstation::failed()
{
    m_report.sawFailure = true;
    QThread::msleep(pauseAfterErrorMs);
}

void Workstation::saved(int &count)
{
    ++count;
    if (m_report.sawFailure)
        ++m_report.savesAfterFailure;
}

// Half the decisions go to the load's own few requests, the others to any
// request of the workflow; both only where the list showed the user's stage.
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
    } catch (const RowChangedElsewhere &) {
        m_report.lostRaces.append({picked.id, stage.number()});
    } catch (const DatabaseError &) {
        ++m_report.savesCutOff;
        failed();
    }
}

// The submission screen of an employee: his own requests only.
void Workstation::openOwnRequests(DataSet &own)
{
    own.setSql({QStringLiteral("select * from 事物 where Ygh = :ygh")});
    own.bind(QStringLiteral("ygh"), LoginEmployeeNumber);
    own.setUpdateTarget(QStringLiteral("事物"));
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
    const RequestStage stageBefore(own.number(QStringLiteral("环节")));
    writeAtFirstStage(own, m_workflow.name, QStringLiteral("申请"));
    try {
        postChange(own, stageBefore);
        saved(m_report.changesSaved);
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
    return {{QStringLiteral("employeeNumber"), employeeNumber},
            {QStringLiteral("decisionsSaved"), decisionsSaved},
            {QStringLiteral("submissionsSaved"), submissionsSaved},
            {QStringLiteral("changesSaved"), changesSaved},
            {QStringLiteral("savesCutOff"), savesCutOff},
            {QStringLiteral("readsOnly"), readsOnly},
            {QStringLiteral("sawFailure"), sawFailure},
            {QStringLiteral("savesAfterFailure"), savesAfterFailure},
            {QStringLiteral("lostRaces"), lost},
            {QStringLiteral("saveMilliseconds"), times}};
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
    return report;
}

LoadWorkflow findLoadWorkflow(Connection &connection)
{
    connection.ensureOpen();
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("select 名称, %1 from 工作流设置 order by id")
                        .arg(RequestStage::positionColumns().join(QStringLiteral(", ")))))
        throw databaseError(query.lastError());
    while (query.next()) {
        LoadWorkflow workflow{query.value(0).toString(), {}};
        for (const RequestStage stage : RequestStage::decidable()) {
            if (!query.value(stage.number()).toString().isEmpty())
                workflow.positions.append(query.value(stage.number()).toString());
        }
        if (workflow.positions.size() == RequestStage::lastDecidableNumber)
            return workflow;
    }
    throw DatabaseError(QStringLiteral("没有五个环节都有岗位的工作流。"));
}

WorkstationReport runWorkstation(const ConnectionSettings &settings, int index, double seconds)
{
    RecordingToolkit boxes;
    setToolkit(&boxes);
    DataModule module;
    module.connection().setSettings(settings);
    module.connection().open();
    const LoadWorkflow workflow = findLoadWorkflow(module.connection());

    LoginKind = QStringLiteral("0");
    LoginEmployeeNumber = workstationNumber(index);
    LoginName = LoginEmployeeNumber;
    // Two by two on each position, so that decisions of one stage meet.
    LoginPosition = workflow.positions[index / 2 % workflow.positions.size()];

    Workstation workstation(workflow, index);
    const WorkstationReport report = workstation.run(seconds);
    setToolkit(nullptr);
    return report;
}
