/*
 * Turns the [web] section into one checked WebSettings value and keeps it for the run.
 * readWebSettings fills the fields first and then runs the checks that need several of them
 * together, leaving the first complaint in problem. webSettings hands out copies from a cache
 * behind a mutex, which forgetWebSettings empties. Callers have to look at configured as well as
 * problem, because without the section the reading stops early with problem still empty.
 */
#include "core/web_settings.h"

#include <optional>

#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include "core/ini_file.h"
#include "core/mail_settings.h"
#include "core/sys_config.h"

namespace {

const QString section = QStringLiteral("web");
constexpr int defaultIdleMinutes = 30;

QString setting(const char *key) { return ReadSetting(section, QString::fromLatin1(key), QString()).trimmed(); }

// A file named by the key; a relative path is taken from the directory of
// SysConfig.ini, as a SQLite database is.
QString fileSetting(const char *key)
{
    const QString path = setting(key);
    return path.isEmpty() ? path : QDir(configDirectory()).absoluteFilePath(path);
}

// "address:port", "[v6]:port" or a bare port; the problem text when it is none of these.
QString readListen(const QString &listen, WebSettings &settings)
{
    if (listen.isEmpty())
        return {};
    QString host = listen;
    QString port;
    if (listen.startsWith(u'[')) {
        const qsizetype close = listen.indexOf(u']');
        // For "[::1]:9000" close is 4, so the host is the three characters "::1" and the port is
        // what follows "]:", 9000.
        host = listen.mid(1, close - 1);
        port = close > 0 && listen.mid(close + 1).startsWith(u':') ? listen.mid(close + 2) : QString();
    } else if (listen.count(u':') == 1) {
        host = listen.section(u':', 0, 0);
        port = listen.section(u':', 1);
    }
    bool portRead = true;
    const uint number = port.isEmpty() ? 8080 : port.toUInt(&portRead);
    // A refused value returns before settings is touched, so host and port keep their defaults
    // beside the problem text.
    if (host.isEmpty() || !portRead || number > 65535)
        return QStringLiteral("[web] listen 应为“地址:端口”，例如 127.0.0.1:8080，现为“%1”").arg(listen);
    settings.host = host;
    settings.port = int(number);
    return {};
}

QString problemOf(const WebSettings &settings)
{
    // True when just one of the two is given. Past this check usesTls() means that both are there.
    if (settings.certificate.isEmpty() != settings.key.isEmpty())
        return QStringLiteral("[web] 的 certificate 与 key 必须同时设置");
    if (!settings.usesTls() && !isLoopbackHost(settings.host) && !settings.insecure)
        return QStringLiteral("没有 TLS 证书时只在本机地址（127.0.0.1 或 ::1）上提供网页；"
                              "在反向代理之后请设置 [web] insecure=1");
    if (!settings.url.isEmpty()) {
        const QUrl url(settings.url, QUrl::StrictMode);
        if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty())
            return QStringLiteral("[web] url 应为 http:// 或 https:// 开头的网址，现为“%1”").arg(settings.url);
    }
    return {};
}

struct Cache {
    QMutex mutex;
    std::optional<WebSettings> settings;
};

Cache &cache()
{
    static Cache kept;
    return kept;
}

} // namespace

WebSettings readWebSettings()
{
    WebSettings settings;
    settings.configured = iniSectionExists(configFilePath(), section);
    if (!settings.configured)
        return settings;
    settings.problem = readListen(setting("listen"), settings);
    settings.url = setting("url");
    // requestPageLink appends "/request/" itself, so a slash kept here would be doubled in the
    // links.
    while (settings.url.endsWith(u'/'))
        settings.url.chop(1);
    settings.certificate = fileSetting("certificate");
    settings.key = fileSetting("key");
    settings.insecure = setting("insecure") == u"1";
    settings.proxy = setting("proxy");
    bool minutesRead = false;
    const int minutes = setting("idle_minutes").toInt(&minutesRead);
    // Zero, a negative number or text that is no number gives 30 minutes.
    settings.idleMinutes = minutesRead && minutes > 0 ? minutes : defaultIdleMinutes;
    constexpr int mostWorkers = 64;
    bool workersRead = false;
    const int workers = setting("workers").toInt(&workersRead);
    // A number is forced into the range, so 0 becomes 1 and 100 becomes 64; anything unreadable
    // keeps the struct's default of 8.
    if (workersRead)
        settings.workers = qBound(1, workers, mostWorkers);
    if (settings.problem.isEmpty())
        settings.problem = problemOf(settings);
    return settings;
}

WebSettings webSettings()
{
    Cache &kept = cache();
    // Held while the file is read, so threads arriving together at the first call wait for one
    // reading. The returned copy is made before the lock is released.
    const QMutexLocker lock(&kept.mutex);
    if (!kept.settings)
        kept.settings = readWebSettings();
    return *kept.settings;
}

void forgetWebSettings()
{
    Cache &kept = cache();
    const QMutexLocker lock(&kept.mutex);
    kept.settings.reset();
}

QString requestPageLink(const QString &url, const QVariant &requestKey)
{
    if (url.isEmpty() || requestKey.isNull())
        return {};
    return url + QStringLiteral("/request/") + QString::number(requestKey.toLongLong());
}
