#pragma once

#include <type_traits>

#include <QComboBox>
#include <QObject>
#include <QString>
#include <QWidget>

class QAbstractItemView;
class QTableView;

// Acting on a screen as a person does: controls found by object name, a mouse
// click on a grid cell, a list entry chosen by opening the box and clicking it.

/// Records a missing control as a failure of the running test.
void reportMissingControl(const QString &name);

/// The child of `root` with that object name. When there is none, the running
/// test fails with the name and gets a hidden stand-in of the same type (owned
/// by `root`), so that the rest of the suite still runs.
template <class Control> Control *control(const QObject &root, const QString &name)
{
    if (auto *found = root.findChild<Control *>(name))
        return found;
    reportMissingControl(name);
    auto *owner = const_cast<QObject *>(&root);
    auto *standIn = new Control;
    if constexpr (std::is_base_of_v<QWidget, Control>)
        standIn->setParent(qobject_cast<QWidget *>(owner));
    else
        standIn->setParent(owner);
    return standIn;
}

/// A mouse click on the cell, scrolled into view first.
void clickCell(QAbstractItemView *view, int row, int column = 0);

/// Opens the box's list and clicks the entry with that text.
void chooseEntry(QComboBox *box, const QString &text);

/// Drags the right edge of a column's title with the mouse, by `by` pixels
/// (negative: narrower), as a user widens a column.
void dragColumnEdge(QTableView *view, int column, int by);
