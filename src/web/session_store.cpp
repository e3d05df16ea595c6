/*
 * Keeps web logins as rows of 网页会话 and makes and compares the random tokens they rest on. open()
 * clears out expired rows and inserts a new one, find() turns a cookie back into a session and
 * renews its last use, and end() deletes the row. The row is reached only through the hash of the
 * cookie's token, so the token itself exists in the browser and in the returned WebSession but not
 * in the table. The store holds no state besides the idle limit.
 */
#include "web/session_store.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include "core/bound_statement.h"
#include "core/connection.h"

namespace {

// A session's last use is written again only after this many seconds, so
// that a page costs no write when the session was just used.
constexpr qint64 touchAfterSeconds = 60;

QString storedKey(const QByteArray &cookieToken)
{
    return QString::fromLatin1(QCryptographicHash::hash(cookieToken, QCryptographicHash::Sha256).toHex());
}

} // namespace

QByteArray randomToken(int bytes)
{
    // Left uninitialised because the next line overwrites every byte. The default 32 bytes are 256
    // bits, which at 6 bits a character make 43 characters once the padding is left off.
    QByteArray random(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    return random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Differing bits are gathered over the whole length and tested only at the end. Two empty tokens
// count as equal, so a caller that may get a missing token must refuse an empty one itself.
bool sameToken(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

SessionStore::SessionStore(int idleMinutes) : m_idleSeconds(qint64(idleMinutes) * 60) {}

WebSession SessionStore::open(Connection &connection, const LoginIdentity &identity, qint64 now) const
{
    // Run at every login: kept prepared.
    execKept(connection, QStringLiteral("delete from 网页会话 where 最近时间 < :oldest"),
             {{QStringLiteral("oldest"), now - m_idleSeconds}});
    WebSession session{randomToken(), QString::fromLatin1(randomToken()), identity, {}};
    execKept(connection,
             QStringLiteral("insert into 网页会话 (令牌, 防伪, 类别, 登录名, 工号, 职务, 创建时间, 最近时间) "
                            "values (:key, :form, :kind, :name, :number, :position, :now, :now)"),
             {{QStringLiteral("key"), storedKey(session.cookieToken)},
              {QStringLiteral("form"), session.formToken},
              {QStringLiteral("kind"), identity.kind},
              {QStringLiteral("name"), identity.typedName},
              {QStringLiteral("number"), identity.employeeNumber},
              {QStringLiteral("position"), identity.position},
              {QStringLiteral("now"), now}});
    return session;
}

std::optional<WebSession> SessionStore::find(Connection &connection, const QByteArray &cookieToken,
                                             qint64 now) const
{
    if (cookieToken.isEmpty())
        return std::nullopt;
    const QString key = storedKey(cookieToken);
    // Every page looks its session up: kept prepared.
    const QList<QVariantList> rows = rowsOfKept(
        connection,
        QStringLiteral("select s.防伪, s.类别, s.登录名, s.工号, s.职务, s.最近时间, "
                       "(select min(e.Xm) from ygzlb e where e.Ygh = s.工号) from 网页会话 s where s.令牌 = :key"),
        {{QStringLiteral("key"), key}});
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantList &row = rows.first();
    const qint64 lastUse = row.at(5).toLongLong();
    if (now - lastUse > m_idleSeconds) {
        end(connection, cookieToken);
        return std::nullopt;
    }
    // A use 59 seconds after the last write is not recorded, one after 60 is. The stored time can
    // therefore lag behind the real last use by up to 59 seconds.
    if (now - lastUse >= touchAfterSeconds)
        execBound(connection, QStringLiteral("update 网页会话 set 最近时间 = :now where 令牌 = :key"),
                  {{QStringLiteral("now"), now}, {QStringLiteral("key"), key}});
    // The inner braces fill LoginIdentity by position: 职务 (column 4) goes in before 工号 (column 3),
    // unlike their order in the select.
    return WebSession{cookieToken,
                      row.at(0).toString(),
                      {row.at(1).toString(), row.at(2).toString(), row.at(4).toString(), row.at(3).toString()},
                      row.at(6).toString()};
}

void SessionStore::end(Connection &connection, const QByteArray &cookieToken) const
{
    execBound(connection, QStringLiteral("delete from 网页会话 where 令牌 = :key"),
              {{QStringLiteral("key"), storedKey(cookieToken)}});
}
