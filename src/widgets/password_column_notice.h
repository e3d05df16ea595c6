#pragma once

#include <QString>

/// Whether the pswd column of `table` (yhklb or ygzlb) on the data module's
/// connection keeps `value` whole; when it does not, the user is told that
/// nothing was stored and which set-up command widens the column.
bool passwordColumnTakes(const QString &table, const QString &value);
