/*
 * Resolves every grid column to a field number once, so that cell texts can then be read by row
 * and number alone, and holds off the grid's repainting for as long as a guard object lives.
 */
#include "widgets/grid_rows.h"

#include "core/dataset.h"
#include "core/errors.h"
#include "core/password.h"
#include "widgets/data_grid.h"

// The earlier state is remembered, so an inner guard does not switch updates back on too soon.
GridUpdatesBlocked::GridUpdatesBlocked(DataGrid &grid) : m_grid(grid), m_wasEnabled(grid.updatesEnabled())
{
    m_grid.setUpdatesEnabled(false);
}

GridUpdatesBlocked::~GridUpdatesBlocked() { m_grid.setUpdatesEnabled(m_wasEnabled); }

std::vector<int> fieldColumns(const DataSet &dataSet, const QList<GridColumn> &columns)
{
    std::vector<int> fields;
    for (const GridColumn &column : columns) {
        const int field = dataSet.fieldIndex(column.field);
        if (field < 0)
            throw FieldNotFound(column.field);
        fields.push_back(field);
    }
    return fields;
}

QString cellText(const DataSet &dataSet, const GridColumn &column, int row, int field)
{
    const QString text = dataSet.textAt(row, field);
    // An empty masked field stays blank.
    return column.masked && !text.isEmpty() ? passwordMask() : text;
}
