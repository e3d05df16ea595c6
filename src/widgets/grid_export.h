#pragma once

class DataGrid;
class DataSet;

// A spreadsheet of whatever a data-aware grid shows: every column of the grid
// in its order, visible or not, with the column's title (the field name where
// it has none), and the rows of the data set behind the grid. The grid does
// not repaint while the rows are written.

/// Copies the rows of `query` into a new spreadsheet under `grid`'s column
/// titles: one worksheet "jlbtj", the titles in row 1, then one text cell per
/// column and row. The workbook goes under the user's temporary directory,
/// with a name of its own, and is opened in the desktop's spreadsheet
/// application; the progress window counts the rows meanwhile. The query is
/// left on its last row. A closed query, or a workbook that cannot be written
/// or opened, raises an error (rows already written are still saved and
/// opened); where the desktop has nothing that opens a workbook, or its opener
/// fails, the error names the saved file's full path.
void exportGridToSpreadsheet(DataSet &query, DataGrid &grid);
