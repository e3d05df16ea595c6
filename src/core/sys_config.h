#pragma once

#include <QString>

#include "core/connection.h"

/// Where the installed program keeps its settings: /etc/quorix.
QString systemConfigDirectory();
/// The SysConfig.ini to read: the one in executableDirectory (a copied build
/// keeps its settings beside itself) when it exists, else the one in
/// systemDirectory when that exists, else an empty text.
QString findConfigFile(const QString &executableDirectory, const QString &systemDirectory);

/// The directory of the configuration file in use; a relative SQLite file is
/// taken from there.
QString configDirectory();
/// Full path of the configuration file in use: the one a caller (the set-up
/// tool's --config, tests) named, else the one findConfigFile() finds beside
/// the executable or in systemConfigDirectory(), else the path beside the
/// executable.
QString configFilePath();
/// Reads SysConfig.ini from another place (an explicit file path); an empty
/// path restores the file beside the executable.
void setConfigFilePath(const QString &path);

/// A key of the section "sql", or the default when key, section or file is missing.
QString ReadSqlSetting(const QString &key, const QString &defaultValue);
/// A key of any section of SysConfig.ini.
QString ReadSetting(const QString &section, const QString &key, const QString &defaultValue);

/// The SQL Server (SQLOLEDB) connection string built from the sql section,
/// values joined unquoted. Kept as the reference form of the settings (what an
/// OLE DB client of the same database would be given); the program itself never
/// connects with it, but with odbcConnectionString(), whose values are quoted.
QString BuildConnectionString();

/// The connection settings the sql section describes, for the configured
/// engine (key "engine": mssql, the default; sqlite; postgresql). Reads the
/// file afresh. An unknown engine name is kept so that connecting fails.
ConnectionSettings ReadConnectionSettings();
