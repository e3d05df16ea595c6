#pragma once

// Helpers shared by the tests of the employee screens: readable message
// boxes, and typing and choosing like a user.

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QTest>

#include "core/app_info.h"
#include "recording/recording_toolkit.h"

namespace employee_test {

using Box = RecordingToolkit::Box;
using Kind = RecordingToolkit::Kind;

/// One line per box, so a failing comparison shows what was shown instead.
inline QString describe(const Box &box)
{
    static const QStringList kinds{QStringLiteral("notice"),
                                   QStringLiteral("confirm"),
                                   QStringLiteral("question"),
                                   QStringLiteral("plain notice"),
                                   QStringLiteral("information dialog"),
                                   QStringLiteral("error box")};
    return QStringLiteral("%1 [%2] %3 (icon %4)")
        .arg(kinds.at(int(box.kind)), box.caption, box.text)
        .arg(int(box.icon));
}

inline QStringList describeAll(const QList<Box> &boxes)
{
    QStringList described;
    for (const Box &box : boxes)
        described.append(describe(box));
    return described;
}

/// A notice or confirm box of caption 系统提示 with the information icon.
inline Box prompt(Kind kind, const QString &text)
{
    return {kind, text, QStringLiteral("系统提示"), BoxIcon::Information};
}

inline Box plainNotice(const QString &text)
{
    return {Kind::PlainNotice, text, applicationTitle(), BoxIcon::None};
}

inline Box informationDialog(const QString &text)
{
    return {Kind::InformationDialog, text, QStringLiteral("Information"), BoxIcon::Information};
}

/// Types text key by key at the cursor (Chinese included).
inline void typeText(QLineEdit *box, const QString &text)
{
    for (QChar c : text)
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

/// Replaces the whole text by typing, as a user who selects all and types.
inline void retype(QLineEdit *box, const QString &text)
{
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Backspace);
    typeText(box, text);
}

/// Picks an entry with the keyboard; false when the box does not offer it or
/// does not take a choice.
inline bool choose(QComboBox *box, const QString &entry)
{
    QTest::keyClick(box, Qt::Key_Home);
    while (box->currentText() != entry && box->currentIndex() + 1 < box->count()) {
        const int before = box->currentIndex();
        QTest::keyClick(box, Qt::Key_Down);
        if (box->currentIndex() == before)
            break;
    }
    return box->currentText() == entry;
}

/// The visible windows of one screen, in no particular order.
template <class Screen> QList<Screen *> openWindows()
{
    QList<Screen *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *screen = qobject_cast<Screen *>(widget); screen && screen->isVisible())
            windows.append(screen);
    }
    return windows;
}

} // namespace employee_test
