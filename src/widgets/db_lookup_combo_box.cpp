/*
 * Fills a combo box from one data set and ties the choice to a field of another. m_keys runs
 * parallel to the entries, so an entry's index finds its key. The bound row's values select an
 * entry through showCurrent(), and a user's choice is written back through onActivated().
 */
#include "widgets/db_lookup_combo_box.h"

#include "core/dataset.h"
#include "core/toolkit.h"

DBLookupComboBox::DBLookupComboBox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    // This signal also comes from changes made in code, so a reload is left out; activated() below
    // comes from the user alone and may write the field.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_reloading)
            m_chosenKey = keyValue();
    });
    connect(this, &QComboBox::activated, this,
            [this](int index) { toolkit().guard([&] { onActivated(index); }); });
}

void DBLookupComboBox::setListSource(DataSet *list, const QString &keyField, const QString &listField)
{
    if (m_list)
        disconnect(m_list, nullptr, this, nullptr);
    m_list = list;
    m_keyField = keyField;
    m_listField = listField;
    if (m_list)
        connect(m_list, &DataSet::reset, this, &DBLookupComboBox::reloadList);
    reloadList();
}

void DBLookupComboBox::bind(DataSet *dataSet, const QString &dataField)
{
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    m_dataField = dataField;
    if (m_dataSet)
        connect(m_dataSet, &DataSet::currentValuesChanged, this, &DBLookupComboBox::showCurrent);
    showCurrent();
}

void DBLookupComboBox::setAllowClear(bool allow)
{
    // The empty entry shifts the others by one: keys A and B then stand at 1 and 2, so the list is
    // built anew.
    m_allowClear = allow;
    reloadList();
}

void DBLookupComboBox::matchKeysAsStored(Engine engine)
{
    m_keyEquality.emplace(engine);
    if (m_dataSet)
        showCurrent();
}

void DBLookupComboBox::reloadList()
{
    m_reloading = true;
    clear();
    m_keys.clear();
    if (m_allowClear) {
        addItem(QString());
        m_keys.append(QString());
    }
    if (m_list && m_list->isActive()) {
        const int keyColumn = m_list->fieldIndex(m_keyField);
        const int listColumn = m_list->fieldIndex(m_listField);
        for (int row = 0; row < m_list->recordCount(); ++row) {
            // A key is added even when the key field is missing, to keep m_keys in step with the
            // entries.
            m_keys.append(keyColumn >= 0 ? m_list->textAt(row, keyColumn) : QString());
            addItem(listColumn >= 0 ? m_list->textAt(row, listColumn) : QString());
        }
    }
    if (m_dataSet)
        showCurrent();
    else
        selectKey(m_chosenKey);
    // Cleared after the selection, so a chosen key this list lacks stays in m_chosenKey and is
    // selected again once a later read brings it back.
    m_reloading = false;
}

QString DBLookupComboBox::keyValue() const
{
    const int index = currentIndex();
    return index >= 0 && index < m_keys.size() ? m_keys.at(index) : QString();
}

QString DBLookupComboBox::shownText() const { return currentIndex() >= 0 ? currentText() : QString(); }

void DBLookupComboBox::selectKey(const QString &key)
{
    // The entry whose key equals the value, or nothing.
    int index = -1;
    // Without the empty entry an empty key selects nothing, even if some row of the list has an
    // empty key.
    if (!key.isEmpty() || m_allowClear)
        index = int(m_keyEquality ? m_keyEquality->indexIn(m_keys, key) : m_keys.indexOf(key));
    setCurrentIndex(index);
}

void DBLookupComboBox::showCurrent()
{
    if (!m_dataSet)
        return;
    QString key;
    if (m_dataSet->isActive() && m_dataSet->currentRow() >= 0 && m_dataSet->hasField(m_dataField))
        key = m_dataSet->text(m_dataField);
    selectKey(key);
}

void DBLookupComboBox::onActivated(int index)
{
    if (!m_dataSet)
        return; // unbound: the choice is simply kept
    if (!m_dataSet->isActive()) {
        showCurrent(); // no row is shown, so there is none to change
        return;
    }
    const QString key = index >= 0 && index < m_keys.size() ? m_keys.at(index) : QString();
    // A row already being edited or added needs no second edit().
    if (m_dataSet->state() == DataSet::State::Browse)
        m_dataSet->edit();
    m_dataSet->setValue(m_dataField, key);
}
