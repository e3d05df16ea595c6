#pragma once

#include <functional>

#include <QString>

#include "core/connection.h"

/// init: creates the tables and the view in the configured database (the
/// SQLite file, or the catalog on a server, is created when missing). Refuses
/// a database that already has any of them.
void initDatabase(const ConnectionSettings &settings);
/// init --print: the schema script for the configured engine, as that
/// engine's own client runs it (sqlite3 FILE < script, psql -f, sqlcmd -i).
QString schemaScriptFor(const ConnectionSettings &settings);
/// upgrade: brings the tables of an existing database to what init creates
/// today (the password columns wide enough for a hash, ...). Changes only what
/// is not yet so; running it again changes nothing.
void upgradeDatabase(const ConnectionSettings &settings);
/// upgrade --print: the upgrade script for the configured engine.
QString upgradeScriptFor(const ConnectionSettings &settings);
/// add-admin: a new administrator account with a hashed password. The
/// password is asked for only once the database is found ready for the name.
void addAdministrator(const ConnectionSettings &settings, const QString &name,
                      const std::function<QString()> &askPassword);
/// verify: walks the hash chains of 审批记录 and 设置记录, keyed with
/// [audit] key= when set. One line per chain; `whole` is false when either
/// chain has a row edited, deleted or inserted outside the program.
QStringList verifyChains(const ConnectionSettings &settings, bool &whole);
/// demo: loads the demonstration data into an empty database; returns the
/// login line of one employee.
QString loadDemo(const ConnectionSettings &settings);
