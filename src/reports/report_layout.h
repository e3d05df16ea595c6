#pragma once

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QString>

#include "reports/report_template.h"
#include "widgets/grid_column.h"

/// How large a text is in a font, in report pixels: the report engine's text
/// measurement, which sizes labels to their captions.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    virtual int height(const QFont &font) const = 0;
    virtual int width(const QString &text, const QFont &font) const = 0;
};

/// Measures with the fonts' own metrics.
class FontTextMeasure : public TextMeasure {
public:
    int height(const QFont &font) const override;
    int width(const QString &text, const QFont &font) const override;
};

/// Length of a text in bytes in the Chinese double-byte code page (GBK): two
/// for each Chinese character, one for each ASCII character.
int gbkByteLength(const QString &text);

/// The columns a grid report takes: in grid order, those visible and with a
/// field name that is not blank.
QList<GridColumn> reportColumns(const QList<GridColumn> &gridColumns);

/// The header text of a column: its title after the first "|", or the whole
/// title when it has none.
QString headerCaption(const GridColumn &column);

/// Lays out the report of a grid on the template: orientation, title, print
/// time, record count, one header cell and one detail cell per taken column,
/// the closing line and the page footer. Depends on nothing but its inputs.
ReportTemplate layOutGridReport(const QList<GridColumn> &gridColumns, const QString &title, int recordCount,
                                const QDateTime &printTime, const TextMeasure &measure);

/// A band placed on a page: its top from the page's top margin and, for a
/// detail band, the data set row it prints.
struct PlacedBand {
    BandKind band;
    int top;
    int row = -1;

    bool operator==(const PlacedBand &other) const = default;
};
using ReportPage = QList<PlacedBand>;

/// Pages of a laid-out report over `recordCount` rows: page header and column
/// header at the top of every page, as many detail bands as fit, the summary
/// on the page of the last detail band, the page footer at the bottom of every
/// page. An empty data set still gives one page.
QList<ReportPage> paginate(const ReportTemplate &report, int recordCount);
