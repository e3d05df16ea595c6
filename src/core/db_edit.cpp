/*
 * Ties a line edit to one field of a DataSet in both directions. Signals of the set lead to
 * showCurrent(), which displays the current row's text, and typing leads to onTextEdited(), which
 * writes to the set's edit buffer.
 */
#include "core/db_edit.h"

#include "core/dataset.h"
#include "core/password.h"
#include "core/toolkit.h"

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        toolkit().guard([&] { onTextEdited(text); });
    });
}

void DBEdit::bind(DataSet *dataSet, const QString &field)
{
    // Without this, signals of the earlier set would still refresh the control.
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    m_field = field;
    if (m_dataSet) {
        connect(m_dataSet, &DataSet::currentChanged, this, &DBEdit::showCurrent);
        connect(m_dataSet, &DataSet::reset, this, &DBEdit::showCurrent);
        connect(m_dataSet, &DataSet::rowChanged, this, [this](int row) {
            if (m_dataSet && row == m_dataSet->currentRow())
                showCurrent();
        });
    }
    showCurrent();
}

void DBEdit::setMasked(bool masked)
{
    m_masked = masked;
    setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    showCurrent();
}

void DBEdit::showCurrent()
{
    QString text;
    if (m_dataSet && m_dataSet->isActive() && m_dataSet->currentRow() >= 0
        && m_dataSet->hasField(m_field))
        text = m_dataSet->text(m_field);
    if (m_masked && !text.isEmpty())
        text = passwordMask();
    // Typing comes back here through setValue() and rowChanged. Skipping an equal text keeps the
    // cursor in place.
    if (text != this->text())
        setText(text);
}

void DBEdit::onTextEdited(const QString &text)
{
    if (!m_dataSet || isReadOnly())
        return;
    // setValue() throws in Browse, so the first keystroke starts the edit.
    if (m_dataSet->state() == DataSet::State::Browse)
        m_dataSet->edit();
    m_dataSet->setValue(m_field, text);
}
