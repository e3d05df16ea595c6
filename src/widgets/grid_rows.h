#pragma once

#include <vector>

#include <QList>
#include <QString>

#include "widgets/grid_column.h"

class DataGrid;
class DataSet;

// What the spreadsheet export and the direct print share while they walk the
// rows of the data set behind a grid.

/// Keeps the grid from repainting while a routine runs through its rows.
class GridUpdatesBlocked {
public:
    explicit GridUpdatesBlocked(DataGrid &grid);
    ~GridUpdatesBlocked();
    GridUpdatesBlocked(const GridUpdatesBlocked &) = delete;
    GridUpdatesBlocked &operator=(const GridUpdatesBlocked &) = delete;

private:
    DataGrid &m_grid;
    bool m_wasEnabled;
};

/// The result column of each grid column's field, looked up once; a field the
/// data set lacks raises FieldNotFound. The rows are then read by number, so
/// the data set's current row (and with it the grid and every bound control)
/// does not move for each row.
std::vector<int> fieldColumns(const DataSet &dataSet, const QList<GridColumn> &columns);

/// What the grid shows in a cell: the field's text, or the mask for a password.
QString cellText(const DataSet &dataSet, const GridColumn &column, int row, int field);
