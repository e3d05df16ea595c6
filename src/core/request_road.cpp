#include "core/request_road.h"

#include <chrono>
#include <functional>

#include <QCryptographicHash>

#include "core/data_module.h"
#include "core/dataset.h"
#include "core/decision_trail.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "core/mail_outbox.h"
#include "core/mail_sender.h"
#include "core/substitutes.h"
#include "core/workflow_rules.h"

namespace {

const QString stageColumn = QStringLiteral("环节");

TrailEvent eventOf(const DataSet &requests, TrailAction action, RequestStage stage, const QString &content)
{
    return {requests.value(QStringLiteral("id")),
            requests.text(QStringLiteral("工作流")),
            requests.text(QStringLiteral("Ygh")),
            stage.number(),
            action,
            content,
            {}};
}

TrailEvent requestEvent(const DataSet &requests, TrailAction action, RequestStage stage)
{
    return eventOf(requests, action, stage, requests.text(QStringLiteral("状态")));
}

// How long a save whose commit was cut off waits for a server to answer
// again: a cluster promotes a standby within seconds.
constexpr std::chrono::seconds cutOffSettleTime{30};

// The commit was cut off: once the connection reaches a server again (a
// cluster's new primary, say), the trail row the transaction wrote tells
// whether it was committed. Returns when it was; throws when it was not or
// when that cannot be told.
void settleCutOffSave(Connection &connection, DecisionTrail &trail)
{
    const QString cutOff = QStringLiteral("保存时与数据库的连接中断，");
    if (!connection.reconnectWithin(cutOffSettleTime))
        throw DatabaseError(
            cutOff + QStringLiteral("暂时无法确认这次是否已保存。请在连接恢复后刷新查看，确认之前不要重复操作。"));
    const std::optional<bool> committed = trail.holdsLastRecorded();
    if (!committed)
        throw DatabaseError(cutOff
                            + QStringLiteral("无法确认这次是否已保存。请刷新后查看，确认之前不要重复操作。"));
    if (!*committed)
        throw DatabaseError(cutOff + QStringLiteral("这次没有保存。请重新操作。"));
}

// Runs a save's transaction; a commit that was cut off counts as done only
// when the database holds it.
void runSave(DecisionTrail &trail, const std::function<void()> &work)
{
    Connection &connection = dataModule().connection();
    try {
        connection.transaction(work);
    } catch (const CommitCutOff &) {
        settleCutOffSave(connection, trail);
    }
}

// Posts the request, then what records it, in one transaction; the mail
// goes out after the commit. The post comes first: it takes the request's
// row, so that a workstation saving the same request at the same moment
// writes its trail row after this one, in the order the saves took effect.
// When the post went through but the transaction then failed, the list is
// read again (when the server answers), so that it does not show what the
// database does not hold, and the saved request is current again: a retried
// save must not reach the row the re-read happens to make current.
void saveInOneTransaction(DataSet &requests, DecisionTrail &trail, const std::function<void()> &records)
{
    const QVariant key = requests.value(QStringLiteral("id"));
    try {
        runSave(trail, [&] {
            requests.post();
            records();
        });
    } catch (...) {
        if (requests.state() == DataSet::State::Browse && dataModule().connection().isConnected()) {
            requests.close();
            requests.open();
            moveToRequest(requests, key);
        }
        throw;
    }
    sendDueMailSoon();
}

// The request, then its trail row and the notices of where it now stands.
// The row is made after the post, which gives a new request its key.
void saveRecorded(DataSet &requests, const std::function<TrailEvent()> &eventAfterPost)
{
    Connection &connection = dataModule().connection();
    DecisionTrail trail(connection);
    MailOutbox outbox(connection);
    saveInOneTransaction(requests, trail, [&] {
        const TrailEvent event = eventAfterPost();
        trail.record(event);
        outbox.queueNoticesFor(event.requestKey);
    });
}

// What the race check of a change or a decision compares: nobody decided a
// stage, and nobody changed the request (its workflow, and so the deciding
// position) or sent it back and decided it again.
const QStringList &raceCheckedFields()
{
    static const QStringList fields =
        QStringList{QStringLiteral("工作流"), QStringLiteral("Ygh"), QStringLiteral("状态"), stageColumn}
        + RequestStage::decisionColumns();
    return fields;
}

} // namespace

void writeAtFirstStage(DataSet &requests, const QString &workflow, const QString &status)
{
    requests.setValue(QStringLiteral("工作流"), workflow);
    requests.setValue(QStringLiteral("状态"), status);
    requests.setValue(stageColumn, RequestStage::first().number());
}

void postSubmission(DataSet &requests)
{
    saveRecorded(requests, [&] { return requestEvent(requests, TrailAction::Submission, RequestStage()); });
}

void postChange(DataSet &requests, RequestStage stageBefore)
{
    saveRecorded(requests, [&] { return requestEvent(requests, TrailAction::Change, stageBefore); });
}

void removeRequest(DataSet &requests)
{
    // A new row not yet stored is only dropped; a change not yet stored is
    // dropped first, so that the trail keeps what the database held.
    if (requests.state() == DataSet::State::Insert) {
        requests.remove();
        return;
    }
    requests.cancel();
    Connection &connection = dataModule().connection();
    DecisionTrail trail(connection);
    const RequestStage stage(requests.number(stageColumn));
    runSave(trail, [&] {
        trail.record(requestEvent(requests, TrailAction::Deletion, stage));
        requests.remove();
    });
}

void writeOnlyAsRead(DataSet &requests)
{
    requests.setUpdateTarget(QStringLiteral("事物"), QStringLiteral("id"));
    requests.setConcurrencyFields(raceCheckedFields());
}

QString requestVersion(const DataSet &requests)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString &field : raceCheckedFields()) {
        // Each value with its length, and NULL apart from an empty text, so
        // that no two different rows read alike.
        const QVariant value = requests.value(field);
        const QByteArray text = value.toString().toUtf8();
        hash.addData(value.isNull() ? QByteArrayLiteral("null;")
                                    : QByteArray::number(text.size()) + ':' + text + ';');
    }
    return QString::fromLatin1(hash.result().toHex().left(32));
}

void decideThroughRequestTable(DataSet &requests) { writeOnlyAsRead(requests); }

bool moveToRequest(DataSet &requests, const QVariant &key)
{
    if (key.isNull() || !requests.isActive())
        return false;
    const int keyColumn = requests.fieldIndex(QStringLiteral("id"));
    for (int row = 0; row < requests.recordCount(); ++row) {
        if (requests.valueAt(row, keyColumn) == key) {
            requests.moveTo(row);
            return true;
        }
    }
    return false;
}

StageStanding stageStanding(const DataSet &requests, RequestStage stage)
{
    if (!stage.isDecidable())
        return {StageTest::NotDecidable, {}, {}};
    const QString position = requests.text(stage.positionColumn());
    const QString requestEmployee = requests.text(QStringLiteral("Ygh"));
    if (position == LoginPosition) {
        if (!mayDecideRequestOf(requestEmployee))
            return {StageTest::OwnRequest, {}, ownRequestNotice};
        return {StageTest::Holds, {}, {}};
    }
    const StandInStanding standIn =
        standInStanding(dataModule().connection(), LoginEmployeeNumber, position, requestEmployee);
    if (standIn.holds)
        return {StageTest::Holds, standIn.actedFor, {}};
    if (!standIn.refusal.isEmpty())
        return {StageTest::SubstitutionRefused, {}, standIn.refusal};
    return {StageTest::OtherPosition, {}, {}};
}

QString stageTestNotice(const StageStanding &standing)
{
    switch (standing.test) {
    case StageTest::Holds: return {};
    case StageTest::NotDecidable: return QStringLiteral("这项申请已审批完毕，不能再审批。");
    case StageTest::OtherPosition: return QStringLiteral("当前环节不由您审批。");
    case StageTest::OwnRequest:
    case StageTest::SubstitutionRefused: return standing.notice;
    }
    return {};
}

StageTest holdsStage(const DataSet &requests, RequestStage stage) { return stageStanding(requests, stage).test; }

bool mayDecideRequestOf(const QString &requestEmployee)
{
    return workflowRules().selfApprovalAllowed || !isOwnRequest(requestEmployee, LoginEmployeeNumber);
}

QString decidingPosition(const DataSet &requests, RequestStage stage)
{
    return requests.text(stage.positionColumn());
}

QString decisionAt(const DataSet &requests, RequestStage stage, const QString &verdict)
{
    return decidingPosition(requests, stage) + verdict;
}

bool needsReason(const QString &decision)
{
    return decisionAction(decision) == TrailAction::Rejection && workflowRules().rejectionNeedsReason;
}

ReasonFault reasonFault(const QString &trimmedReason)
{
    if (trimmedReason.isEmpty())
        return ReasonFault::Blank;
    return trimmedReason.size() > longestReason ? ReasonFault::TooLong : ReasonFault::None;
}

DecisionOutcome postDecision(DataSet &requests, RequestStage stage, const QString &decision, const QString &reason)
{
    // Who the decision is for is known from the request as it was read.
    const QString actedFor = stageStanding(requests, stage).actedFor;
    const TrailAction action = decisionAction(decision);
    const bool ends = action == TrailAction::Rejection && workflowRules().rejectionEnds;
    const RequestStage entered = ends ? RequestStage::finished() : stage.next();
    requests.setValue(stage.decisionColumn(), decision);
    requests.setValue(stageColumn, entered.number());
    if (ends)
        requests.setValue(QStringLiteral("状态"), QStringLiteral("驳回"));
    TrailEvent event = eventOf(requests, action, stage, decision);
    event.reason = reason;
    event.actedFor = actedFor;
    saveRecorded(requests, [&] { return event; });
    return {entered, ends};
}
