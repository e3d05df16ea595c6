#pragma once

#include <QString>

class DataGrid;
class DataSet;
class QPrinter;
class QPrinterInfo;

// Output of whatever a data-aware grid shows: a spreadsheet, or a ruled table
// printed straight to paper. Both take every column of the grid in its order,
// visible or not, with the column's title (the field name where it has none),
// and read the rows of the data set behind the grid. The grid does not
// repaint while they walk the rows.

/// Copies the rows of `query` into a new spreadsheet under `grid`'s column
/// titles: one worksheet "jlbtj", the titles in row 1, then one text cell per
/// column and row. The workbook goes under the user's temporary directory,
/// with a name of its own, and is opened in the desktop's spreadsheet
/// application; the progress window counts the rows meanwhile. The query is
/// left on its last row. A closed query, or a workbook that cannot be written
/// or opened, raises an error (rows already written are still saved and
/// opened); where the desktop has nothing that opens a workbook, or its opener
/// fails, the error names the saved file's full path.
void ExportGridToExcel(DataSet &query, DataGrid &grid);

/// Prints the rows of `source` as a ruled table on A4 on the default printer,
/// the column titles at the top of every page, in portrait for the code "HX"
/// and in landscape for any other. A closed or empty data set prints nothing
/// and says nothing. Without a printer the user is offered a PDF file instead.
void PrintGridDirect(DataSet &source, DataGrid &grid, const QString &orientationCode);

/// The same on the printer `printer` names; a null one means that none is
/// installed.
void PrintGridDirect(DataSet &source, DataGrid &grid, const QString &orientationCode,
                     const QPrinterInfo &printer);

/// The same on a printer already set up (a PDF file, say). Ends with the
/// notice "打印完成"; the data set is back on its first row.
void PrintGridDirect(DataSet &source, DataGrid &grid, const QString &orientationCode,
                     QPrinter &printer);
