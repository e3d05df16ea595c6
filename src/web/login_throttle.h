#pragma once

#include <QString>

class Connection;

/// Slows down guessing of passwords: failed logins are counted per account
/// and per address in 登录失败, shared by every quorix-web process. While an
/// account or an address has too many recent failures, further attempts are
/// refused without looking at the password.
class LoginThrottle {
public:
    /// Failures within this many seconds count.
    static constexpr qint64 windowSeconds = 15 * 60;
    /// Failures of one account that stop further attempts on it.
    static constexpr int accountLimit = 5;
    /// Failures from one address that stop further attempts from it (several
    /// people may share one address).
    static constexpr int addressLimit = 20;

    explicit LoginThrottle(Connection &connection);

    /// Seconds until the account and the address may try again; 0: now.
    qint64 waitBeforeAttempt(const QString &account, const QString &address, qint64 now);
    /// Records a failed attempt; failures too old to count go.
    void recordFailure(const QString &account, const QString &address, qint64 now);
    /// A successful login clears the account's failures.
    void recordSuccess(const QString &account);

private:
    Connection &m_connection;
};

/// The account a login attempt is counted against: its kind and the name as
/// the lookup compares it (trimmed, letter case ignored).
QString throttledAccount(const QString &kind, const QString &typedName);
