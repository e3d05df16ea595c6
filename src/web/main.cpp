// quorix-web: the approvals as web pages, on the same database, rules and
// trail as the desktop program.
//
//   quorix-web [--config SysConfig.ini]

#include <cstdio>

#include <QCoreApplication>
#include <QFileInfo>

#include "core/data_module.h"
#include "core/errors.h"
#include "core/schema.h"
#include "core/sys_config.h"
#include "core/web_settings.h"
#include "web/web_server.h"

namespace {

void printError(const QString &text) { std::fprintf(stderr, "quorix-web：%s\n", qUtf8Printable(text)); }

// --config FILE, or nothing: SysConfig.ini as the desktop program finds it.
bool readArguments(const QStringList &arguments)
{
    // main has already cut off the program name, so an empty list means no options were given.
    if (arguments.isEmpty())
        return true;
    if (arguments.size() == 2 && arguments.first() == u"--config") {
        // Made absolute at once, so a relative path is resolved against the directory the program
        // was started in.
        setConfigFilePath(QFileInfo(arguments.at(1)).absoluteFilePath());
        return true;
    }
    printError(QStringLiteral("用法：quorix-web [--config 配置文件]"));
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Wrong usage ends with exit status 2, the startup failures below with 1.
    if (!readArguments(QCoreApplication::arguments().mid(1)))
        return 2;
    if (!QFileInfo::exists(configFilePath())) {
        printError(QStringLiteral("找不到配置文件 %1").arg(configFilePath()));
        return 1;
    }
    const WebSettings settings = webSettings();
    if (!settings.configured) {
        printError(QStringLiteral("配置文件 %1 中没有 [web] 一节").arg(configFilePath()));
        return 1;
    }
    try {
        // Declared before server, so it is destroyed after it; both go before app.
        DataModule module;
        module.connection().setSettings(ReadConnectionSettings());
        module.connection().open();
        // Checked before the server starts, so a database without the table stops the program with
        // a hint instead of failing on a request.
        if (!hasTable(module.connection(), QStringLiteral("网页会话")))
            throw QuorixError(QStringLiteral("数据库中还没有网页会话表，请先运行 quorix-admin upgrade"));
        WebServer server(settings);
        const quint16 port = server.start();
        // A host with a colon is an IPv6 address and needs brackets to keep it apart from the
        // port: "::1" is printed as [::1].
        std::printf("quorix-web：在 %s://%s:%u 上提供网页\n", settings.usesTls() ? "https" : "http",
                    qUtf8Printable(settings.host.contains(u':') ? u'[' + settings.host + u']' : settings.host),
                    unsigned(port));
        // exec() blocks until the program quits, and output to a file or pipe would stay in the
        // buffer until then.
        std::fflush(stdout);
        return QCoreApplication::exec();
    } catch (const std::exception &error) {
        printError(QString::fromUtf8(error.what()));
        return 1;
    }
}
