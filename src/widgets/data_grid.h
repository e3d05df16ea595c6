#pragma once

#include <QHash>
#include <QList>
#include <QTableView>

#include "widgets/grid_column.h"

class DataSet;
class DataSetModel;
class QLabel;

/// A data-aware grid: shows a data set through its column list, follows the
/// current row, moves the data set when a row is selected, and tells cell
/// clicks (mouse only) with the column clicked. While the data set's rows are
/// still being read, a line in the grid's corner tells how many are there.
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);

    void setDataSet(DataSet *dataSet);
    DataSet *dataSet() const;
    /// The columns (all of them, invisible ones included), each shown at its
    /// declared width. Without a list the grid shows every field of the data set.
    void setColumns(const QList<GridColumn> &columns);
    /// The columns in grid order; a shown column with the width it has now,
    /// which the user may have dragged.
    QList<GridColumn> columns() const;
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    DataSetModel *dataModel() const { return m_model; }

Q_SIGNALS:
    /// A cell was clicked with the mouse; the data set is already on its row.
    void cellClicked(const GridColumn &column);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showReadProgress();
    void placeReadingStatus();
    void followDataSet();
    void onCurrentRowChanged(const QModelIndex &current);
    void applyWidths();
    void rememberWidth(int modelColumn, int width);
    QList<GridColumn> listedColumns() const;

    DataSetModel *m_model;
    QLabel *m_readingStatus;
    QList<GridColumn> m_columns;
    /// Widths the user gave columns, by lower-case field name: a re-read of
    /// the data set keeps them.
    QHash<QString, int> m_widthsSet;
    bool m_applyingWidths = false;
    bool m_readOnly = true;
    bool m_syncing = false;
};
