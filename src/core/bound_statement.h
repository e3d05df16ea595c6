#pragma once

#include <functional>

#include <QSqlQuery>
#include <QString>
#include <QVariantMap>

#include "core/connection.h"

/// Runs one statement with its values bound by name (":name" or "name"),
/// forward only; throws DatabaseError with the server's text when it fails
/// (a value the engine cannot store is refused before it is sent).
QSqlQuery execBound(Connection &connection, const QString &sql, const QVariantMap &values = {});

/// Every row of a query with its values bound by name, each row's columns in
/// order, read to the end before the next statement (FreeTDS keeps one
/// result per connection).
QList<QVariantList> rowsOfBound(Connection &connection, const QString &sql, const QVariantMap &values = {});

/// The same for a statement run with every save (a trail's), kept prepared
/// on the connection: PostgreSQL's driver otherwise prepares it on the
/// server and frees it again around each run (two more trips), SQLite
/// compiles it again. `read` gets the result, to be read there. On SQL
/// Server as execBound.
void execKept(Connection &connection, const QString &sql, const QVariantMap &values,
              const std::function<void(QSqlQuery &)> &read = {});

/// rowsOfBound for a look-up run again and again (on every web page, say),
/// kept prepared as execKept keeps it. Name the columns: a kept `select *`
/// would fail once an upgrade adds a column to its table.
QList<QVariantList> rowsOfKept(Connection &connection, const QString &sql, const QVariantMap &values = {});
