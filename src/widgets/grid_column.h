#pragma once

#include <QMetaType>
#include <QString>

/// One column of a data-aware grid.
struct GridColumn {
    QString field;
    QString title; ///< empty: the field name is shown
    int width = 64;
    bool visible = true;
    bool masked = false;                            ///< a password column: shows a fixed mask
    Qt::Alignment titleAlignment = Qt::AlignCenter; ///< of the title in the header
    /// A field of the row that, when it is a number other than 0, shows the
    /// cell in red with alertText after its text; empty: none.
    QString alertField;
    QString alertText;

    /// The text of the column header.
    QString caption() const { return title.isEmpty() ? field : title; }

    bool operator==(const GridColumn &) const = default;
};

Q_DECLARE_METATYPE(GridColumn)
