#include "workflow/request_trail.h"

#include <cmath>
#include <functional>

#include <QLocale>

#include "core/data_module.h"
#include "core/dataset.h"
#include "core/decision_trail.h"
#include "core/login_context.h"
#include "core/mail_outbox.h"
#include "core/mail_sender.h"
#include "core/toolkit.h"
#include "core/workflow_rules.h"

namespace {

// The longest reason the trail keeps.
constexpr int longestReason = 500;

TrailEvent eventOf(const DataSet &requests, TrailAction action, int stage, const QString &content)
{
    return {requests.value(QStringLiteral("id")),
            requests.text(QStringLiteral("工作流")),
            requests.text(QStringLiteral("Ygh")),
            stage,
            action,
            content,
            {}};
}

TrailEvent requestEvent(const DataSet &requests, TrailAction action, int stage)
{
    return eventOf(requests, action, stage, requests.text(QStringLiteral("状态")));
}

// Posts the request, then what records it, in one transaction; the mail
// goes out after the commit. The post comes first: it takes the request's
// row, so that a workstation saving the same request at the same moment
// writes its trail row after this one, in the order the saves took effect.
// When the post went through but the transaction then failed, the list is
// read again, so that it does not show what the database does not hold.
void saveInOneTransaction(DataSet &requests, const std::function<void()> &records)
{
    try {
        dataModule().connection().transaction([&] {
            requests.post();
            records();
        });
    } catch (...) {
        if (requests.state() == DataSet::State::Browse) {
            requests.close();
            requests.open();
        }
        throw;
    }
    sendDueMailSoon();
}

// The shortest decimal writing: whole stages read "1" to "5".
QString stageText(double stage) { return QString::number(stage, 'g', QLocale::FloatingPointShortest); }

} // namespace

void decideThroughRequestTable(DataSet &requests)
{
    // Nobody decided the stage, and nobody changed the request (its workflow,
    // and so the deciding position) or sent it back and decided it again.
    requests.setUpdateTarget(QStringLiteral("事物"), QStringLiteral("id"));
    requests.setConcurrencyFields({QStringLiteral("工作流"), QStringLiteral("Ygh"), QStringLiteral("状态"),
                                   QStringLiteral("环节"), QStringLiteral("zt1"), QStringLiteral("zt2"),
                                   QStringLiteral("zt3"), QStringLiteral("zt4"), QStringLiteral("zt5")});
}

bool isDecidableStage(double stage) { return stage >= 1 && stage <= 5 && stage == std::floor(stage); }

bool holdsStage(const DataSet &requests, double stage)
{
    if (!isDecidableStage(stage))
        return false;
    // Exact comparison: a trailing blank or another letter case is another position.
    return requests.text(u't' + stageText(stage)) == LoginPosition
           && mayDecideRequestOf(requests.text(QStringLiteral("Ygh")));
}

void writeAtFirstStage(DataSet &requests, const QString &workflow, const QString &status)
{
    requests.setValue(QStringLiteral("工作流"), workflow);
    requests.setValue(QStringLiteral("状态"), status);
    requests.setValue(QStringLiteral("环节"), 1);
}

void postSubmission(DataSet &requests)
{
    Connection &connection = dataModule().connection();
    DecisionTrail trail(connection);
    MailOutbox outbox(connection);
    saveInOneTransaction(requests, [&] {
        trail.record(requestEvent(requests, TrailAction::Submission, 0));
        outbox.queueNoticesFor(requests.value(QStringLiteral("id")));
    });
}

void postChange(DataSet &requests, int stageBefore)
{
    Connection &connection = dataModule().connection();
    DecisionTrail trail(connection);
    MailOutbox outbox(connection);
    saveInOneTransaction(requests, [&] {
        trail.record(requestEvent(requests, TrailAction::Change, stageBefore));
        outbox.queueNoticesFor(requests.value(QStringLiteral("id")));
    });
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
    const int stage = int(requests.number(QStringLiteral("环节")));
    connection.transaction([&] {
        trail.record(requestEvent(requests, TrailAction::Deletion, stage));
        requests.remove();
    });
}

void postDecision(DataSet &requests, int stage, const QString &decision, const QString &reason)
{
    const TrailAction action = decisionAction(decision);
    requests.setValue(QStringLiteral("zt%1").arg(stage), decision);
    if (action == TrailAction::Rejection && workflowRules().rejectionEnds) {
        requests.setValue(QStringLiteral("环节"), 6);
        requests.setValue(QStringLiteral("状态"), QStringLiteral("驳回"));
    } else {
        requests.setValue(QStringLiteral("环节"), stage + 1);
    }
    Connection &connection = dataModule().connection();
    DecisionTrail trail(connection);
    MailOutbox outbox(connection);
    TrailEvent event = eventOf(requests, action, stage, decision);
    event.reason = reason;
    saveInOneTransaction(requests, [&] {
        trail.record(event);
        outbox.queueNoticesFor(event.requestKey);
    });
}

bool mayDecideRequestOf(const QString &requestEmployee)
{
    if (workflowRules().selfApprovalAllowed || !isOwnRequest(requestEmployee, LoginEmployeeNumber))
        return true;
    toolkit().notice(QStringLiteral("不能审批自己的申请。"), QStringLiteral("系统提示"), BoxIcon::Warning);
    return false;
}

std::optional<QString> reasonFor(const QString &decision)
{
    if (decisionAction(decision) != TrailAction::Rejection || !workflowRules().rejectionNeedsReason)
        return QString();
    QString prompt = QStringLiteral("请输入驳回的原因：");
    for (;;) {
        const std::optional<QString> reason = toolkit().askText(prompt, QStringLiteral("驳回原因"));
        if (!reason)
            return std::nullopt;
        const QString given = reason->trimmed();
        if (!given.isEmpty() && given.size() <= longestReason)
            return given;
        prompt = given.isEmpty() ? QStringLiteral("驳回的原因不能为空，请输入驳回的原因：")
                                 : QStringLiteral("驳回的原因最多%1个字，请缩短后重新输入：").arg(longestReason);
    }
}
