#include "core/password_column.h"

#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include "core/connection.h"
#include "core/errors.h"

namespace {

// The size the pswd column declares, as the result of a statement reports
// it; -1 where the driver reports none (an unbounded text). A statement
// rather than the driver's catalog look-up, so that a lost link fails here
// as every other statement does.
int declaredSize(Connection &connection, const QString &table)
{
    connection.ensureOpen();
    QSqlQuery probe(connection.database());
    // The table is one of the two fixed names, never input.
    if (!probe.exec(QStringLiteral("select pswd from %1 where 1 = 0").arg(table))) {
        const QSqlError error = probe.lastError();
        connection.checkAfterFailure();
        throw databaseError(error);
    }
    return probe.record().field(QStringLiteral("pswd")).length();
}

} // namespace

bool passwordColumnHolds(Connection &connection, const QString &table, const QString &value)
{
    if (connection.engine() == Engine::Sqlite)
        return true;
    const int declared = declaredSize(connection, table);
    return declared <= 0 || value.size() <= declared;
}

std::optional<QString> passwordColumnWarning(Connection &connection, const QString &table, const QString &value)
{
    if (passwordColumnHolds(connection, table, value))
        return std::nullopt;
    return QStringLiteral("数据库中 %1 表的密码列（pswd）太窄，存不下受保护的（加密后的）密码，"
                          "密码没有保存。\n请系统管理员运行设置命令“quorix-admin upgrade”"
                          "加宽该列，然后再试。")
        .arg(table);
}
