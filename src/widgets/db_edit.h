#pragma once

#include <QLineEdit>
#include <QPointer>

#include "core/dataset.h"

/// An edit box bound to one field of a data set's current row. Typing puts
/// the row into editing and writes the field; while the data set is closed
/// typing changes nothing.
class DBEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);

    void bind(DataSet *dataSet, const QString &field);
    QString field() const { return m_field; }
    /// A password field: shows the fixed mask instead of the stored value.
    /// Typing over the mask starts a new value made of just what was typed,
    /// which stays in the box (hidden by the echo mode) while the row is edited.
    void setMasked(bool masked);

private:
    void showCurrent();
    void onTextEdited(const QString &text);

    QPointer<DataSet> m_dataSet;
    QString m_field;
    bool m_masked = false;
    bool m_showingMask = false; // the box holds the mask of a stored value
};
