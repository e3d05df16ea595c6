#pragma once

#include <QStringList>

class DataSet;

/// The four lists kept in jbcsb; the value is the list type lx.
enum class ParameterListType { SalaryAccounts = 1, Departments = 2, Positions = 3, Titles = 4 };

/// The statement that reads one list, every column of its jbcsb rows.
QStringList parameterListStatement(ParameterListType type);

/// Has every post of a data set over the positions' jbcsb rows (an entry
/// renamed in the list's grid) recorded in 设置记录, as the positions decide
/// who approves.
void recordPositionEdits(DataSet &entries);
