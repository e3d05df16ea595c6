#pragma once

#include <QString>

#include "core/connection.h"

// How each engine writes the times the database's clock stamps (the trail's
// 时间, the outbox's times), as SQL expressions.

/// The database's clock now.
QString databaseNow(Engine engine);
/// The database's date today (local to the server), as an SQL expression.
QString databaseToday(Engine engine);
/// A stored time as local "yyyy-mm-dd hh:mm:ss" (SQLite keeps UTC text);
/// null stays null.
QString shownTime(Engine engine, const QString &column);
/// Whole seconds from one stored time to a later one, as an SQL expression
/// (null if either is).
QString secondsBetween(Engine engine, const QString &earlier, const QString &later);
