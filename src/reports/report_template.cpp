/*
 * Supplies the blank form of a grid report: five bands of fixed height with their named elements,
 * the page measurements and the fonts. The column header and detail bands start empty and are
 * filled during layout, which finds the other elements by name, so a name changed here must change
 * there too. Widths and heights follow the current orientation at each call; positions computed
 * before a change of orientation would no longer fit.
 */
#include "reports/report_template.h"

#include <algorithm>
#include <cmath>

#include "core/errors.h"
#include "widgets/print_fonts.h"

namespace {

// The box starts without width or height; layout gives it both once the caption is measured, which
// sizesToText asks for in the footer.
ReportElement label(const QString &name, const QString &caption, int top, ReportFont font = ReportFont::Default)
{
    ReportElement element;
    element.name = name;
    element.text = caption;
    element.geometry = QRect(0, top, 0, 0);
    element.sizesToText = true;
    element.font = font;
    return element;
}

ReportBand pageHeader()
{
    ReportElement title = label(QStringLiteral("title"), {}, 30, ReportFont::Title);
    title.centred = true;
    // The title starts at 30, and the print time and record count share the line at 60 in a band
    // 80 high.
    return {BandKind::PageHeader,
            80,
            {title, label(QStringLiteral("printTime"), {}, 60), label(QStringLiteral("recordCount"), {}, 60)}};
}

ReportBand summary()
{
    ReportElement line;
    line.kind = ReportElement::Kind::HorizontalLine;
    line.name = QStringLiteral("closingLine");
    line.geometry = QRect(0, 0, 0, 1);
    line.enabled = false;
    return {BandKind::Summary, 20, {line}};
}

ReportBand pageFooter()
{
    ReportElement pageNumber;
    pageNumber.kind = ReportElement::Kind::PageNumber;
    pageNumber.name = QStringLiteral("pageNumber");
    // The width is fixed and the height is left at 0 for layout to fill in from the font.
    pageNumber.geometry = QRect(0, 10, 74, 0);
    pageNumber.centred = true;
    return {BandKind::PageFooter,
            50,
            {label(QStringLiteral("pagePrefix"), QStringLiteral("第"), 10), pageNumber,
             label(QStringLiteral("pageSuffix"), QStringLiteral("页"), 10)}};
}

} // namespace

// 96 pixels to the inch of 25.4 millimetres, rounded to the nearest: 210 mm is 793.7, so 794.
int reportPixels(double millimetres) { return int(std::lround(millimetres * 96.0 / 25.4)); }

ReportElement &ReportBand::element(const QString &elementName)
{
    // The const overload does the search. Casting const away is valid because this overload is
    // called only on an object that is not const.
    return const_cast<ReportElement &>(std::as_const(*this).element(elementName));
}

const ReportElement &ReportBand::element(const QString &elementName) const
{
    auto found = std::find_if(elements.cbegin(), elements.cend(),
                              [&](const ReportElement &e) { return e.name == elementName; });
    // A missing name raises an error instead of yielding a null, so callers use the reference
    // unchecked.
    if (found == elements.cend())
        throw QuorixError(QStringLiteral("报表中没有元素“%1”").arg(elementName));
    return *found;
}

// band() uses the enumerator as an index into this list, so a band added or moved here needs the
// same change in BandKind.
ReportTemplate::ReportTemplate()
    : m_bands{pageHeader(), {BandKind::ColumnHeader, 20, {}}, {BandKind::Detail, 20, {}}, summary(), pageFooter()}
{
}

int ReportTemplate::sheetWidth() const
{
    const QSizeF paper = paperMillimetres();
    return reportPixels(m_orientation == QPageLayout::Portrait ? paper.width() : paper.height());
}

int ReportTemplate::bandWidth() const
{
    const QSizeF paper = paperMillimetres();
    const double across = m_orientation == QPageLayout::Portrait ? paper.width() : paper.height();
    // Unlike sheetWidth, this leaves out both side margins; painting whitens this width but clips
    // at the sheet's.
    return reportPixels(across - 2 * marginMillimetres());
}

int ReportTemplate::printableHeight() const
{
    const QSizeF paper = paperMillimetres();
    const double down = m_orientation == QPageLayout::Portrait ? paper.height() : paper.width();
    return reportPixels(down - 2 * marginMillimetres());
}

QFont ReportTemplate::font(ReportFont which) const
{
    // AR PL UMing's Latin letters are half-width like SimSun's, which the
    // title's width estimate assumes: no Latin face of its own here.
    QFont font;
    // Sizes are set in pixels, at 96 to the inch, so that text scales with the boxes on any
    // printer: 14 × 96 / 72 = 18.7, rounded to 19, and 9 points are exactly 12.
    if (which == ReportFont::Title) {
        font.setFamilies(kaiFamilies());
        font.setBold(true);
        font.setPixelSize(19); // 14 points
    } else {
        font.setFamilies(songFamilies());
        font.setPixelSize(12); // 9 points
    }
    return font;
}

ReportBand &ReportTemplate::band(BandKind kind)
{
    return const_cast<ReportBand &>(std::as_const(*this).band(kind));
}

const ReportBand &ReportTemplate::band(BandKind kind) const
{
    // The bands are kept in the order of BandKind.
    return m_bands[qsizetype(kind)];
}
