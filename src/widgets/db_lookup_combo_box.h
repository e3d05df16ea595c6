#pragma once

#include <optional>

#include <QComboBox>
#include <QPointer>

#include "core/dataset.h"
#include "core/stored_text_equality.h"

/// A lookup combo box: lists one column of a list data set. Bound to a field
/// of another data set, it shows the entry whose key equals that field of the
/// current row (or nothing), and a choice writes the key into the field at
/// once, putting the row into editing; while that data set is closed a choice
/// changes nothing. Unbound, it just remembers the choice.
class DBLookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget *parent = nullptr);

    /// The list: keyField is matched against the bound field, listField shown.
    void setListSource(DataSet *list, const QString &keyField, const QString &listField);
    void bind(DataSet *dataSet, const QString &dataField);
    /// Offers an empty first entry that clears the choice.
    void setAllowClear(bool allow);
    /// Matches the bound field against the keys as the engine's text columns
    /// compare, for a key the database itself joins on; by default the key
    /// must equal the field exactly.
    void matchKeysAsStored(Engine engine);

    /// The key of the entry shown; empty when none is.
    QString keyValue() const;
    /// The text shown; empty when nothing is.
    QString shownText() const;
    /// Re-reads the list's rows (after the list data set was re-run).
    void reloadList();

private:
    void showCurrent();
    void onActivated(int index);
    void selectKey(const QString &key);

    QPointer<DataSet> m_list;
    QString m_keyField;
    QString m_listField;
    QPointer<DataSet> m_dataSet;
    QString m_dataField;
    bool m_allowClear = false;
    QStringList m_keys;
    std::optional<StoredTextEquality> m_keyEquality;
    QString m_chosenKey; // unbound mode: survives a re-read of the list
    bool m_reloading = false;
};
