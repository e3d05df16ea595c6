/*
 * Locates SysConfig.ini and turns its sql section into connection settings. The reading functions
 * all end in ReadSetting, which works out the path anew on each call, so a path named through
 * setConfigFilePath applies from the next read on. That path is the one piece of changeable state
 * here.
 */
#include "core/sys_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "core/ini_file.h"

namespace {

// Empty means that no path was named and the search applies.
QString explicitConfigFile;

const QString configFileName = QStringLiteral("SysConfig.ini");
const QString sqlSection = QStringLiteral("sql");
const QString defaultUserId = QStringLiteral("(local)");

Engine engineFromName(const QString &name)
{
    // A missing engine key arrives as empty text and means SQL Server; a misspelt name becomes
    // Unknown instead of falling back to it.
    if (name.isEmpty() || name.compare(u"mssql", Qt::CaseInsensitive) == 0)
        return Engine::MsSql;
    if (name.compare(u"sqlite", Qt::CaseInsensitive) == 0)
        return Engine::Sqlite;
    if (name.compare(u"postgresql", Qt::CaseInsensitive) == 0)
        return Engine::PostgreSql;
    return Engine::Unknown;
}

// A relative database file is taken from the directory of SysConfig.ini, not
// from wherever the program happens to be started.
QString databaseFile(const QString &configured)
{
    // An empty name must stay empty, since resolving it would yield the directory itself.
    // "data/q.db" beside /etc/quorix/SysConfig.ini becomes /etc/quorix/data/q.db; an absolute path
    // keeps its place.
    if (configured.isEmpty())
        return configured;
    return QDir::cleanPath(QDir(configDirectory()).absoluteFilePath(configured));
}

} // namespace

QString systemConfigDirectory() { return QStringLiteral("/etc/quorix"); }

QString findConfigFile(const QString &executableDirectory, const QString &systemDirectory)
{
    // The order of the list is the precedence: a file beside the executable hides the system-wide
    // one.
    for (const QString &directory : {executableDirectory, systemDirectory}) {
        const QString path = QDir(directory).absoluteFilePath(configFileName);
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

QString configDirectory() { return QFileInfo(configFilePath()).absolutePath(); }

QString configFilePath()
{
    if (!explicitConfigFile.isEmpty())
        return explicitConfigFile;
    const QString executableDirectory = QCoreApplication::applicationDirPath();
    const QString found = findConfigFile(executableDirectory, systemConfigDirectory());
    // With no file found, a path is still returned, so callers have a place to name and the reads
    // fall back to their defaults.
    return found.isEmpty() ? QDir(executableDirectory).filePath(configFileName) : found;
}

void setConfigFilePath(const QString &path) { explicitConfigFile = path; }

QString ReadSetting(const QString &section, const QString &key, const QString &defaultValue)
{
    return readIniValue(configFilePath(), section, key, defaultValue);
}

QString ReadSqlSetting(const QString &key, const QString &defaultValue)
{
    return ReadSetting(sqlSection, key, defaultValue);
}

QString BuildConnectionString()
{
    const QString server = ReadSqlSetting(QStringLiteral("server"), QString());
    const QString password = ReadSqlSetting(QStringLiteral("psw"), QString());
    const QString userId = ReadSqlSetting(QStringLiteral("userid"), defaultUserId);
    return QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=") + userId
           + QStringLiteral(";Password=") + password + QStringLiteral(";Initial Catalog=quorix_Data;Data Source=")
           + server;
}

ConnectionSettings ReadConnectionSettings()
{
    ConnectionSettings settings;
    settings.engineName = ReadSqlSetting(QStringLiteral("engine"), QString());
    // The engine has to be known first: the default login and the meaning of the server key depend
    // on it.
    settings.engine = engineFromName(settings.engineName);
    settings.server = ReadSqlSetting(QStringLiteral("server"), QString());
    settings.password = ReadSqlSetting(QStringLiteral("psw"), QString());
    // Only SQL Server knows the login "(local)"; elsewhere an empty login
    // leaves the choice to the client library (PostgreSQL: the system user).
    settings.userid =
        ReadSqlSetting(QStringLiteral("userid"), settings.engine == Engine::MsSql ? defaultUserId : QString());
    // For SQLite the server key holds the database file, not a host.
    if (settings.engine == Engine::Sqlite)
        settings.server = databaseFile(settings.server);
    return settings;
}
