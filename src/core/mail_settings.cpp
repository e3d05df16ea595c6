/*
 * Turns the [mail] section of the configuration into a MailSettings value and keeps one copy for
 * later calls. readMailSettings() splits the server text, settles security and port, then has
 * problemOf() judge the result; a bad value does not throw but leaves its reason in `problem`.
 * mailSettings() fills the mutex-guarded cache when it is empty, and forgetMailSettings() empties
 * it.
 */
#include "core/mail_settings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <optional>

#include <QMutex>
#include <QMutexLocker>

#include "core/mail_address.h"
#include "core/sys_config.h"

namespace {

const QString section = QStringLiteral("mail");

QString setting(const char *key) { return ReadSetting(section, QString::fromLatin1(key), QString()); }

struct ServerAddress {
    QString host;
    QString port; // as written; empty when none was given
};

// "host", "host:port", "[v6]" or "[v6]:port"; an IPv6 address without
// brackets ("::1") is all host.
ServerAddress splitServer(const QString &server)
{
    if (server.startsWith(QLatin1Char('['))) {
        const qsizetype close = server.indexOf(QLatin1Char(']'));
        // Without a closing bracket the whole text stays the host, and isHostText() then refuses
        // it for its '['.
        if (close < 0)
            return {server, {}};
        // "[::1]:587" leaves ":587", so the port is "587". Other text after the bracket is kept as
        // the port too: "[::1]x" gives "x", which portNumber() turns into 0 and problemOf()
        // reports.
        const QString rest = server.mid(close + 1);
        return {server.mid(1, close - 1), rest.startsWith(QLatin1Char(':')) ? rest.mid(1) : rest};
    }
    // Exactly one colon separates a port, as in "mail:587"; two or more mean a bare IPv6 address.
    if (server.count(QLatin1Char(':')) == 1)
        return {server.section(QLatin1Char(':'), 0, 0), server.section(QLatin1Char(':'), 1)};
    return {server, {}};
}

// An empty name means STARTTLS, an unknown one gives nullopt, which readMailSettings() replaces by
// STARTTLS while problemOf() reports the name.
std::optional<MailSecurity> securityOf(const QString &name)
{
    const QString word = name.trimmed().toLower();
    if (word.isEmpty() || word == u"starttls")
        return MailSecurity::StartTls;
    if (word == u"tls")
        return MailSecurity::Tls;
    if (word == u"none")
        return MailSecurity::None;
    return std::nullopt;
}

int defaultPort(MailSecurity security) { return security == MailSecurity::Tls ? 465 : 25; }

// The port as written, or 0 when it is no port number.
int portNumber(const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    // toInt() accepts a leading plus sign, so "+25" has to be excluded separately; "0", "70000"
    // and "abc" give 0 as well.
    return ok && port >= 1 && port <= 65535 && !text.startsWith(QLatin1Char('+')) ? port : 0;
}

// A host name or address: something to connect to, nothing that would
// change what the server address means (blanks, brackets, a path, a login).
bool isHostText(const QString &host)
{
    static const QString forbidden = QStringLiteral("[]/@\\?#%");
    if (host.isEmpty())
        return false;
    for (const QChar c : host) {
        if (c.isSpace() || c.category() == QChar::Other_Control || forbidden.contains(c))
            return false;
    }
    return true;
}

// The first thing that keeps these settings from being used, or an empty text.
QString problemOf(const MailSettings &settings, const QString &server, const QString &securityName,
                  const QString &portText)
{
    if (!isHostText(settings.host))
        return QStringLiteral("邮件设置 [mail] server=%1 不是有效的服务器地址").arg(server);
    if (!securityOf(securityName))
        return QStringLiteral("邮件设置 [mail] security=%1 无效：应为 starttls、tls 或 none").arg(securityName);
    if (!portText.isEmpty() && settings.port == 0)
        return QStringLiteral("邮件设置 [mail] server=%1 的端口无效").arg(server);
    if (settings.security == MailSecurity::None && !isLoopbackHost(settings.host))
        return QStringLiteral("邮件设置 [mail] security=none 只允许用于本机的邮件服务器"
                              "（localhost、127.0.0.0/8、::1）；发往 %1 须用 starttls 或 tls")
            .arg(settings.host);
    if (!isSendableAddress(settings.from))
        return QStringLiteral("邮件设置 [mail] from 须为一个有效的发件人地址");
    return {};
}

struct Cache {
    QMutex mutex;
    std::optional<MailSettings> settings;
};

Cache &cache()
{
    static Cache instance;
    return instance;
}

} // namespace

QString mailSecurityName(MailSecurity security)
{
    switch (security) {
    case MailSecurity::StartTls: return QStringLiteral("starttls");
    case MailSecurity::Tls: return QStringLiteral("tls");
    case MailSecurity::None: return QStringLiteral("none");
    }
    return {};
}

// Looks at the text alone and resolves no name: of the host names only "localhost" counts,
// whatever address another one may lead to.
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, text.constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

MailSettings readMailSettings()
{
    MailSettings settings;
    const QString server = setting("server");
    if (server.isEmpty())
        return settings;
    const ServerAddress address = splitServer(server);
    const QString securityName = setting("security");
    settings.host = address.host.trimmed();
    settings.security = securityOf(securityName).value_or(MailSecurity::StartTls);
    settings.port = address.port.isEmpty() ? defaultPort(settings.security) : portNumber(address.port.trimmed());
    settings.user = setting("user");
    settings.password = setting("password");
    settings.from = setting("from");
    // Must come before the empty host is replaced below: for ":25" the host is empty, and
    // problemOf() has to see that.
    settings.problem = problemOf(settings, server, securityName, address.port.trimmed());
    if (settings.host.isEmpty())
        settings.host = server; // still enabled: each try then keeps the problem as its error
    return settings;
}

MailSettings mailSettings()
{
    Cache &kept = cache();
    const QMutexLocker lock(&kept.mutex);
    if (!kept.settings)
        kept.settings = readMailSettings();
    // The copy is made while the lock is held, so a later forgetMailSettings() does not affect the
    // caller's settings.
    return *kept.settings;
}

void forgetMailSettings()
{
    Cache &kept = cache();
    const QMutexLocker lock(&kept.mutex);
    kept.settings.reset();
}
