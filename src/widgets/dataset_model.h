#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

#include "core/dataset.h"
#include "widgets/grid_column.h"

/// The table-model face of a data set for grids: one model column per
/// visible grid column, one model row per data-set row.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataSetModel(QObject *parent = nullptr);

    void setDataSet(DataSet *dataSet);
    DataSet *dataSet() const { return m_dataSet; }
    /// The grid's columns; invisible ones get no model column.
    void setColumns(const QList<GridColumn> &columns);
    /// The visible column shown at a model column.
    const GridColumn &columnAt(int modelColumn) const;
    void setEditable(bool editable);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    void rebuild();
    void replaceRows(int rows);
    void moveIndicator();
    QString indicator() const;
    bool isAlerted(const QModelIndex &index) const;
    QList<GridColumn> effectiveColumns() const;

    QPointer<DataSet> m_dataSet;
    QList<GridColumn> m_columns; // as set by the grid
    QList<GridColumn> m_visible; // shown, in order
    QList<int> m_fieldIndex;     // per visible column: field in the data set, -1 if none
    QList<int> m_alertIndex;     // per visible column: its alert field in the data set, -1 if none
    bool m_editable = false;
    int m_rowCount = 0;      // follows the data set's row signals
    int m_indicatorRow = -1; // the row the indicator stands on
};
