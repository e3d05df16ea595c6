#pragma once

#include <QString>

class DataGrid;
class DataSet;
class QPrinter;
class QPrinterInfo;

// A ruled table of whatever a data-aware grid shows, printed straight to
// paper: every column of the grid in its order, visible or not, with the
// column's title (the field name where it has none), and the rows of the data
// set behind the grid. The grid does not repaint while the rows are printed.

/// Prints the rows of `source` as a ruled table on A4 on the default printer,
/// the column titles at the top of every page, in portrait for the code "HX"
/// and in landscape for any other. A closed or empty data set prints nothing
/// and says nothing. Without a printer the user is offered a PDF file instead:
/// it is "打印完成" only once the whole file is on the disk; a failed write
/// (a full disk) is told and leaves no file behind.
void printGridDirect(DataSet &source, DataGrid &grid, const QString &orientationCode);

/// The same on the printer `printer` names; a null one means that none is
/// installed.
void printGridDirect(DataSet &source, DataGrid &grid, const QString &orientationCode, const QPrinterInfo &printer);

/// The same on a printer already set up. Ends with the notice "打印完成";
/// the data set is back on its first row.
void printGridDirect(DataSet &source, DataGrid &grid, const QString &orientationCode, QPrinter &printer);
