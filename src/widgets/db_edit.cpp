#include "widgets/db_edit.h"

#include "core/dataset.h"
#include "core/password.h"
#include "core/toolkit.h"

namespace {

// What an edit put into the mask: the text between the part it left at the
// start and the part it left at the end. Backspacing into the mask leaves
// nothing, so the new value is empty.
QString typedOverMask(const QString &mask, const QString &edited)
{
    qsizetype prefix = 0;
    while (prefix < mask.size() && prefix < edited.size() && mask[prefix] == edited[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < mask.size() - prefix && suffix < edited.size() - prefix
           && mask[mask.size() - 1 - suffix] == edited[edited.size() - 1 - suffix])
        ++suffix;
    return edited.mid(prefix, edited.size() - prefix - suffix);
}

bool isEditing(const DataSet *dataSet)
{
    return dataSet->state() == DataSet::State::Edit || dataSet->state() == DataSet::State::Insert;
}

} // namespace

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString &text) { toolkit().guard([&] { onTextEdited(text); }); });
}

void DBEdit::bind(DataSet *dataSet, const QString &field)
{
    if (m_dataSet)
        disconnect(m_dataSet, nullptr, this, nullptr);
    m_dataSet = dataSet;
    m_field = field;
    if (m_dataSet)
        connect(m_dataSet, &DataSet::currentValuesChanged, this, &DBEdit::showCurrent);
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
    if (m_dataSet && m_dataSet->isActive() && m_dataSet->currentRow() >= 0 && m_dataSet->hasField(m_field))
        text = m_dataSet->text(m_field);
    // A value being typed into a masked box stays as typed; only a value the
    // box did not type is replaced by the mask.
    if (m_masked && !m_showingMask && m_dataSet && isEditing(m_dataSet) && text == this->text())
        return;
    m_showingMask = m_masked && !text.isEmpty();
    if (m_showingMask)
        text = passwordMask();
    if (text != this->text())
        setText(text);
}

void DBEdit::onTextEdited(const QString &text)
{
    if (!m_dataSet || isReadOnly())
        return;
    if (!m_dataSet->isActive()) {
        showCurrent(); // no row is shown, so there is none to change
        return;
    }
    QString typed = text;
    if (m_showingMask) {
        // The mask stands for the stored value and is no text of its own.
        typed = typedOverMask(passwordMask(), text);
        m_showingMask = false;
        setText(typed);
    }
    if (m_dataSet->state() == DataSet::State::Browse)
        m_dataSet->edit();
    m_dataSet->setValue(m_field, typed);
}
