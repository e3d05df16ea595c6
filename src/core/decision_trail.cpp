#include "core/decision_trail.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "core/connection.h"
#include "core/dataset.h"
#include "core/errors.h"
#include "core/login_context.h"

namespace {

void run(Connection &connection, const QString &sql, const QVariantList &values)
{
    connection.ensureOpen();
    for (const QVariant &value : values)
        requireStorable(connection.engine(), value);
    QSqlQuery query(connection.database());
    bool done = query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    done = done && query.exec();
    if (!done) {
        const QSqlError error = query.lastError();
        connection.checkAfterFailure();
        throw databaseError(error);
    }
}

QString bareName(const QString &listed) { return listed.section(QLatin1Char('.'), -1); }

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

TrailActor loggedInActor() { return {loggedInName(), LoginKind}; }

bool hasTrailTable(Connection &connection)
{
    connection.ensureOpen();
    const QStringList tables = connection.database().tables(QSql::Tables);
    for (const QString &table : tables) {
        if (bareName(table).compare(trailTable, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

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
    const QVariant noReason =
        event.reason.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(event.reason);
    run(m_connection,
        QStringLiteral("insert into 审批记录 (事物id, 工作流, Ygh, 环节, 动作, 内容, 原因, 操作人, 操作人类别) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {event.requestKey, event.workflow, event.employeeNumber, event.stage, trailActionText(event.action),
         event.content, noReason, actor.name, actor.kind});
}
