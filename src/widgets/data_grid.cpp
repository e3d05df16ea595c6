/*
 * Shows a data set in a table view and keeps the current row of both the same. A row selected in
 * the view goes to the data set through moveTo(), and the data set's currentChanged comes back
 * through followDataSet(). Two flags tell the grid's own changes from the user's: m_syncing for
 * the current row, m_applyingWidths for the column widths.
 */
#include "widgets/data_grid.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>

#include "core/dataset.h"
#include "core/toolkit.h"
#include "widgets/dataset_model.h"

DataGrid::DataGrid(QWidget *parent)
    : QTableView(parent), m_model(new DataSetModel(this)), m_readingStatus(new QLabel(this))
{
    m_readingStatus->setObjectName(QStringLiteral("readingStatus"));
    m_readingStatus->setAutoFillBackground(true);
    m_readingStatus->setMargin(3);
    m_readingStatus->hide();
    // Must come before the connection to selectionModel() below, because setModel() gives the view
    // a new selection model.
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("▶")) + 8);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { onCurrentRowChanged(current); });
    // clicked() comes from the mouse only; keyboard moves change the current
    // row without it.
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid())
            Q_EMIT cellClicked(m_model->columnAt(index.column()));
    });
    // A reset rebuilds the header's sections at its default width; only a
    // resize outside that and our own widths is the user's.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { m_applyingWidths = true; });
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyWidths();
        followDataSet();
    });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int width) { rememberWidth(section, width); });
}

void DataGrid::setDataSet(DataSet *dataSet)
{
    if (DataSet *old = m_model->dataSet())
        disconnect(old, nullptr, this, nullptr);
    // The model connects to the data set before the grid does, so it has handled a shared signal
    // by the time the grid's slots run.
    m_model->setDataSet(dataSet);
    if (dataSet) {
        connect(dataSet, &DataSet::currentChanged, this, [this] { followDataSet(); });
        connect(dataSet, &DataSet::readProgress, this, &DataGrid::showReadProgress);
        connect(dataSet, &DataSet::reset, this, &DataGrid::showReadProgress);
    }
    followDataSet();
    showReadProgress();
}

DataSet *DataGrid::dataSet() const { return m_model->dataSet(); }

void DataGrid::setColumns(const QList<GridColumn> &columns)
{
    m_columns = columns;
    // Emptied before the model gets the list, whose reset runs applyWidths() at once and would
    // bring the dragged widths back.
    m_widthsSet.clear();
    m_model->setColumns(columns);
}

QList<GridColumn> DataGrid::listedColumns() const
{
    if (!m_columns.isEmpty() || !dataSet())
        return m_columns;
    QList<GridColumn> all;
    for (const QString &field : dataSet()->fieldNames())
        all.append(GridColumn{field});
    return all;
}

QList<GridColumn> DataGrid::columns() const
{
    QList<GridColumn> result = listedColumns();
    // Counts model columns, which invisible columns lack: with A shown, B invisible and C shown, C
    // takes the width of model column 1.
    int shown = 0;
    for (GridColumn &column : result) {
        if (column.visible && shown < m_model->columnCount())
            column.width = columnWidth(shown++);
    }
    return result;
}

void DataGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    m_model->setEditable(!readOnly);
    setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                   | QAbstractItemView::AnyKeyPressed);
}

void DataGrid::applyWidths()
{
    m_applyingWidths = true;
    for (int column = 0; column < m_model->columnCount(); ++column) {
        const GridColumn &shown = m_model->columnAt(column);
        // A dragged width wins over the declared one: a column declared 80 wide and dragged to 120
        // gets 120 again after a reset.
        setColumnWidth(column, m_widthsSet.value(shown.field.toLower(), shown.width));
    }
    m_applyingWidths = false;
}

void DataGrid::rememberWidth(int modelColumn, int width)
{
    if (m_applyingWidths || modelColumn < 0 || modelColumn >= m_model->columnCount())
        return;
    m_widthsSet.insert(m_model->columnAt(modelColumn).field.toLower(), width);
}

void DataGrid::followDataSet()
{
    // Show the data set's current row without moving it back.
    DataSet *ds = dataSet();
    const int row = ds ? ds->currentRow() : -1;
    // With no current row on either side both numbers are -1, and nothing is left to do. A row
    // that is current but not selected still goes on, to be selected.
    if (selectionModel()->currentIndex().row() == row && (row < 0 || selectionModel()->isRowSelected(row, {})))
        return;
    m_syncing = true;
    if (row < 0 || m_model->columnCount() == 0) {
        selectionModel()->clear();
    } else {
        const int column = std::max(0, currentIndex().column());
        selectionModel()->setCurrentIndex(m_model->index(row, column),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    m_syncing = false;
}

void DataGrid::onCurrentRowChanged(const QModelIndex &current)
{
    DataSet *ds = dataSet();
    // The current index turns invalid when the model takes its rows out; that must not move the
    // data set.
    if (m_syncing || !ds || !current.isValid())
        return;
    // If row 5 is selected and the data set stays on row 2, the check below sees the difference
    // and followDataSet() puts the view back on 2.
    toolkit().guard([&] { ds->moveTo(current.row()); });
    // A post that failed keeps the data set where it was: show that row.
    if (ds->currentRow() != current.row())
        followDataSet();
}

void DataGrid::showReadProgress()
{
    DataSet *ds = dataSet();
    if (!ds || !ds->isReading()) {
        m_readingStatus->hide();
        return;
    }
    m_readingStatus->setText(QStringLiteral("正在读取… %1 条").arg(ds->fetchedCount()));
    // The label's position is worked out from its size, so it is sized to the new text first.
    m_readingStatus->adjustSize();
    placeReadingStatus();
    m_readingStatus->show();
    m_readingStatus->raise();
}

void DataGrid::placeReadingStatus()
{
    // The lower right corner of the rows' area.
    const QRect rows = viewport()->geometry();
    m_readingStatus->move(rows.right() - m_readingStatus->width(), rows.bottom() - m_readingStatus->height());
}

void DataGrid::resizeEvent(QResizeEvent *event)
{
    // The base class goes first, since it lays out the headers and so can move the viewport the
    // label is placed by.
    QTableView::resizeEvent(event);
    placeReadingStatus();
}
