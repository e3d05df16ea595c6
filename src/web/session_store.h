#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "core/login_check.h"

class Connection;

/// One browser's login, as 网页会话 keeps it.
struct WebSession {
    /// The cookie's value: random, known only to the browser (the table
    /// keeps its SHA-256, so a copy of the table logs nobody in).
    QByteArray cookieToken;
    /// The token every form of the session carries against requests that
    /// other sites make the browser send.
    QString formToken;
    LoginIdentity identity;
    /// The employee's name (ygzlb.Xm) as it is now; empty for an administrator.
    QString employeeName;
};

/// The sessions of quorix-web in the database, so that several processes
/// behind one address share them. Times are the seconds of the web server's
/// clock (UTC).
/// Each call works on the connection it is given: the one of the thread
/// that answers the page.
class SessionStore {
public:
    explicit SessionStore(int idleMinutes);

    /// A new session for the identity; sessions idle too long go first.
    WebSession open(Connection &connection, const LoginIdentity &identity, qint64 now) const;
    /// The session of the cookie, when it exists and was used within the
    /// idle time; its idle time starts again. An idle session is ended.
    std::optional<WebSession> find(Connection &connection, const QByteArray &cookieToken, qint64 now) const;
    /// Ends the session of the cookie (退出).
    void end(Connection &connection, const QByteArray &cookieToken) const;

private:
    qint64 m_idleSeconds;
};

/// A random token of `bytes` random bytes, URL-safe base64 without padding.
QByteArray randomToken(int bytes = 32);
/// Whether two tokens are equal, compared in a time that does not depend on
/// where they differ.
bool sameToken(const QByteArray &a, const QByteArray &b);
