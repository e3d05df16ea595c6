/*
 * Paints the label's text twice, the black copy first so that the coloured one lies on top.
 */
#include "app/shadow_label.h"

#include <QPainter>

namespace {
constexpr int shadowOffset = 2;
}

ShadowLabel::ShadowLabel(QWidget *parent) : QLabel(parent) {}

void ShadowLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setFont(font());
    // Cut by the offset at the right and bottom, so that the shifted rectangle still ends within
    // the contents area.
    const QRect area = contentsRect().adjusted(0, 0, -shadowOffset, -shadowOffset);
    painter.setPen(Qt::black);
    painter.drawText(area.translated(shadowOffset, shadowOffset), int(alignment()), text());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(area, int(alignment()), text());
}
