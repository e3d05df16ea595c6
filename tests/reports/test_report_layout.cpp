// The grid report's layout and paging, checked by numbers on the A4 sheet.

#include <algorithm>
#include <numeric>

#include <QTest>

#include "reports/report_layout.h"
#include "reports/report_template.h"

namespace {

using Kind = ReportElement::Kind;

// A measurement that does not depend on installed fonts: a line is as high
// as the font's pixel size, and each GBK byte half as wide.
class FixedMeasure : public TextMeasure {
public:
    // QFont::pixelSize() returns -1 for a font sized in points, so these tests need the layout to
    // set its fonts in pixels.
    int height(const QFont &font) const override { return font.pixelSize(); }
    int width(const QString &text, const QFont &font) const override
    {
        // The product is taken before the halving, so an odd pixel size loses at most half a pixel
        // in total: 12 bytes at 19 pixels give 228 / 2 = 114, while halving first would give 12 *
        // 9 = 108.
        return gbkByteLength(text) * font.pixelSize() / 2;
    }
};

// Column i gets the field "f" + i and the title "列" + i, so a test can tell from a cell's text
// which column it came from. The columns count as shown because the fourth value is left at its
// default.
QList<GridColumn> columnsOfWidths(const QList<int> &widths)
{
    QList<GridColumn> columns;
    for (qsizetype i = 0; i < widths.size(); ++i)
        columns.append({QStringLiteral("f%1").arg(i), QStringLiteral("列%1").arg(i), widths[i]});
    return columns;
}

// The print time is fixed so that the caption can be compared as text. The record count given here
// only reaches the layout; paginate() takes its own, and a paging test must pass the same number
// to both.
ReportTemplate layOut(const QList<GridColumn> &columns, const QString &title = QStringLiteral("员工工资报表"),
                      int recordCount = 0,
                      const QDateTime &printTime = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)))
{
    // The measure is a temporary that dies with this statement, so the returned template has to
    // hold measured numbers, not a reference to it.
    return layOutGridReport(columns, title, recordCount, printTime, FixedMeasure());
}

// The band's elements of one kind, from left to right.
QList<ReportElement> elementsOf(const ReportBand &band, Kind kind)
{
    QList<ReportElement> found;
    for (const ReportElement &element : band.elements) {
        if (element.kind == kind)
            found.append(element);
    }
    // Stable, so that elements with the same left edge keep the order in which the band draws
    // them.
    std::stable_sort(found.begin(), found.end(), [](const ReportElement &a, const ReportElement &b) {
        return a.geometry.left() < b.geometry.left();
    });
    return found;
}

// Whether every element of one kind is drawn before every element of another.
bool allBehind(const ReportBand &band, Kind behind, Kind inFront)
{
    // The start values make the check pass when either kind is absent, so callers must check the
    // counts first. The order rectangle, rectangle, text, text gives 1 < 2 and passes; rectangle,
    // text, rectangle, text gives 2 < 1 and fails.
    qsizetype lastBehind = -1;
    qsizetype firstInFront = band.elements.size();
    for (qsizetype i = 0; i < band.elements.size(); ++i) {
        if (band.elements[i].kind == behind)
            lastBehind = i;
        else if (band.elements[i].kind == inFront)
            firstInFront = std::min(firstInFront, i);
    }
    return lastBehind < firstInFront;
}

// The result refers into the report, so the caller must keep the report in a variable for as long
// as it uses the element. Passing a fresh layOut() result directly would leave the reference
// dangling.
const ReportElement &element(const ReportTemplate &report, BandKind band, const char *name)
{
    return report.band(band).element(QString::fromLatin1(name));
}

// A page without rows still adds a 0, which is how an empty report comes out as {0} and not as an
// empty list.
QList<int> rowsPerPage(const QList<ReportPage> &pages)
{
    QList<int> counts;
    for (const ReportPage &page : pages)
        counts.append(int(std::count_if(page.cbegin(), page.cend(),
                                        [](const PlacedBand &b) { return b.band == BandKind::Detail; })));
    return counts;
}

} // namespace

// QTest calls the private slots itself. A slot ending in _data fills a table, and the slot of the
// same name then runs once per row; the names and types in QFETCH must match those in addColumn.
// The class has no fields, so the tests share no state and can run alone or in any order.
class TestReportLayout : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gbkLength_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bytes");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("ascii") << QStringLiteral("Salary 2024") << 11;
        QTest::newRow("chinese") << QStringLiteral("员工工资报表") << 12;
        QTest::newRow("mixed") << QStringLiteral("Q3工资表") << 8;
        // The full-width colon takes two bytes like the characters before it, 4 * 2 = 8. The width
        // expected for the record count caption builds on this.
        QTest::newRow("full-width colon") << QStringLiteral("记录数：") << 8;
    }
    void gbkLength()
    {
        QFETCH(QString, text);
        QFETCH(int, bytes);
        QCOMPARE(gbkByteLength(text), bytes);
    }

    // The sheet turns when the table is wider than it; the table is centred
    // while it fits and starts at the left margin when it does not.
    void orientationAndTableStart_data()
    {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QPageLayout::Orientation>("orientation");
        QTest::addColumn<int>("sheetWidth");
        QTest::addColumn<int>("x0");
        // A table of width 0 is centred too, so its start is the middle of the sheet, 794 / 2.
        QTest::newRow("no columns") << QList<int>{} << QPageLayout::Portrait << 794 << 397;
        QTest::newRow("twelve default columns") << QList<int>(12, 64) << QPageLayout::Portrait << 794 << 13;
        // The comparison is strict: a table of exactly 794 pixels stays upright, and 795 turns the
        // sheet, giving (1123 - 795) / 2 = 164.
        QTest::newRow("exactly the portrait sheet") << QList<int>{400, 394} << QPageLayout::Portrait << 794 << 0;
        QTest::newRow("one pixel wider") << QList<int>{400, 395} << QPageLayout::Landscape << 1123 << 164;
        // 13 * 64 = 832, and the odd remainder of 291 is halved downwards to 145.
        QTest::newRow("thirteen default columns") << QList<int>(13, 64) << QPageLayout::Landscape << 1123 << 145;
        QTest::newRow("exactly the landscape sheet")
            << QList<int>{1000, 123} << QPageLayout::Landscape << 1123 << 0;
        // Centring would give a negative start here, (1123 - 1400) / 2, so the start is held at 0
        // and the table runs off the right side.
        QTest::newRow("wider than landscape") << QList<int>{700, 700} << QPageLayout::Landscape << 1123 << 0;
    }
    void orientationAndTableStart()
    {
        QFETCH(QList<int>, widths);
        QFETCH(QPageLayout::Orientation, orientation);
        QFETCH(int, sheetWidth);
        QFETCH(int, x0);
        const ReportTemplate report = layOut(columnsOfWidths(widths));
        QCOMPARE(report.orientation(), orientation);
        QCOMPARE(report.sheetWidth(), sheetWidth);
        // The record count caption starts at the table's left edge, so it shows the start even
        // when there are no columns.
        QCOMPARE(element(report, BandKind::PageHeader, "recordCount").geometry.left(), x0);
        const ReportElement &line = element(report, BandKind::Summary, "closingLine");
        QVERIFY(line.enabled);
        // The line is one pixel shorter per column than the sum of the widths: 100, 80 and 50 give
        // 230 - 3 = 227. Without columns it has width 0 but is still enabled.
        QCOMPARE(line.geometry,
                 QRect(x0, 0, std::accumulate(widths.cbegin(), widths.cend(), 0) - int(widths.size()), 1));
        const QList<ReportElement> rectangles = elementsOf(report.band(BandKind::ColumnHeader), Kind::Rectangle);
        QCOMPARE(rectangles.size(), widths.size());
        // first() must not be called on an empty list, which is what the row without columns
        // produces.
        if (!rectangles.isEmpty())
            QCOMPARE(rectangles.first().geometry.left(), x0);
    }

    void bandsOfTheTemplate()
    {
        const ReportTemplate report = layOut({});
        QList<int> heights;
        QList<BandKind> kinds;
        for (const ReportBand &band : report.bands()) {
            heights.append(band.height);
            kinds.append(band.kind);
        }
        // The parentheses around the list are needed: the preprocessor would otherwise take the
        // commas inside the braces as separators between macro arguments.
        QCOMPARE(kinds, (QList<BandKind>{BandKind::PageHeader, BandKind::ColumnHeader, BandKind::Detail,
                                         BandKind::Summary, BandKind::PageFooter}));
        // The paging test relies on these heights: 80 + 20 puts the first row at 100, rows step by
        // 20, and the footer takes the last 50 pixels.
        QCOMPARE(heights, (QList<int>{80, 20, 20, 20, 50}));
        QCOMPARE(report.bandWidth(), 779);
        ReportTemplate turned;
        // Turning the sheet swaps the two printable measures: 779 is the band width upright and
        // the printable height turned. Centring uses the full sheet width, 794 or 1123, not these.
        turned.setOrientation(QPageLayout::Landscape);
        QCOMPARE(turned.bandWidth(), 1107);
        QCOMPARE(turned.printableHeight(), 779);
    }

    // Neighbouring cells share their border line; rectangles lie behind their
    // texts and are one pixel higher than the band.
    void cellsOfEachColumn()
    {
        const ReportTemplate report = layOut(columnsOfWidths({100, 80, 50}));
        // 282. Centring uses the plain sum of the widths, although the two shared borders make the
        // drawn row two pixels narrower.
        const int x0 = (794 - 230) / 2;
        // A column starts at the previous left edge plus that column's width less one: 282, 282 +
        // 99 = 381, then 381 + 79 = 460.
        const QList<int> lefts{x0, x0 + 99, x0 + 178};
        const QList<int> widths{100, 80, 50};
        for (BandKind kind : {BandKind::ColumnHeader, BandKind::Detail}) {
            const ReportBand &band = report.band(kind);
            // A header cell carries the column's title as fixed text, while a detail cell carries
            // the name of the field.
            const Kind textKind = kind == BandKind::ColumnHeader ? Kind::Label : Kind::DataText;
            const QList<ReportElement> rectangles = elementsOf(band, Kind::Rectangle);
            const QList<ReportElement> texts = elementsOf(band, textKind);
            QCOMPARE(rectangles.size(), 3);
            QCOMPARE(texts.size(), 3);
            // Three rectangles and three texts make up the whole band, so this total rules out
            // elements of any other kind.
            QCOMPARE(band.elements.size(), 6);
            for (int column = 0; column < 3; ++column) {
                // Bands follow each other every 20 pixels, so the extra pixel puts a cell's bottom
                // border on the top border of the row below.
                QCOMPARE(rectangles[column].geometry, QRect(lefts[column], 0, widths[column], 21));
                // (20 - 12) div 2
                QCOMPARE(texts[column].geometry, QRect(lefts[column], 4, widths[column] - 2, 12));
                QVERIFY(texts[column].centred);
            }
            QVERIFY(allBehind(band, Kind::Rectangle, textKind));
            QCOMPARE(texts[1].text, kind == BandKind::ColumnHeader ? QStringLiteral("列1") : QStringLiteral("f1"));
        }
    }

    void hiddenAndBlankFieldColumnsAreLeftOut()
    {
        // A column is kept only if it is shown and its field holds more than spaces. Three of
        // these five drop out: one hidden, one with a field of spaces and one with a null field.
        const QList<GridColumn> columns{{QStringLiteral("a"), QStringLiteral("甲"), 100},
                                        {QStringLiteral("b"), QStringLiteral("乙"), 50, false},
                                        {QStringLiteral("   "), QStringLiteral("丙"), 60},
                                        {QString(), QStringLiteral("丁"), 70},
                                        {QStringLiteral("c"), QStringLiteral("戊"), 80}};
        const ReportTemplate report = layOut(columns);
        // Only the kept widths count, 100 + 80 = 180, so the start is 307. The second kept column
        // follows at 406, which shows that the dropped ones leave no gap.
        const int x0 = (794 - 180) / 2;
        QStringList headers;
        QList<int> lefts;
        for (const ReportElement &label : elementsOf(report.band(BandKind::ColumnHeader), Kind::Label)) {
            headers.append(label.text);
            lefts.append(label.geometry.left());
        }
        QCOMPARE(headers, (QStringList{QStringLiteral("甲"), QStringLiteral("戊")}));
        QCOMPARE(lefts, (QList<int>{x0, x0 + 99}));
        QStringList fields;
        for (const ReportElement &text : elementsOf(report.band(BandKind::Detail), Kind::DataText))
            fields.append(text.text);
        QCOMPARE(fields, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
        QCOMPARE(element(report, BandKind::Summary, "closingLine").geometry.width(), 99 + 79);
    }

    void headerTextAfterTheFirstBar_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("header");
        QTest::newRow("no bar") << QStringLiteral("基本工资") << QStringLiteral("基本工资");
        QTest::newRow("one bar") << QStringLiteral("工资|基本") << QStringLiteral("基本");
        QTest::newRow("two bars") << QStringLiteral("工资|基本|月") << QStringLiteral("基本|月");
        QTest::newRow("leading bar") << QStringLiteral("|月份") << QStringLiteral("月份");
        // A bar with nothing after it gives an empty header. The field name steps in only when the
        // title itself is empty, as in the next row.
        QTest::newRow("trailing bar") << QStringLiteral("月份|") << QString();
        QTest::newRow("no title: the field") << QString() << QStringLiteral("jbgz");
    }
    void headerTextAfterTheFirstBar()
    {
        QFETCH(QString, title);
        QFETCH(QString, header);
        const ReportTemplate report = layOut({{QStringLiteral("jbgz"), title, 90}});
        const QList<ReportElement> labels = elementsOf(report.band(BandKind::ColumnHeader), Kind::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().text, header);
    }

    // The title starts where ten pixels a GBK byte would centre it, at the
    // left edge once that estimate reaches the sheet.
    void titleStart_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<int>("left");
        // 12 bytes * 10 = 120, and (794 - 120) / 2 = 337. On the turned sheet of the next row,
        // (1123 - 120) / 2 is rounded down to 501.
        QTest::newRow("员工工资报表 portrait") << QStringLiteral("员工工资报表") << QList<int>(12, 64) << 337;
        QTest::newRow("员工纳税报表 landscape") << QStringLiteral("员工纳税报表") << QList<int>(13, 64) << 501;
        QTest::newRow("mixed") << QStringLiteral("Q3工资表") << QList<int>{} << 357;
        // 79 bytes are estimated at 790 pixels, which leaves 4 to share out and so a start of 2.
        QTest::newRow("just short of the sheet") << QString(79, QLatin1Char('x')) << QList<int>{} << 2;
        // The estimate counts bytes, not characters: 40 characters are 80 bytes or 800 pixels,
        // past the 794 of the sheet. Counting characters would give 400 pixels and a start of 197.
        QTest::newRow("reaching the sheet") << QString(40, QChar(u'资')) << QList<int>{} << 0;
        QTest::newRow("beyond the sheet") << QString(100, QLatin1Char('x')) << QList<int>{} << 0;
        QTest::newRow("empty") << QString() << QList<int>{} << 397;
    }
    void titleStart()
    {
        QFETCH(QString, title);
        QFETCH(QList<int>, widths);
        QFETCH(int, left);
        const ReportTemplate report = layOut(columnsOfWidths(widths), title);
        const ReportElement &label = element(report, BandKind::PageHeader, "title");
        QCOMPARE(report.title(), title);
        QCOMPARE(label.text, title);
        QCOMPARE(label.geometry.left(), left);
        QCOMPARE(label.geometry.top(), 30);
        QVERIFY(label.centred);
    }

    void printTimeAndRecordCount_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("countCaption");
        QTest::newRow("empty") << 0 << QStringLiteral("记录数：0");
        QTest::newRow("rows") << 1234 << QStringLiteral("记录数：1234");
    }
    void printTimeAndRecordCount()
    {
        QFETCH(int, records);
        QFETCH(QString, countCaption);
        const ReportTemplate report = layOut(columnsOfWidths({200}), QStringLiteral("员工工资报表"), records);
        const ReportElement &count = element(report, BandKind::PageHeader, "recordCount");
        QCOMPARE(count.text, countCaption);
        // The left edge is that of a 200-pixel table, (794 - 200) / 2 = 297. The caption's font is
        // 12 pixels, so a byte is 6 wide: "记录数：0" has 9 bytes and is 54 wide, "记录数：1234" has 12
        // and is 72 wide.
        QCOMPARE(count.geometry, QRect(297, 60, gbkByteLength(countCaption) * 6, 12));
        // Below the right end of the title: 337 plus the title's 12 bytes in 19 pixels.
        const ReportElement &time = element(report, BandKind::PageHeader, "printTime");
        QCOMPARE(time.text, QStringLiteral("打印时间：2024-03-05 14:07:09"));
        // Two title widths are at work: the start of 337 comes from the estimate of ten pixels a
        // byte, the right end from the measured 114 pixels. The caption therefore starts at 451,
        // not at 337 + 120.
        QCOMPARE(time.geometry.topLeft(), QPoint(337 + 12 * 19 / 2, 60));
    }

    // "第", the page number and "页" form a group 100 pixels wide, centred on
    // the sheet's width.
    void pageFooter_data()
    {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<int>("d");
        // (794 - 100) / 2 = 347. The 900-pixel column of the next row turns the sheet, and (1123 -
        // 100) / 2 is rounded down to 511.
        QTest::newRow("portrait") << QList<int>{} << 347;
        QTest::newRow("landscape") << QList<int>{900} << 511;
    }
    void pageFooter()
    {
        QFETCH(QList<int>, widths);
        QFETCH(int, d);
        const ReportTemplate report = layOut(columnsOfWidths(widths));
        const ReportElement &first = element(report, BandKind::PageFooter, "pagePrefix");
        const ReportElement &number = element(report, BandKind::PageFooter, "pageNumber");
        const ReportElement &last = element(report, BandKind::PageFooter, "pageSuffix");
        QCOMPARE(first.text, QStringLiteral("第"));
        QCOMPARE(last.text, QStringLiteral("页"));
        QCOMPARE(first.geometry.topLeft(), QPoint(d, 10));
        // The number fills the group between its two captions: 13 pixels are kept on either side,
        // 100 - 26 = 74, so the suffix starts at 13 + 74 = 87.
        QCOMPARE(number.geometry, QRect(d + 13, 10, 74, 12));
        QCOMPARE(number.kind, Kind::PageNumber);
        QVERIFY(number.centred);
        QCOMPARE(last.geometry.topLeft(), QPoint(d + 87, 10));
    }

    void theClosingLineIsOffInTheTemplate()
    {
        // A template built directly, without layOutGridReport(), has the line switched off and no
        // cells. The layout adds the cells and enables the line, as orientationAndTableStart()
        // checks.
        const ReportTemplate designed;
        QVERIFY(!designed.band(BandKind::Summary).element(QStringLiteral("closingLine")).enabled);
        QVERIFY(designed.band(BandKind::ColumnHeader).elements.isEmpty());
        QVERIFY(designed.band(BandKind::Detail).elements.isEmpty());
    }

    // Page header and column header open every page, the footer closes it;
    // the summary shares the page of the last row.
    void paging_data()
    {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<int>("records");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("summaryTop");
        // Portrait: 1107 pixels between the margins, the footer from 1057.
        QTest::newRow("empty") << QList<int>{} << 0 << QList<int>{0} << 100;
        QTest::newRow("one row") << QList<int>{} << 1 << QList<int>{1} << 120;
        // From 100 to 1057 there is room for 47 rows of 20. With 46 the rows end at 1020 and the
        // summary at 1040, so both fit.
        QTest::newRow("full page with summary") << QList<int>{} << 46 << QList<int>{46} << 1020;
        // 47 rows end at 1040 and the summary would reach 1060, past the footer at 1057. The last
        // row goes to a second page so that the summary does not stand there without a row.
        QTest::newRow("last row moves with the summary") << QList<int>{} << 47 << QList<int>{46, 1} << 120;
        // Row 48 needs a second page anyway, so the first page can be filled with 47 rows; only
        // the page with the summary has to keep room for it.
        QTest::newRow("page of 47 then the last") << QList<int>{} << 48 << QList<int>{47, 1} << 120;
        QTest::newRow("three pages") << QList<int>{} << 100 << QList<int>{47, 47, 6} << 220;
        // Landscape: 779 pixels, the footer from 729.
        QTest::newRow("landscape") << QList<int>{900} << 40 << QList<int>{31, 9} << 280;
    }
    void paging()
    {
        QFETCH(QList<int>, widths);
        QFETCH(int, records);
        QFETCH(QList<int>, rows);
        QFETCH(int, summaryTop);
        const ReportTemplate report = layOut(columnsOfWidths(widths), QStringLiteral("员工工资报表"), records);
        const QList<ReportPage> pages = paginate(report, records);
        QCOMPARE(rowsPerPage(pages), rows);
        const int footerTop = report.printableHeight() - 50;
        // Counts on across the pages, while y starts again on each one. Together they show that no
        // row is skipped, repeated or out of order at a page break.
        int nextRow = 0;
        for (const ReportPage &page : pages) {
            // Guards the fixed positions read below: two headers and a footer are the least a page
            // may hold.
            QVERIFY(page.size() >= 3);
            QCOMPARE(page[0], (PlacedBand{BandKind::PageHeader, 0}));
            QCOMPARE(page[1], (PlacedBand{BandKind::ColumnHeader, 80}));
            QCOMPARE(page.last(), (PlacedBand{BandKind::PageFooter, footerTop}));
            int y = 100;
            for (const PlacedBand &placed : page) {
                if (placed.band != BandKind::Detail)
                    continue;
                // QCOMPARE evaluates its arguments once, so the increment moves on by exactly one
                // for each row.
                QCOMPARE(placed, (PlacedBand{BandKind::Detail, y, nextRow++}));
                y += 20;
            }
            // A row may end exactly where the footer begins, but not below it.
            QVERIFY(y <= footerTop);
        }
        QCOMPARE(nextRow, records);
        const ReportPage &lastPage = pages.last();
        // The footer is last, so the summary must be the band just before it. Taking the last page
        // is sound because the row counts compared above have at least one entry.
        QCOMPARE(lastPage[lastPage.size() - 2], (PlacedBand{BandKind::Summary, summaryTop}));
        QVERIFY(summaryTop + 20 <= footerTop);
        // Stops before the last page, so a report of one page skips the loop.
        for (qsizetype page = 0; page + 1 < pages.size(); ++page) {
            QVERIFY(std::none_of(pages[page].cbegin(), pages[page].cend(),
                                 [](const PlacedBand &b) { return b.band == BandKind::Summary; }));
        }
    }
};

// Starts only a QCoreApplication, with no display needed; that is enough because FixedMeasure
// reads the font's stored size and no real font metrics. The .moc include that follows is needed
// because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestReportLayout)
#include "test_report_layout.moc"
