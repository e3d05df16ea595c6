/*
 * Presents a data set to Qt's views without copying its rows: data() reads each cell from the data
 * set when asked. The model itself holds the visible columns, the field numbers that go with them
 * and a row count. The data set's signals become Qt's row notifications, and m_rowCount changes
 * just between a begin call and its end call, as views require. A reset or a new column list goes
 * through rebuild(), which swaps the rows alone where the columns allow it.
 */
#include "widgets/dataset_model.h"

#include <QColor>

#include "core/dataset.h"
#include "core/password.h"

DataSetModel::DataSetModel(QObject *parent) : QAbstractTableModel(parent) {}

void DataSetModel::setDataSet(DataSet *dataSet)
{
    if (m_dataSet == dataSet)
        return;
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    if (m_dataSet) {
        connect(m_dataSet, &DataSet::reset, this, &DataSetModel::rebuild);
        connect(m_dataSet, &DataSet::rowInserted, this, [this](int row) {
            beginInsertRows({}, row, row);
            ++m_rowCount;
            endInsertRows();
        });
        connect(m_dataSet, &DataSet::rowsAppended, this, [this](int first, int last) {
            beginInsertRows({}, first, last);
            // Both ends are included: rows 100 to 149 add 50.
            m_rowCount += last - first + 1;
            endInsertRows();
        });
        connect(m_dataSet, &DataSet::rowRemoved, this, [this](int row) {
            beginRemoveRows({}, row, row);
            --m_rowCount;
            endRemoveRows();
        });
        connect(m_dataSet, &DataSet::currentChanged, this, &DataSetModel::moveIndicator);
        // The state matters as well as the row, because the arrow turns into a star when a row is
        // being added.
        connect(m_dataSet, &DataSet::stateChanged, this, &DataSetModel::moveIndicator);
        connect(m_dataSet, &DataSet::rowChanged, this, [this](int row) {
            // Without columns the last index would be invalid, and a row the model does not have
            // yet has nothing to repaint.
            if (row >= 0 && row < rowCount() && columnCount() > 0)
                Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
        });
    }
    rebuild();
}

void DataSetModel::setColumns(const QList<GridColumn> &columns)
{
    m_columns = columns;
    rebuild();
}

QList<GridColumn> DataSetModel::effectiveColumns() const
{
    if (!m_columns.isEmpty() || !m_dataSet)
        return m_columns;
    QList<GridColumn> all;
    for (const QString &field : m_dataSet->fieldNames())
        all.append(GridColumn{field});
    return all;
}

void DataSetModel::rebuild()
{
    const bool active = m_dataSet && m_dataSet->isActive();
    QList<GridColumn> visible;
    QList<int> fieldIndex;
    QList<int> alertIndex;
    for (const GridColumn &column : effectiveColumns()) {
        if (!column.visible)
            continue;
        visible.append(column);
        fieldIndex.append(active ? m_dataSet->fieldIndex(column.field) : -1);
        alertIndex.append(active && !column.alertField.isEmpty() ? m_dataSet->fieldIndex(column.alertField) : -1);
    }
    // Set outside the branches below because a change of alert fields alone does not cause a
    // reset.
    m_alertIndex = alertIndex;
    // The rows are read straight from the data set's snapshot, so this costs
    // nothing per row. Rows still being read follow as they arrive. A data
    // set closed to be read again keeps its columns' fields meanwhile.
    const int rows = active ? m_dataSet->fetchedCount() : 0;
    // While the data set is closed the new field numbers are all -1, so they are not compared and
    // the old ones stay. If it opens again with a column's field moved from 2 to 3, the lists
    // differ and the model resets.
    if (visible == m_visible && (!active || fieldIndex == m_fieldIndex)) {
        replaceRows(rows);
    } else {
        beginResetModel();
        m_visible = visible;
        m_fieldIndex = fieldIndex;
        m_rowCount = rows;
        endResetModel();
    }
    // Comes after the rows, since the indicator's rows are checked against the new count.
    moveIndicator();
}

// The same columns over rows read again: the old rows go and the new ones
// come as rows, not as a reset, so the column headers stay what they were,
// also to an accessibility client that holds them.
void DataSetModel::replaceRows(int rows)
{
    // Going from 3 rows to 5 removes 0 to 2, then inserts 0 to 4. An empty side is skipped, as its
    // range would end at -1.
    if (m_rowCount > 0) {
        beginRemoveRows({}, 0, m_rowCount - 1);
        m_rowCount = 0;
        endRemoveRows();
    }
    if (rows > 0) {
        beginInsertRows({}, 0, rows - 1);
        m_rowCount = rows;
        endInsertRows();
    }
}

// The reference points into m_visible, which a rebuild can replace, so do not keep it. The column
// must be in range.
const GridColumn &DataSetModel::columnAt(int modelColumn) const { return m_visible.at(modelColumn); }

void DataSetModel::setEditable(bool editable) { m_editable = editable; }

int DataSetModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_rowCount; }

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

bool DataSetModel::isAlerted(const QModelIndex &index) const
{
    const int alert = m_alertIndex.value(index.column(), -1);
    // Any number but 0 raises the alert; a value that does not convert to a number counts as 0.
    // Callers make sure that there is a data set.
    return alert >= 0 && m_dataSet->valueAt(index.row(), alert).toInt() != 0;
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_dataSet)
        return {};
    if (role == Qt::ForegroundRole)
        return isAlerted(index) ? QVariant(QColor(Qt::red)) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const int field = m_fieldIndex.value(index.column(), -1);
    if (field < 0)
        return {};
    const QString text = m_dataSet->textAt(index.row(), field);
    // Comes before the alert text, so a masked cell can turn red but shows no alert text. The mask
    // goes out for the edit role too, and an empty value stays visibly empty.
    if (m_visible.at(index.column()).masked)
        return text.isEmpty() ? QString() : passwordMask();
    // The display role alone gets the alert text: "7" with the alert text "late" shows as "7
    // late", but an editor opens with "7".
    if (role == Qt::DisplayRole && isAlerted(index))
        return text.isEmpty() ? m_visible.at(index.column()).alertText
                              : text + u' ' + m_visible.at(index.column()).alertText;
    return text;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const bool titleColumn = orientation == Qt::Horizontal && section >= 0 && section < m_visible.size();
    if (role == Qt::TextAlignmentRole && titleColumn)
        return int(m_visible.at(section).titleAlignment.toInt());
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_visible.size() ? m_visible.at(section).caption() : QVariant();
    return section == m_indicatorRow ? indicator() : QVariant();
}

QString DataSetModel::indicator() const
{
    // The row indicator: an arrow on the current row, a star on a row being added.
    return m_dataSet && m_dataSet->state() == DataSet::State::Insert ? QStringLiteral("*") : QStringLiteral("▶");
}

void DataSetModel::moveIndicator()
{
    const int old = m_indicatorRow;
    m_indicatorRow = m_dataSet && m_dataSet->isActive() ? m_dataSet->currentRow() : -1;
    // Moving from row 2 to row 5 repaints both headers, one to lose the sign and one to get it.
    // The old row may be gone after a rebuild, hence the range check.
    for (const int row : {old, m_indicatorRow}) {
        if (row >= 0 && row < m_rowCount)
            Q_EMIT headerDataChanged(Qt::Vertical, row, row);
    }
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // A masked cell's editor would open with the mask as its text and could write that back as the
    // value.
    if (m_editable && m_fieldIndex.value(index.column(), -1) >= 0 && !m_visible.at(index.column()).masked)
        result |= Qt::ItemIsEditable;
    return result;
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    // setValue() takes no row, so the data set has to stand on the edited row first.
    m_dataSet->moveTo(index.row());
    m_dataSet->edit();
    m_dataSet->setValue(m_visible.at(index.column()).field, value);
    return true;
}
