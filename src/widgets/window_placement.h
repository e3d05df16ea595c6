#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

// Where windows open and how large they are. A window designed by its outer
// size counts the frame the window manager draws around it: the title bar and
// the borders are part of the size, and a place is that of the frame's
// top-left corner.

/// The fixed place on the screen where the request screens and the payroll
/// reports open.
inline constexpr QPoint designedScreenPlace{219, 176};

/// A rectangle of `size` with its centre on the centre of `area`.
QRect centredIn(const QRect &area, const QSize &size);

/// The part of the window's screen that windows may take (without panels).
QRect availableScreenArea(const QWidget &window);

/// The same over every screen of the desktop together.
QRect availableDesktopArea(const QWidget &window);

/// Moves a top-level window, by its client size, to the centre of its screen's
/// available area.
void centreOnScreen(QWidget &window);

/// Gives a top-level window the outer rectangle `outer`, frame included. The
/// client area takes the whole rectangle at first; once the shown window has
/// been framed by the window manager, the client shrinks by the frame, once,
/// so that a size the user sets later stays. Where no frame is ever reported
/// (no window manager) the client keeps the whole rectangle.
void setOuterGeometry(QWidget &window, const QRect &outer);
