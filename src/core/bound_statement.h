#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariantMap>

#include "core/connection.h"

/// Runs one statement with its values bound by name (":name" or "name");
/// throws DatabaseError with the server's text when it fails.
QSqlQuery execBound(Connection &connection, const QString &sql, const QVariantMap &values = {});
