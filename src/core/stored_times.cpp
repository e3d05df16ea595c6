#include "core/stored_times.h"

QString databaseNow(Engine engine)
{
    switch (engine) {
    case Engine::Sqlite: return QStringLiteral("datetime('now')");
    case Engine::PostgreSql: return QStringLiteral("now()");
    default: return QStringLiteral("sysdatetime()");
    }
}

QString databaseToday(Engine engine)
{
    switch (engine) {
    case Engine::Sqlite: return QStringLiteral("date('now', 'localtime')");
    case Engine::PostgreSql: return QStringLiteral("current_date");
    default: return QStringLiteral("cast(getdate() as date)");
    }
}

QString shownTime(Engine engine, const QString &column)
{
    switch (engine) {
    case Engine::Sqlite: return QStringLiteral("datetime(%1, 'localtime')").arg(column);
    case Engine::PostgreSql: return QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI:SS')").arg(column);
    default: return QStringLiteral("convert(nvarchar(19), %1, 120)").arg(column);
    }
}
