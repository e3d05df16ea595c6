#pragma once

#include <functional>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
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
template <class Screen> Screen *openNewWindow(QPointer<Screen> *newest = nullptr)
{
    auto *screen = new Screen(nullptr);
    screen->setAttribute(Qt::WA_DeleteOnClose);
    if (newest)
        *newest = screen;
    toolkit().guard([&] { screen->show(); });
    return screen;
}

/// The same, as a child window inside the main window's frame.
template <class Screen> Screen *openChildWindow(QMdiArea *frame, QPointer<Screen> *newest = nullptr)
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

/// Closes the window a screen sits in: the child window that holds it inside
/// the main window's frame, or the screen's own window.
inline void closeScreenWindow(QWidget &screen)
{
    if (auto *child = qobject_cast<QMdiSubWindow *>(screen.parentWidget()))
        child->close();
    else
        screen.close();
}

/// The open instance of a modal screen, if any: the one home of these
/// pointers. A QPointer, so it clears itself when the screen is destroyed.
template <class Screen> QPointer<Screen> &modalInstance()
{
    static QPointer<Screen> instance;
    return instance;
}

/// At most one instance, owned by `owner`, shown modally; it frees itself when
/// closed and its modalInstance() clears, so the next opening builds a fresh screen.
/// `prepare` (optional) gets the new screen before it shows.
template <class Screen> void openModal(QWidget *owner, const std::function<void(Screen &)> &prepare = {})
{
    static_assert(std::is_base_of_v<QDialog, Screen>, "modal screens are dialogs");
    QPointer<Screen> &instance = modalInstance<Screen>();
    if (!instance) {
        instance = new Screen(owner);
        instance->setAttribute(Qt::WA_DeleteOnClose);
        if (prepare)
            prepare(*instance);
    }
    toolkit().guard([&] { instance->exec(); });
}

/// Places a window of its own over the middle of the main window, for
/// screens that open centred on it; without a main window it stays put.
inline void centreOnMainWindow(QWidget &screen)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *main = qobject_cast<QMainWindow *>(window);
        if (main && main->isVisible()) {
            screen.move(main->frameGeometry().center() - screen.rect().center());
            return;
        }
    }
}
