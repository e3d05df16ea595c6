#pragma once

#include <QString>

#include "core/connection.h"

/// Inserts the demonstration data set (lists, employees with random
/// passwords, two workflows, requests with their decision trail, three months
/// of salary results) and returns the login line of one employee. Runs inside
/// the caller's transaction.
QString insertDemoData(Connection &connection);
