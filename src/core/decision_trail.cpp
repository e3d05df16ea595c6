#include "core/decision_trail.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "core/connection.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "core/schema.h"

namespace {

// The indexes the pending list and the trail's readers rely on.
const QStringList &trailIndexes()
{
    static const QStringList names{QStringLiteral("审批记录_事物"), QStringLiteral("事物_工作流_环节"),
                                   QStringLiteral("ygzlb_Ygh")};
    return names;
}

QSqlQuery run(Connection &connection, const QString &sql, const QVariantList &values = {})
{
    connection.ensureOpen();
    QSqlQuery query(connection.database());
    bool done = false;
    if (values.isEmpty()) {
        done = query.exec(sql);
    } else if (query.prepare(sql)) {
        for (const QVariant &value : values)
            query.addBindValue(value);
        done = query.exec();
    }
    if (!done) {
        const QSqlError error = query.lastError();
        connection.checkAfterFailure();
        throw databaseError(error);
    }
    return query;
}

QString bareName(const QString &listed) { return listed.section(QLatin1Char('.'), -1); }

bool indexExists(Connection &connection, const QString &name)
{
    QString sql;
    switch (connection.engine()) {
    case Engine::Sqlite:
        sql = QStringLiteral("select 1 from sqlite_master where type = 'index' and name = ? collate nocase");
        break;
    case Engine::PostgreSql:
        // Unquoted names fold to lower case in the catalogue.
        sql = QStringLiteral("select 1 from pg_indexes where schemaname = current_schema() "
                             "and indexname = lower(?)");
        break;
    case Engine::MsSql:
        sql = QStringLiteral("select 1 from sys.indexes where name = ?");
        break;
    case Engine::Unknown:
        return false;
    }
    return run(connection, sql, {name}).next();
}

// The statement of the engine's schema script that creates the object.
QString creatingStatement(Engine engine, const QString &kind, const QString &name)
{
    const QRegularExpression creates(
        QStringLiteral(R"(^CREATE\s+%1\s+%2\s)").arg(kind, QRegularExpression::escape(name)),
        QRegularExpression::CaseInsensitiveOption);
    const QStringList statements = schemaStatements(engine);
    for (const QString &statement : statements) {
        if (creates.match(statement).hasMatch())
            return statement;
    }
    throw QuorixError(QStringLiteral("建库脚本中没有建立 %1 的语句").arg(name));
}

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
    const QVariant noReason = event.reason.isEmpty() ? QVariant(QMetaType::fromType<QString>())
                                                     : QVariant(event.reason);
    run(m_connection,
        QStringLiteral("insert into 审批记录 (事物id, 工作流, Ygh, 环节, 动作, 内容, 原因, 操作人, 操作人类别) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {event.requestKey, event.workflow, event.employeeNumber, event.stage,
         trailActionText(event.action), event.content, noReason, actor.name, actor.kind});
}

QStringList addDecisionTrail(Connection &connection)
{
    const Engine engine = connection.engine();
    QStringList added;
    QStringList statements;
    if (!hasTrailTable(connection)) {
        statements.append(creatingStatement(engine, QStringLiteral("TABLE"), trailTable));
        added.append(trailTable);
    }
    for (const QString &index : trailIndexes()) {
        if (indexExists(connection, index))
            continue;
        statements.append(creatingStatement(engine, QStringLiteral("INDEX"), index));
        added.append(index);
    }
    connection.transaction([&] {
        for (const QString &statement : statements)
            run(connection, statement);
    });
    return added;
}
