#pragma once

#include <QStringList>

/// The four lists kept in jbcsb; the value is the list type lx.
enum class ParameterListType { SalaryAccounts = 1, Departments = 2, Positions = 3, Titles = 4 };

/// The statement that reads one list, every column of its jbcsb rows.
QStringList parameterListStatement(ParameterListType type);
