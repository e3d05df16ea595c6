#pragma once

#include <QString>
#include <QStringList>

#include "core/connection.h"

/// The schema scripts shipped with the program (src/core/schema/*.sql,
/// compiled in as resources): statements are separated by lines reading "GO".
QString schemaScript(Engine engine);
/// The script split into its statements.
QStringList schemaStatements(Engine engine);
/// Whether the connected database already has any of the program's tables.
bool schemaExists(Connection &connection);
/// Creates the tables and the view on the connected database (SQLite, PostgreSQL, SQL Server).
void createSchema(Connection &connection);
