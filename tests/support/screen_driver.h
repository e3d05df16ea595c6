#pragma once

#include <QComboBox>
#include <QObject>
#include <QString>

class QAbstractItemView;
class QTableView;

// Acting on a screen as a person does: controls found by object name, a mouse
// click on a grid cell, a list entry chosen by opening the box and clicking it.

/// The child of `root` with that object name; the test stops when there is none.
template <class Widget>
Widget *control(const QObject &root, const QString &name)
{
    auto *widget = root.findChild<Widget *>(name);
    if (!widget)
        qFatal("no control %s", qPrintable(name));
    return widget;
}

/// A mouse click on the cell, scrolled into view first.
void clickCell(QAbstractItemView *view, int row, int column = 0);

/// Opens the box's list and clicks the entry with that text.
void chooseEntry(QComboBox *box, const QString &text);

/// Drags the right edge of a column's title with the mouse, by `by` pixels
/// (negative: narrower), as a user widens a column.
void dragColumnEdge(QTableView *view, int column, int by);
