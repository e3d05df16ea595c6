#pragma once

#include <QFont>
#include <QList>
#include <QPageLayout>
#include <QRect>
#include <QSizeF>
#include <QString>

// The banded report template that grid reports are built from. Positions and
// sizes are report pixels: screen pixels at 100 % zoom, 1/96 inch.

/// The bands of a report, in the order the page shows them.
enum class BandKind { PageHeader, ColumnHeader, Detail, Summary, PageFooter };

/// The two fonts of the template.
enum class ReportFont { Default, Title };

/// One printed element of a band.
struct ReportElement {
    enum class Kind {
        Label,          ///< a fixed caption
        DataText,       ///< the display text of the field named by `text`, per row
        Rectangle,      ///< one-pixel black border, white fill
        HorizontalLine, ///< a one-pixel black line
        PageNumber      ///< the number of the page being printed
    };

    Kind kind = Kind::Label;
    QString name;
    QRect geometry;           ///< relative to the band's top-left corner
    QString text;             ///< caption of a label, field of a data text
    bool centred = false;     ///< text centred in its box (else left)
    bool sizesToText = false; ///< the box follows the caption's size
    ReportFont font = ReportFont::Default;
    bool enabled = true; ///< a disabled element is not printed
};

/// A band: a strip as wide as the page between the margins.
struct ReportBand {
    BandKind kind;
    int height;
    /// Drawing order: later elements lie in front of earlier ones.
    QList<ReportElement> elements;

    /// The element of that name; throws when the band has none.
    ReportElement &element(const QString &elementName);
    const ReportElement &element(const QString &elementName) const;
    /// Puts an element behind every other element of the band.
    void addBehind(const ReportElement &added) { elements.prepend(added); }
    /// Puts an element in front of every other element of the band.
    void addInFront(const ReportElement &added) { elements.append(added); }
};

/// The grid reports' template: A4 with 2 mm margins, the default font 宋体
/// 9 points, and five bands with their fixed elements as designed.
class ReportTemplate {
public:
    ReportTemplate();

    QPageLayout::Orientation orientation() const { return m_orientation; }
    void setOrientation(QPageLayout::Orientation orientation) { m_orientation = orientation; }
    /// The whole sheet's width in report pixels; follows the orientation.
    int sheetWidth() const;
    /// Width of the bands: the sheet between the left and right margins.
    int bandWidth() const;
    /// Height of the sheet between the top and bottom margins.
    int printableHeight() const;
    /// The sheet, portrait, in millimetres; margins in millimetres.
    static QSizeF paperMillimetres() { return {210.0, 297.0}; }
    static double marginMillimetres() { return 2.0; }

    QString title() const { return m_title; }
    /// Also the name of the print job.
    void setTitle(const QString &title) { m_title = title; }

    QFont font(ReportFont which) const;

    ReportBand &band(BandKind kind);
    const ReportBand &band(BandKind kind) const;
    const QList<ReportBand> &bands() const { return m_bands; }

private:
    QPageLayout::Orientation m_orientation = QPageLayout::Portrait;
    QString m_title;
    QList<ReportBand> m_bands;
};

/// Millimetres as whole report pixels.
int reportPixels(double millimetres);
