#pragma once

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QWidget>

#include "core/toolkit.h"

// The three ways the main menu opens a screen. Screens load their data when
// they show; an error while opening shows the error box and the main window
// stays usable.

/// A new instance every time, modeless, as a window of its own; it frees
/// itself when closed. `newest` (optional) is kept pointing at the latest.
template <class Screen>
Screen *openNewWindow(QPointer<Screen> *newest = nullptr)
{
    auto *screen = new Screen(nullptr);
    screen->setAttribute(Qt::WA_DeleteOnClose);
    if (newest)
        *newest = screen;
    toolkit().guard([&] { screen->show(); });
    return screen;
}

/// The same, as a child window inside the main window's frame.
template <class Screen>
Screen *openChildWindow(QMdiArea *frame, QPointer<Screen> *newest = nullptr)
{
    auto *screen = new Screen(nullptr);
    screen->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow *child = frame->addSubWindow(screen);
    child->setAttribute(Qt::WA_DeleteOnClose);
    if (newest)
        *newest = screen;
    toolkit().guard([&] { child->show(); });
    return screen;
}

/// At most one instance, owned by `owner`, shown modally; it frees itself when
/// closed and `instance` clears, so the next opening builds a fresh screen.
template <class Screen>
void openModal(QPointer<Screen> &instance, QWidget *owner)
{
    static_assert(std::is_base_of_v<QDialog, Screen>, "modal screens are dialogs");
    if (!instance) {
        instance = new Screen(owner);
        instance->setAttribute(Qt::WA_DeleteOnClose);
    }
    toolkit().guard([&] { instance->exec(); });
}
