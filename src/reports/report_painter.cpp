#include "reports/report_painter.h"

#include <QPainter>

namespace {

int textFlags(const ReportElement &element)
{
    int flags = Qt::TextSingleLine | Qt::AlignVCenter | (element.centred ? Qt::AlignHCenter : Qt::AlignLeft);
    // A label sized to its caption never cuts it, whatever rounding the
    // device's glyphs add.
    if (element.sizesToText)
        flags |= Qt::TextDontClip;
    return flags;
}

void drawText(QPainter &painter, const ReportTemplate &report, const ReportElement &element, const QString &text)
{
    painter.setFont(report.font(element.font));
    painter.setPen(Qt::black);
    painter.drawText(QRectF(element.geometry), textFlags(element), text);
}

void drawElement(QPainter &painter, const ReportTemplate &report, const ReportElement &element, int row,
                 int pageNumber, const FieldTextSource &fieldText)
{
    const QRect &box = element.geometry;
    switch (element.kind) {
    case ReportElement::Kind::Label: drawText(painter, report, element, element.text); break;
    case ReportElement::Kind::DataText:
        drawText(painter, report, element, row >= 0 ? fieldText(row, element.text) : QString());
        break;
    case ReportElement::Kind::PageNumber: drawText(painter, report, element, QString::number(pageNumber)); break;
    case ReportElement::Kind::Rectangle:
        // Pixel for pixel: a one-pixel border inside the box, white within.
        painter.fillRect(box, Qt::black);
        painter.fillRect(box.adjusted(1, 1, -1, -1), Qt::white);
        break;
    case ReportElement::Kind::HorizontalLine:
        painter.fillRect(QRect(box.left(), box.top(), box.width(), 1), Qt::black);
        break;
    }
}

} // namespace

void paintReportPage(QPainter &painter, const ReportTemplate &report, const ReportPage &page, int pageNumber,
                     const FieldTextSource &fieldText)
{
    for (const PlacedBand &placed : page) {
        const ReportBand &band = report.band(placed.band);
        painter.save();
        painter.translate(0, placed.top);
        // A band shows nothing below its own height (so a cell's rectangle,
        // one pixel higher, leaves its bottom line to the next row); to the
        // right the table may run on to the sheet's edge.
        const QRect strip(0, 0, report.sheetWidth(), band.height);
        painter.setClipRect(strip);
        painter.fillRect(QRect(0, 0, report.bandWidth(), band.height), Qt::white);
        for (const ReportElement &element : band.elements) {
            if (element.enabled)
                drawElement(painter, report, element, placed.row, pageNumber, fieldText);
        }
        painter.restore();
    }
}
