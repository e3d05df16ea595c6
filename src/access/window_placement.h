#pragma once

#include <QRect>
#include <QScreen>
#include <QWidget>

/// The fixed place on the screen where the request screens and the payroll
/// reports open.
inline constexpr QPoint designedScreenPlace{219, 176};

/// Moves a top-level window to the centre of its screen's available area.
inline void centreOnScreen(QWidget &window)
{
    QRect placed(QPoint(), window.size());
    placed.moveCenter(window.screen()->availableGeometry().center());
    window.move(placed.topLeft());
}
