/*
 * Computes where everything on a grid report goes, in report pixels, without drawing anything.
 * layOutGridReport chooses the orientation from the columns' total width, then places title,
 * labels, cells, closing line and footer; paginate afterwards needs only the band heights to
 * spread the rows over pages. The orientation has to be settled first, because the horizontal
 * positions are derived from the sheet width. Text sizes come in through TextMeasure, so the
 * result does not depend on one particular way of measuring.
 */
#include "reports/report_layout.h"

#include <QFontMetrics>
#include <QStringEncoder>

namespace {

// A label that sizes itself: its box follows the caption in its font.
void setCaption(ReportElement &label, const QString &caption, const ReportTemplate &report,
                const TextMeasure &measure)
{
    label.text = caption;
    const QFont font = report.font(label.font);
    // Changing the size keeps the top-left corner, so the label's top from the template survives
    // and the caller sets only its left edge.
    label.geometry.setSize({measure.width(caption, font), measure.height(font)});
}

int totalWidth(const QList<GridColumn> &columns)
{
    // Counts each column's full width although neighbours overlap by one pixel: three columns of
    // 100 give 300, while the drawn cells span 298.
    int total = 0;
    for (const GridColumn &column : columns)
        total += column.width;
    return total;
}

// A cell's text box: two pixels narrower than its rectangle, centred down the band.
ReportElement cellText(ReportElement::Kind kind, const QString &text, int left, int width, int bandHeight,
                       int textHeight)
{
    ReportElement element;
    element.kind = kind;
    element.text = text;
    // With a band 20 high and a text 14 high, a column of 80 gets a text box 78 wide whose top is
    // at 3.
    element.geometry = QRect(left, (bandHeight - textHeight) / 2, width - 2, textHeight);
    element.centred = true;
    return element;
}

// A cell's rectangle: one pixel higher than its band, so that consecutive rows
// share one border line.
ReportElement cellRectangle(int left, int width, int bandHeight)
{
    ReportElement element;
    element.kind = ReportElement::Kind::Rectangle;
    // In a 20-pixel band the rectangle is 21 high. Painting clips it to the band, so its bottom
    // border is not drawn here but appears as the top border of the row below.
    element.geometry = QRect(left, 0, width, bandHeight + 1);
    return element;
}

void addColumnCells(ReportTemplate &report, const QList<GridColumn> &columns, int x0, const TextMeasure &measure)
{
    ReportBand &header = report.band(BandKind::ColumnHeader);
    ReportBand &detail = report.band(BandKind::Detail);
    const int textHeight = measure.height(report.font(ReportFont::Default));
    int x = x0;
    for (const GridColumn &column : columns) {
        const int w = column.width;
        // The rectangles are filled with white when painted, so each has to lie behind its text or
        // it would wipe the text out.
        header.addInFront(
            cellText(ReportElement::Kind::Label, headerCaption(column), x, w, header.height, textHeight));
        header.addBehind(cellRectangle(x, w, header.height));
        detail.addBehind(cellRectangle(x, w, detail.height));
        // The text of a detail cell is the field name, not a value; painting looks up the value
        // for each row.
        detail.addInFront(cellText(ReportElement::Kind::DataText, column.field, x, w, detail.height, textHeight));
        // Neighbouring cells share one border line.
        x += w - 1;
    }
}

void placeClosingLine(ReportTemplate &report, const QList<GridColumn> &columns, int x0)
{
    // The last row has no row below to draw its bottom border, so this line at the top of the
    // summary band stands in for it. The template leaves it disabled until its width is known:
    // columns of 80 and 100 give 178.
    ReportElement &line = report.band(BandKind::Summary).element(QStringLiteral("closingLine"));
    int width = 0;
    for (const GridColumn &column : columns)
        width += column.width - 1;
    line.enabled = true;
    line.geometry = QRect(x0, 0, width, line.geometry.height());
}

// "第", the page number and "页": a group 100 pixels wide, centred on the sheet.
void placePageFooter(ReportTemplate &report, int sheetWidth)
{
    // The offsets 13 and 87 leave room for the 74-pixel number box between the two labels. On a
    // sheet 794 wide, d is 347 and the three parts start at 347, 360 and 434.
    const int d = sheetWidth > 100 ? (sheetWidth - 100) / 2 : 0;
    ReportBand &footer = report.band(BandKind::PageFooter);
    footer.element(QStringLiteral("pagePrefix")).geometry.moveLeft(d);
    footer.element(QStringLiteral("pageNumber")).geometry.moveLeft(d + 13);
    footer.element(QStringLiteral("pageSuffix")).geometry.moveLeft(d + 87);
}

} // namespace

int FontTextMeasure::height(const QFont &font) const { return QFontMetrics(font).height(); }

int FontTextMeasure::width(const QString &text, const QFont &font) const
{
    return QFontMetrics(font).horizontalAdvance(text);
}

int gbkByteLength(const QString &text)
{
    QStringEncoder gbk("GBK");
    if (gbk.isValid())
        return int(QByteArray(gbk.encode(text)).size());
    // A Qt without ICU knows no GBK; there every character outside ASCII that
    // GBK holds, all of Chinese among them, takes two bytes.
    int bytes = 0;
    // Counts UTF-16 code units: "工资A" gives 2 + 2 + 1 = 5, and a character stored as a surrogate
    // pair counts four.
    for (const QChar c : text)
        bytes += c.unicode() < 0x80 ? 1 : 2;
    return bytes;
}

QList<GridColumn> reportColumns(const QList<GridColumn> &gridColumns)
{
    QList<GridColumn> taken;
    for (const GridColumn &column : gridColumns) {
        if (column.visible && !column.field.trimmed().isEmpty())
            taken.append(column);
    }
    return taken;
}

QString headerCaption(const GridColumn &column)
{
    const QString title = column.caption();
    const qsizetype bar = title.indexOf(QLatin1Char('|'));
    // Only the first bar cuts: "A|B|C" becomes "B|C".
    return bar < 0 ? title : title.mid(bar + 1);
}

ReportTemplate layOutGridReport(const QList<GridColumn> &gridColumns, const QString &title, int recordCount,
                                const QDateTime &printTime, const TextMeasure &measure)
{
    ReportTemplate report;
    report.setOrientation(QPageLayout::Portrait);
    const QList<GridColumn> columns = reportColumns(gridColumns);
    const int t = totalWidth(columns);
    // A table exactly as wide as the portrait sheet stays in portrait. The sheet width is read
    // again below because switching the orientation changes it.
    if (report.sheetWidth() < t)
        report.setOrientation(QPageLayout::Landscape);
    const int w = report.sheetWidth();

    report.setTitle(title);
    ReportBand &pageHeader = report.band(BandKind::PageHeader);
    ReportElement &titleLabel = pageHeader.element(QStringLiteral("title"));
    setCaption(titleLabel, title, report, measure);
    // Ten pixels a byte is the estimate of the title's width.
    const int estimate = 10 * gbkByteLength(title);
    // A title of eight Chinese characters counts 16 bytes, so 160 pixels; on a sheet 794 wide it
    // starts at 317. The estimate sets only the position, while the label's width is the measured
    // one. A title estimated wider than the sheet starts at 0.
    titleLabel.geometry.moveLeft(w - estimate > 0 ? (w - estimate) / 2 : 0);

    // A table wider than even the landscape sheet starts at 0, and what passes the sheet's right
    // edge is clipped in painting.
    const int x0 = w >= t ? (w - t) / 2 : 0;
    ReportElement &recordCountLabel = pageHeader.element(QStringLiteral("recordCount"));
    setCaption(recordCountLabel, QStringLiteral("记录数：%1").arg(recordCount), report, measure);
    recordCountLabel.geometry.moveLeft(x0);

    addColumnCells(report, columns, x0, measure);
    placeClosingLine(report, columns, x0);

    // The print time starts below the right end of the title.
    ReportElement &printTimeLabel = pageHeader.element(QStringLiteral("printTime"));
    setCaption(printTimeLabel,
               QStringLiteral("打印时间：") + printTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), report,
               measure);
    // Reads the title's final position and measured width, so it must come after the title has
    // been placed.
    printTimeLabel.geometry.moveLeft(titleLabel.geometry.left() + titleLabel.geometry.width());

    ReportBand &footer = report.band(BandKind::PageFooter);
    for (ReportElement &element : footer.elements) {
        // The page number differs from page to page, so its box keeps the template's fixed width
        // and takes only its height from the font.
        if (element.sizesToText)
            setCaption(element, element.text, report, measure);
        else
            element.geometry.setHeight(measure.height(report.font(element.font)));
    }
    placePageFooter(report, w);
    return report;
}

QList<ReportPage> paginate(const ReportTemplate &report, int recordCount)
{
    const int headerHeight = report.band(BandKind::PageHeader).height;
    const int columnHeaderHeight = report.band(BandKind::ColumnHeader).height;
    const int detailHeight = report.band(BandKind::Detail).height;
    const int summaryHeight = report.band(BandKind::Summary).height;
    // Rows must end at or above this line. With a printable height of 1000 and a footer of 50 it
    // is 950; below 80 + 20 pixels of headers, 42 rows of 20 fit.
    const int footerTop = report.printableHeight() - report.band(BandKind::PageFooter).height;

    QList<ReportPage> pages;
    int y = 0;
    bool pageHasRows = false;
    auto startPage = [&] {
        pages.append({{BandKind::PageHeader, 0}, {BandKind::ColumnHeader, headerHeight}});
        y = headerHeight + columnHeaderHeight;
        pageHasRows = false;
    };
    auto endPage = [&] { pages.last().append({BandKind::PageFooter, footerTop}); };

    startPage();
    for (int row = 0; row < recordCount; ++row) {
        // The summary goes on the page of the last row, so the last row needs
        // room for both.
        const int needed = detailHeight + (row == recordCount - 1 ? summaryHeight : 0);
        // In that example, when row 42 is also the last it starts at 920 and needs 20 + 20 for
        // itself and the summary, reaching 960, so it moves to a second page. The check for rows
        // already on the page keeps a row too tall for any page from leaving a page of bare
        // headers behind.
        if (y + needed > footerTop && pageHasRows) {
            endPage();
            startPage();
        }
        pages.last().append({BandKind::Detail, y, row});
        y += detailHeight;
        pageHasRows = true;
    }
    // With no rows the loop is skipped and the summary follows the column header directly.
    pages.last().append({BandKind::Summary, y});
    endPage();
    return pages;
}
