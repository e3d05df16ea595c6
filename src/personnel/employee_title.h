#pragma once

#include <QColor>
#include <QGraphicsDropShadowEffect>
#include <QWidget>

/// The employee screens' heading stands on a light shadow one pixel down and
/// to the right.
inline void addTitleShadow(QWidget *title)
{
    auto *shadow = new QGraphicsDropShadowEffect(title);
    shadow->setOffset(1, 1);
    shadow->setBlurRadius(0);
    shadow->setColor(QColor(255, 200, 200));
    title->setGraphicsEffect(shadow);
}
