/*
 * Builds SQL fragments for clock times and dates; nothing is run here. Arguments are spliced in as
 * SQL text, so they must be column names or expressions, not values.
 */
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
    // Without 'localtime' the date would be the UTC one: at 02:00 in UTC+8 that is still
    // yesterday.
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

QString secondsBetween(Engine engine, const QString &earlier, const QString &later)
{
    switch (engine) {
    case Engine::Sqlite:
        // julianday counts in days, hence 86400; rounding absorbs the floating-point error of the
        // difference.
        return QStringLiteral("cast(round((julianday(%2) - julianday(%1)) * 86400) as integer)")
            .arg(earlier, later);
    case Engine::PostgreSql:
        return QStringLiteral("cast(floor(extract(epoch from (%2 - %1))) as bigint)").arg(earlier, later);
    // datediff counts second boundaries crossed: 10:00:00.9 to 10:00:01.1 gives 1, where the
    // PostgreSQL floor gives 0.
    default: return QStringLiteral("datediff(second, %1, %2)").arg(earlier, later);
    }
}
