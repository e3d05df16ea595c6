#pragma once

#include <QString>
#include <QStringList>

#include "core/connection.h"

/// The schema scripts shipped with the program (src/core/schema/*.sql,
/// compiled in as resources): statements are separated by lines reading "GO".
QString schemaScript(Engine engine);
/// The script split into its statements.
QStringList schemaStatements(Engine engine);
/// Whether the connected database has the table (any schema, any letter case).
bool hasTable(Connection &connection, const QString &table);
/// For each table, whether the connected database has it: one look at the catalog.
QList<bool> hasTables(Connection &connection, const QStringList &tables);
/// Whether the table of the connected database has the column (any letter case).
bool hasColumn(Connection &connection, const QString &table, const QString &column);
/// Whether the connected database already has any of the program's tables.
bool schemaExists(Connection &connection);
/// Creates the tables and the view on the connected database (SQLite, PostgreSQL, SQL Server).
void createSchema(Connection &connection);

/// The upgrade script of an engine (src/core/schema/*-upgrade.sql): the steps
/// that bring an existing database to what the schema script creates today,
/// each changing only what is not yet so.
QString upgradeScript(Engine engine);
/// The upgrade script split into its statements.
QStringList upgradeStatements(Engine engine);
/// Runs the upgrade steps on the connected database, in one transaction; on
/// SQLite it then adds the columns the script cannot add only where missing.
/// The trails' rows written before their chains existed are chained.
void upgradeSchema(Connection &connection);
