#pragma once

#include <optional>

#include <QString>

class Connection;

/// Whether the pswd column of `table` (yhklb or ygzlb) keeps `value` whole.
/// A database made by an older program may declare it narrower than a
/// password hash; SQLite keeps a text of any length whatever the declared size.
bool passwordColumnHolds(Connection &connection, const QString &table, const QString &value);

/// What to warn about when `value` does not fit the pswd column of `table`:
/// that the password cannot be stored protected, and which set-up command
/// widens the column. Nothing when the column holds it.
std::optional<QString> passwordColumnWarning(Connection &connection, const QString &table, const QString &value);
