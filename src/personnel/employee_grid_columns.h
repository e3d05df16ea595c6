#pragma once

#include <array>

#include <QList>

#include "widgets/grid_column.h"

/// The width of each column of an employee grid, in the order of the columns.
using EmployeeColumnWidths = std::array<int, 15>;

/// The columns of a grid of ygzlb rows: number, name, sex, political status,
/// education, birth date, department, identity card number, hire date,
/// position, title, e-mail, mobile, fixed phone and home address, in this
/// order, each `widths` wide.
QList<GridColumn> employeeGridColumns(const EmployeeColumnWidths &widths);
