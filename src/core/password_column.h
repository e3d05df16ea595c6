#pragma once

#include <QString>

class Connection;

/// Whether the pswd column of `table` (yhklb or ygzlb) keeps `value` whole.
/// A database made by an older program may declare it narrower than a
/// password hash; SQLite keeps a text of any length whatever the declared size.
bool passwordColumnHolds(Connection &connection, const QString &table, const QString &value);

/// Tells the user that a password cannot be stored protected in the pswd
/// column of `table`, and which set-up command widens it.
void tellPasswordColumnTooNarrow(const QString &table);
