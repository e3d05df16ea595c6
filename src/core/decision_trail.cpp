/*
 * Writes one row for each recorded event into the trail table, inside the transaction of the
 * change itself, and can tell later whether that row survived. record() finds out once per object
 * which tables and which optional column the database has, builds the column values and hands them
 * to the chained or the unchained append. The row number that comes back is kept with the event,
 * and holdsLastRecorded() searches for it after a commit whose outcome is unknown. The free
 * functions turn login kinds and decision texts into the words stored.
 */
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
#include "core/trail_chain.h"

namespace {

QString loggedInName()
{
    // The administrator's account was found by the trimmed name; an
    // employee's by his number, which the login kept as stored.
    return LoginKind == u"0" ? LoginEmployeeNumber : LoginName.trimmed();
}

// An empty text is stored as null by some drivers: compared with coalesce(…, '').
QString notNull(const QString &text) { return text.isNull() ? QStringLiteral("") : text; }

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
    // Reached just by a value outside the enumeration. Without a default label a compiler can warn
    // when a new action has no word here.
    return {};
}

TrailAction decisionAction(const QString &decision)
{
    // The end of the text decides: "部门驳回" rejects, while "驳回后确认" and an empty text confirm.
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
    // Both answers are set together, so m_chained may be dereferenced once this has run. A table
    // created afterwards goes unnoticed by this object.
    if (!m_available) {
        const QList<bool> found = hasTables(m_connection, {trailTable, chainHeadTable});
        m_available = found.at(0);
        m_chained = found.at(1);
    }
    return *m_available;
}

void DecisionTrail::record(const TrailEvent &event, const TrailActor &actor)
{
    // Checked before the tables are looked up, so a caller without a transaction fails on a
    // database without the trail too.
    if (!m_connection.inTransaction())
        throw QuorixError(QStringLiteral("审批记录只能与它记录的修改在同一事务中写入"));
    // Cleared before the early return and the write, so that holdsLastRecorded() cannot answer for
    // an earlier event when this one leaves no row.
    m_lastRecorded.reset();
    if (!isAvailable())
        return;
    const auto textOrNull = [](const QString &text) {
        return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
    };
    if (!m_keepsActedFor)
        m_keepsActedFor = hasColumn(m_connection, trailTable, QStringLiteral("被代理人"));
    QVariantMap values{{QStringLiteral("事物id"), event.requestKey},
                       {QStringLiteral("工作流"), event.workflow},
                       {QStringLiteral("Ygh"), event.employeeNumber},
                       {QStringLiteral("环节"), event.stage},
                       {QStringLiteral("动作"), trailActionText(event.action)},
                       {QStringLiteral("内容"), event.content},
                       {QStringLiteral("原因"), textOrNull(event.reason)},
                       {QStringLiteral("操作人"), actor.name},
                       {QStringLiteral("操作人类别"), actor.kind}};
    // An insert naming a column the table lacks would fail and take the caller's change with it.
    if (*m_keepsActedFor)
        values.insert(QStringLiteral("被代理人"), textOrNull(event.actedFor));
    // The row's number, for a look after a cut-off commit; SQL Server's
    // driver does not tell it.
    const QVariant id = *m_chained ? appendChained(m_connection, decisionChain(), values)
                                   : appendUnchained(m_connection, decisionChain(), values);
    if (id.isValid())
        m_lastRecorded = RecordedEvent{id, event, actor};
}

std::optional<bool> DecisionTrail::holdsLastRecorded()
{
    if (!m_lastRecorded)
        return std::nullopt;
    // The row's number alone could have been handed out again by a server
    // that took over without it; what it records must match as well.
    const RecordedEvent &recorded = *m_lastRecorded;
    // In SQL null = null is not true, so both sides turn null into '': a content stored as null
    // still matches a null or empty one in the event. Finding the row means the transaction was
    // committed.
    return execBound(m_connection,
                     QStringLiteral("select id from 审批记录 where id = :id and 事物id = :key and 环节 = :stage "
                                    "and 动作 = :action and coalesce(内容, '') = :content "
                                    "and coalesce(操作人, '') = :actor"),
                     {{QStringLiteral("id"), recorded.id},
                      {QStringLiteral("key"), recorded.event.requestKey},
                      {QStringLiteral("stage"), recorded.event.stage},
                      {QStringLiteral("action"), trailActionText(recorded.event.action)},
                      {QStringLiteral("content"), notNull(recorded.event.content)},
                      {QStringLiteral("actor"), notNull(recorded.actor.name)}})
        .next();
}
