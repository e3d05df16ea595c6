/*
 * Turns the command line into one call of the set-up functions and its outcome into an exit
 * status. runAdminTool() parses the arguments and dispatch() hands them to a run function, which
 * checks its own arguments first, then calls useConfigFile() and only after that
 * configuredSettings(), since the settings are read from the path set there. Failures travel as
 * exceptions up to runAdminTool(), the one place that reports them. Results go to stdout and
 * errors to stderr, so a printed script can be redirected without messages mixed in.
 */
#include "admin_tool.h"

#include <cstdio>

#include <QFile>
#include <QFileInfo>

#include "admin_commands.h"
#include "core/sys_config.h"
#include "terminal_input.h"

namespace {

const char *const usageText = "用法：quorix-admin [--config 配置文件] 命令\n"
                              "\n"
                              "命令：\n"
                              "  init [--print]     在配置的数据库中建立本系统的表和视图；\n"
                              "                     带 --print 时只把建库脚本输出到标准输出\n"
                              "  upgrade [--print]  把已有的数据库升级到本程序的结构（例如加宽\n"
                              "                     存放加密密码的列），已是最新的部分不改动；\n"
                              "                     带 --print 时只把升级脚本输出到标准输出\n"
                              "  add-admin 用户名   添加管理员账户；密码在终端输入两次，\n"
                              "                     或从标准输入读取一行\n"
                              "  demo               向空数据库装入演示数据，并输出一名员工的登录信息\n"
                              "  verify             检查审批记录和设置记录的记录链；发现在程序之外\n"
                              "                     修改、删除或插入的行时报告第一处，退出码为 3\n"
                              "\n"
                              "不带 --config 时读取本程序所在目录中的 SysConfig.ini。\n";

// The command line after parse(). An empty configPath stands for the default file and an empty
// command for none given; whether the arguments fit is left to the command's run function.
struct Invocation {
    QString configPath;
    QString command;
    QStringList arguments;
    bool help = false;
};

// The tool's own options are recognised before and after the command, and a later --config
// replaces an earlier one. `init --print --config a.ini` gives the command init, the arguments
// [--print] and the path a.ini.
Invocation parse(const QStringList &arguments)
{
    Invocation invocation;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            invocation.help = true;
        } else if (argument == QLatin1String("--config")) {
            // Checked before the index moves on, because at() must not be called past the end of
            // the list.
            if (i + 1 == arguments.size())
                throw UsageError(QStringLiteral("--config 后面缺少配置文件的路径"));
            invocation.configPath = arguments.at(++i);
        } else if (argument.startsWith(QLatin1String("--config="))) {
            // `--config=` with nothing behind it leaves the path empty, which useConfigFile()
            // treats like no option at all.
            invocation.configPath = argument.mid(QLatin1String("--config=").size());
        } else if (!invocation.command.isEmpty()) {
            // The command's own arguments (init's --print, add-admin's name).
            invocation.arguments.append(argument);
        } else if (argument.startsWith(QLatin1Char('-'))) {
            // Reached only while no command has been seen; after the command a dashed word belongs
            // to its arguments.
            throw UsageError(QStringLiteral("未知的选项：%1").arg(argument));
        } else {
            invocation.command = argument;
        }
    }
    return invocation;
}

// Adds no line end, so callers bring their own. fputs() takes the text as it is: a percent sign in
// a script is not read as a format.
void printOut(const QString &text)
{
    std::fputs(qUtf8Printable(text), stdout);
    std::fflush(stdout);
}

void printError(const QString &text) { std::fprintf(stderr, "quorix-admin：%s\n", qUtf8Printable(text)); }

// Points the settings reader at the configuration file, which must exist and
// be readable: the tool never works on guessed defaults.
void useConfigFile(const QString &given)
{
    // A given path is made absolute so that the messages below name the full location.
    const QString path = given.isEmpty() ? configFilePath() : QFileInfo(given).absoluteFilePath();
    const QFileInfo info(path);
    // Tested apart from the next case because without --config two directories were searched, and
    // the message names both.
    if (!info.exists() && given.isEmpty())
        throw AdminError(QStringLiteral("找不到配置文件：%1 和 %2 中都没有 SysConfig.ini")
                             .arg(QFileInfo(path).absolutePath(), systemConfigDirectory()));
    if (!info.exists())
        throw AdminError(QStringLiteral("找不到配置文件 %1").arg(path));
    // Opened only to find out now whether it can be read; the file closes again when the function
    // ends. A directory passes the existence tests above and is stopped by isFile().
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw AdminError(QStringLiteral("无法读取配置文件 %1").arg(path));
    // Comes last, so that the settings reader is pointed only at a path that passed the checks.
    setConfigFilePath(path);
}

// Call it after useConfigFile(). Rejects settings no command could work with, before a database
// function gets them.
ConnectionSettings configuredSettings()
{
    const ConnectionSettings settings = ReadConnectionSettings();
    if (settings.engine == Engine::Unknown)
        throw AdminError(QStringLiteral("配置文件中的数据库类型“%1”无法识别，可用的有 mssql、sqlite、postgresql")
                             .arg(settings.engineName));
    // For SQLite the server entry holds the database file. The other engines may leave it empty
    // here.
    if (settings.engine == Engine::Sqlite && settings.server.isEmpty())
        throw AdminError(QStringLiteral("配置文件没有给出 SQLite 数据库文件（[sql] 中的 server）"));
    return settings;
}

// Demands the exact count: one argument too many is refused like one too few.
void expectArguments(const Invocation &invocation, qsizetype count, const QString &usage)
{
    if (invocation.arguments.size() != count)
        throw UsageError(QStringLiteral("用法：quorix-admin [--config 配置文件] %1").arg(usage));
}

void runInit(const Invocation &invocation)
{
    // True only for exactly one argument, --print. `init --print x` has two and `init x` a
    // different one, so both fall to expectArguments() with a count of 0 and end as usage errors.
    const bool print = invocation.arguments == QStringList{QStringLiteral("--print")};
    if (!print)
        expectArguments(invocation, 0, QStringLiteral("init [--print]"));
    useConfigFile(invocation.configPath);
    const ConnectionSettings settings = configuredSettings();
    // Printing needs the configuration too, since the engine decides the script, but it returns
    // before initDatabase() is called.
    if (print) {
        printOut(schemaScriptFor(settings));
        return;
    }
    initDatabase(settings);
    printOut(QStringLiteral("已建立本系统的表和视图。\n"));
}

void runUpgrade(const Invocation &invocation)
{
    // The same test as in runInit(): --print alone, or no argument.
    const bool print = invocation.arguments == QStringList{QStringLiteral("--print")};
    if (!print)
        expectArguments(invocation, 0, QStringLiteral("upgrade [--print]"));
    useConfigFile(invocation.configPath);
    const ConnectionSettings settings = configuredSettings();
    if (print) {
        printOut(upgradeScriptFor(settings));
        return;
    }
    upgradeDatabase(settings);
    printOut(QStringLiteral("数据库已升级到本程序的结构。\n"));
}

void runAddAdmin(const Invocation &invocation)
{
    expectArguments(invocation, 1, QStringLiteral("add-admin 用户名"));
    // Blanks around the name are cut off before the test, so a name of blanks alone counts as
    // empty.
    const QString name = invocation.arguments.constFirst().trimmed();
    if (name.isEmpty())
        throw AdminError(QStringLiteral("用户名不能为空"));
    useConfigFile(invocation.configPath);
    // The password is read inside the callback, at the moment addAdministrator() asks for it.
    // readNewPassword() returns an empty text for an empty entry and at the end of input; both are
    // refused here by an exception that leaves through addAdministrator().
    addAdministrator(configuredSettings(), name, [] {
        const QString password = readNewPassword();
        if (password.isEmpty())
            throw AdminError(QStringLiteral("密码不能为空"));
        return password;
    });
    printOut(QStringLiteral("已添加管理员 %1。\n").arg(name));
}

void runDemo(const Invocation &invocation)
{
    expectArguments(invocation, 0, QStringLiteral("demo"));
    useConfigFile(invocation.configPath);
    printOut(loadDemo(configuredSettings()) + QLatin1Char('\n'));
}

// Exit code of verify when a chain is broken, told apart from a failure.
constexpr int brokenChainExit = 3;

int runVerify(const Invocation &invocation)
{
    expectArguments(invocation, 0, QStringLiteral("verify"));
    useConfigFile(invocation.configPath);
    bool whole = true;
    const QStringList lines = verifyChains(configuredSettings(), whole);
    // Printed before the status is chosen, so the lines also appear when a chain is broken.
    printOut(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    return whole ? 0 : brokenChainExit;
}

int dispatch(const Invocation &invocation)
{
    // Handled first because verify alone chooses its own status. The other commands either return,
    // which means 0, or throw.
    if (invocation.command == QLatin1String("verify"))
        return runVerify(invocation);
    if (invocation.command == QLatin1String("init"))
        runInit(invocation);
    else if (invocation.command == QLatin1String("upgrade"))
        runUpgrade(invocation);
    else if (invocation.command == QLatin1String("add-admin"))
        runAddAdmin(invocation);
    else if (invocation.command == QLatin1String("demo"))
        runDemo(invocation);
    else if (invocation.command.isEmpty())
        throw UsageError(QStringLiteral("缺少命令"));
    else
        throw UsageError(QStringLiteral("未知的命令：%1").arg(invocation.command));
    return 0;
}

} // namespace

// The catch clauses run from the most derived class to the most general. With QuorixError ahead of
// UsageError, a bad command line would end with 1 instead of 2 and without the usage text.
int runAdminTool(const QStringList &arguments)
{
    try {
        const Invocation invocation = parse(arguments);
        // Help wins over a missing or unknown command, since dispatch() is not reached; an error
        // found by parse() still comes first.
        if (invocation.help) {
            printOut(QString::fromUtf8(usageText));
            return 0;
        }
        return dispatch(invocation);
    } catch (const UsageError &error) {
        printError(error.message());
        std::fputs(usageText, stderr);
        return 2;
    } catch (const QuorixError &error) {
        printError(error.message());
        return 1;
    } catch (const std::exception &error) {
        printError(QString::fromUtf8(error.what()));
        return 1;
    }
}
