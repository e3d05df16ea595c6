#include "core/decision_trail.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "core/bound_statement.h"
#include "core/connection.h"
#include "core/dataset.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "core/schema.h"

namespace {

QString loggedInName()
{
    // The administrator's account was found by the trimmed name; an
    // employee's by his number, which the login kept as stored.
    return LoginKind == u"0" ? LoginEmployeeNumber : LoginName.trimmed();
}

} // namespace

QString trailActionText(TrailAction action)
{
    switch (action) {
    case TrailAction::Submission: return QStringLiteral("提交");
    case TrailAction::Change: return QStringLiteral("修改");
    case TrailAction::Deletion: return QStringLiteral("删除");
    case TrailAction::Confirmation: return QStringLiteral("确认");
    case TrailAction::Rejection: return QStringLiteral("驳回");
    }
    return {};
}

TrailAction decisionAction(const QString &decision)
{
    return decision.endsWith(QStringLiteral("驳回")) ? TrailAction::Rejection : TrailAction::Confirmation;
}

TrailActor loggedInActor() { return {loggedInName(), LoginThroughWeb ? webActorKind(LoginKind) : LoginKind}; }

QString webActorKind(const QString &loginKind) { return QStringLiteral("网页") + loginKind; }

bool isEmployeeActorKind(const QString &actorKind)
{
    return actorKind == u"0" || actorKind == webActorKind(QStringLiteral("0"));
}

bool hasTrailTable(Connection &connection) { return hasTable(connection, trailTable); }

DecisionTrail::DecisionTrail(Connection &connection) : m_connection(connection) {}

bool DecisionTrail::isAvailable()
{
    if (!m_available)
        m_available = hasTrailTable(m_connection);
    return *m_available;
}

void DecisionTrail::record(const TrailEvent &event, const TrailActor &actor)
{
    if (!m_connection.inTransaction())
        throw QuorixError(QStringLiteral("审批记录只能与它记录的修改在同一事务中写入"));
    if (!isAvailable())
        return;
    const auto textOrNull = [](const QString &text) {
        return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
    };
    if (!m_keepsActedFor)
        m_keepsActedFor = hasColumn(m_connection, trailTable, QStringLiteral("被代理人"));
    QVariantMap values{{QStringLiteral("key"), event.requestKey},
                       {QStringLiteral("workflow"), event.workflow},
                       {QStringLiteral("ygh"), event.employeeNumber},
                       {QStringLiteral("stage"), event.stage},
                       {QStringLiteral("action"), trailActionText(event.action)},
                       {QStringLiteral("content"), event.content},
                       {QStringLiteral("reason"), textOrNull(event.reason)},
                       {QStringLiteral("actor"), actor.name},
                       {QStringLiteral("kind"), actor.kind}};
    QString columns = QStringLiteral("事物id, 工作流, Ygh, 环节, 动作, 内容, 原因, 操作人, 操作人类别");
    QString parameters =
        QStringLiteral(":key, :workflow, :ygh, :stage, :action, :content, :reason, :actor, :kind");
    if (*m_keepsActedFor) {
        columns += QStringLiteral(", 被代理人");
        parameters += QStringLiteral(", :actedFor");
        values.insert(QStringLiteral("actedFor"), textOrNull(event.actedFor));
    }
    execBound(m_connection, QStringLiteral("insert into 审批记录 (%1) values (%2)").arg(columns, parameters),
              values);
}
