/*
 * Turns the failed logins stored in a table into a wait in seconds. waitBeforeAttempt belongs
 * before the password check; recordFailure or recordSuccess then stores the outcome. The caller
 * supplies the time, in seconds.
 */
#include "web/login_throttle.h"

#include "core/bound_statement.h"
#include "core/connection.h"

namespace {

// The longest account name kept (the column's width).
constexpr int longestAccount = 120;

// The seconds until the oldest of the failures that reach `limit` leaves
// the window, when there are that many; else 0.
qint64 waitFor(Connection &connection, const QString &column, const QString &value, int limit, qint64 now)
{
    // Every login asks twice: kept prepared.
    const QList<QVariantList> rows = rowsOfKept(
        connection,
        QStringLiteral("select 时间 from 登录失败 where %1 = :value "
                       "and 时间 > :since order by 时间 desc")
            .arg(column),
        {{QStringLiteral("value"), value}, {QStringLiteral("since"), now - LoginThrottle::windowSeconds}});
    if (rows.size() < limit)
        return 0;
    // Rows come newest first, so index limit - 1 is the failure whose expiry brings the count
    // below the limit. With limit 5 and the fifth newest 600 seconds old, the wait is 900 - 600 =
    // 300.
    const qint64 oldestCounted = rows.at(limit - 1).at(0).toLongLong();
    return qMax<qint64>(1, oldestCounted + LoginThrottle::windowSeconds - now);
}

} // namespace

QString throttledAccount(const QString &kind, const QString &typedName)
{
    // The cut comes last, so the 120 characters include the kind and the colon.
    return (kind + u':' + typedName.trimmed().toLower()).left(longestAccount);
}

LoginThrottle::LoginThrottle(Connection &connection) : m_connection(connection) {}

qint64 LoginThrottle::waitBeforeAttempt(const QString &account, const QString &address, qint64 now)
{
    // The longer wait wins, since an attempt must be within both limits.
    return qMax(waitFor(m_connection, QStringLiteral("账号"), account, accountLimit, now),
                waitFor(m_connection, QStringLiteral("地址"), address, addressLimit, now));
}

void LoginThrottle::recordFailure(const QString &account, const QString &address, qint64 now)
{
    // Rows exactly windowSeconds old go too, matching the strict > in waitFor, so no failure that
    // still counts is lost.
    execBound(m_connection, QStringLiteral("delete from 登录失败 where 时间 <= :oldest"),
              {{QStringLiteral("oldest"), now - windowSeconds}});
    execBound(m_connection,
              QStringLiteral("insert into 登录失败 (账号, 地址, 时间) values (:account, :address, :now)"),
              {{QStringLiteral("account"), account},
               {QStringLiteral("address"), address},
               {QStringLiteral("now"), now}});
}

void LoginThrottle::recordSuccess(const QString &account)
{
    execKept(m_connection, QStringLiteral("delete from 登录失败 where 账号 = :account"),
             {{QStringLiteral("account"), account}});
}
