/*
 * Counts the employees by one chosen attribute and shows the result as a pie with a legend. A
 * press of the draw button swaps the statement in chartRows and opens it. The data set's reset
 * signal then leads to feedChart, which rebuilds the slices of headCountSeries and the legend
 * texts. That series is the shared state: Qt Charts takes the legend from it, while PieChartBody
 * reads slices, colours and marks from it at every paint. Whoever changes the series therefore has
 * to ask the body for a repaint.
 */
#include "personnel/personnel_chart.h"

#include <algorithm>
#include <array>
#include <memory>

#include <QChart>
#include <QChartView>
#include <QFontMetrics>
#include <QGraphicsItem>
#include <QLegend>
#include <QLegendMarker>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QtMath>

#include "core/data_module.h"
#include "core/toolkit.h"
#include "personnel/employee_title.h"
#include "ui_personnel_chart.h"
#include "widgets/show_handlers.h"
#include "widgets/window_placement.h"

namespace {

// The breakdowns in the order of the radio buttons.
constexpr std::array<const char *, 5> countStatements{
    "select count(*) as rs,xb as hl from ygzlb group by xb",
    "select count(*) as rs,xl as hl from ygzlb group by xl",
    "select count(*) as rs,ssbm as hl from ygzlb group by ssbm",
    "select count(*) as rs,zc as hl from ygzlb group by zc",
    "select count(*) as rs,zw as hl from ygzlb group by zw",
};

// The view tilted at elevation 315 (45 degrees towards the viewer), no
// perspective, zoom 99 %.
const double tiltedSquash = std::cos(qDegreesToRadians(45.0));
// Height of the pie's side as a share of its radius: a radius of 100 gives a side 18 high.
constexpr double depthPerRadius = 0.18;
constexpr double zoom = 0.99;
constexpr int armLength = 8;

// Distinct for any number of slices: hues a golden angle apart.
QColor sliceColour(int index) { return QColor::fromHsv(int(std::fmod(index * 137.508, 360.0)), 170, 235); }

// 66.666... -> "66.67", 50 -> "50": at most two decimals, no trailing zeros.
QString percentText(double percent)
{
    QString text = QString::number(percent, 'f', 2);
    // The two decimals guarantee a point, so the loop stops there at the latest: "100.00" becomes
    // "100." and then "100", keeping the zeros before the point.
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString countText(double count) { return QString::number(qRound64(count)); }

// The mark of a slice, in label-percent-of-total form ("男 66.67 % of 6"); a
// slice without a label shows its value in the label's place.
QString markText(const QString &label, double value, double total)
{
    const QString lead = label.isEmpty() ? countText(value) : label;
    const double percent = total > 0 ? value * 100.0 / total : 0.0;
    // One arg call with three texts fills the places in a single pass, so a label that itself
    // contains "%2" is not expanded.
    return QStringLiteral("%1 %2 % of %3").arg(lead, percentText(percent), countText(total));
}

QFont legendFont()
{
    // A monospaced face in which a Chinese character is two blanks wide, so
    // that blanks line the values up on the right.
    QFont font;
    font.setFamilies({QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("monospace")});
    font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace

/// The pie itself, drawn over the chart's plot area: slices in the series'
/// order and colours, each with its mark on a short line; in 3D tilted with
/// a darker side below, flat otherwise. An empty series shows a pale empty
/// disc in the same view.
class PieChartBody : public QGraphicsItem {
public:
    PieChartBody(const QPieSeries *series, QGraphicsItem *parent) : QGraphicsItem(parent), m_series(series) {}

    void setArea(const QRectF &area)
    {
        // Has to come before m_area changes, because boundingRect returns m_area and the scene
        // must learn of the old bounds first.
        prepareGeometryChange();
        m_area = area;
    }
    bool isView3D() const { return m_view3D; }
    void setView3D(bool view3D)
    {
        // The bounds are the same in both views, so a repaint is enough here.
        m_view3D = view3D;
        update();
    }

    QRectF boundingRect() const override { return m_area; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setFont(markFont());
        const QFontMetrics metrics(painter->font());
        // Zero or negative while the area is still empty or too small for the marks; nothing is
        // drawn then.
        const double radius = fittingRadius(metrics);
        if (radius <= 0)
            return;
        const double depth = m_view3D ? radius * depthPerRadius : 0.0;
        // Raised by half the depth, so that face and side together sit in the middle of the area.
        const QPointF centre(m_area.center().x(), m_area.center().y() - depth / 2);
        const QList<Wedge> wedges = pieWedges();
        // The side is a stack of darker copies one unit apart, painted from the lowest upwards so
        // that the face covers them last. A depth of 18 gives 18 copies; the flat view has depth 0
        // and skips the loop.
        for (int layer = int(depth); layer > 0; --layer) {
            for (const Wedge &wedge : wedges)
                drawWedge(*painter, wedge, centre + QPointF(0, layer), radius, wedge.colour.darker(150),
                          Qt::NoPen);
        }
        for (const Wedge &wedge : wedges)
            drawWedge(*painter, wedge, centre, radius, wedge.colour, QPen(wedge.colour.darker(170), 0));
        // Marks come after the faces so that no wedge paints over them. The empty disc gets none.
        if (m_series->count() > 0) {
            for (const Wedge &wedge : wedges)
                drawMark(*painter, metrics, wedge, centre, radius);
        }
    }

private:
    struct Wedge {
        double start; // degrees clockwise from twelve o'clock
        double span;
        QColor colour;
        QString mark;
    };

    // Vertical shrink of the disc, about 0.707 when tilted. The radius, the wedges and the marks
    // all take it from here, which keeps the marks on the rim in both views.
    double squash() const { return m_view3D ? tiltedSquash : 1.0; }

    static QFont markFont()
    {
        QFont font;
        font.setPointSize(8);
        return font;
    }

    QList<Wedge> pieWedges() const
    {
        // Also keeps the division below from meeting a sum of zero.
        if (m_series->count() == 0 || m_series->sum() <= 0)
            return {{0.0, 360.0, QColor(244, 244, 244), {}}};
        QList<Wedge> wedges;
        double start = 0;
        for (const QPieSlice *slice : m_series->slices()) {
            // Counts of 4 and 2 give spans of 240 and 120 degrees, starting at 0 and 240.
            const double span = 360.0 * slice->value() / m_series->sum();
            wedges.append({start, span, slice->brush().color(), slice->label()});
            start += span;
        }
        return wedges;
    }

    // The largest radius that leaves room for the marks around the pie.
    double fittingRadius(const QFontMetrics &metrics) const
    {
        int widest = 0;
        for (const QPieSlice *slice : m_series->slices())
            widest = std::max(widest, metrics.horizontalAdvance(slice->label()));
        // The 8 covers the 6 that drawMark adds to the text width, with 2 to spare.
        const double across = m_area.width() / 2 - widest - armLength - 8;
        // Takes a mark and its line off the top and the bottom, then divides by the pie's height
        // per unit of radius. Tilted, that is 2 * 0.707 + 0.18 = 1.594, so a free height of 159.4
        // allows a radius of 100, and 99 after the zoom.
        const double down = (m_area.height() - 2 * (metrics.height() + armLength + 4))
                            / (2 * squash() + (m_view3D ? depthPerRadius : 0.0));
        return std::min(across, down) * zoom;
    }

    static QPointF rimPoint(double angle, double radius, double squash)
    {
        // The y axis points down, hence the minus: 0 degrees gives the top of the disc, 90 degrees
        // its right edge.
        const double radians = qDegreesToRadians(angle);
        return {radius * std::sin(radians), -radius * std::cos(radians) * squash};
    }

    void drawWedge(QPainter &painter, const Wedge &wedge, const QPointF &centre, double radius, const QColor &fill,
                   const QPen &pen) const
    {
        painter.save();
        painter.translate(centre);
        // Turns the circle into the tilted ellipse. The outline keeps its thickness, since a pen
        // of width 0 ignores the scale.
        painter.scale(1.0, squash());
        painter.setBrush(fill);
        painter.setPen(pen);
        const QRectF disc(-radius, -radius, 2 * radius, 2 * radius);
        // QPainter counts from three o'clock, anticlockwise, in 1/16 degree.
        const int start = qRound((90.0 - wedge.start) * 16);
        // Negative because wedges run clockwise: a start of 0 and a span of 120 become 1440 and
        // -1920.
        const int span = -qRound(wedge.span * 16);
        // A lone slice fills the circle; drawn as a pie it would show a line from the centre to
        // the rim.
        if (wedge.span >= 360.0)
            painter.drawEllipse(disc);
        else
            painter.drawPie(disc, start, span);
        painter.restore();
    }

    void drawMark(QPainter &painter, const QFontMetrics &metrics, const Wedge &wedge, const QPointF &centre,
                  double radius) const
    {
        const double middle = wedge.start + wedge.span / 2;
        const QPointF rim = centre + rimPoint(middle, radius, squash());
        // Taken without the squash, so the line has the same length in both views.
        const QPointF direction = rimPoint(middle, 1.0, 1.0);
        const QPointF end = rim + direction * armLength;
        painter.setPen(QPen(Qt::black, 0));
        painter.drawLine(rim, end);

        const QSize text(metrics.horizontalAdvance(wedge.mark) + 6, metrics.height() + 2);
        QRectF box{QPointF(), QSizeF(text)};
        const bool onTheRight = direction.x() >= 0;
        // Slides the box with the angle: it stands on the line's end at twelve o'clock, is centred
        // on it at three and nine, and hangs below it at six.
        box.moveTop(end.y() - text.height() / 2.0 + direction.y() * text.height() / 2.0);
        if (onTheRight)
            box.moveLeft(end.x());
        else
            box.moveRight(end.x());
        painter.setBrush(QColor(255, 255, 225));
        painter.setPen(QPen(Qt::gray, 0));
        painter.drawRect(box);
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignCenter, wedge.mark);
    }

    const QPieSeries *m_series;
    QRectF m_area;
    bool m_view3D = true;
};

PersonnelChartWindow::PersonnelChartWindow(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::PersonnelChartWindow>()),
      chartRows(dataModule().connection(), this), headCountSeries(new QPieSeries(this)), m_body(nullptr)
{
    ui->setupUi(this);
    resize(598, 406);
    addTitleShadow(ui->titleLabel);
    // Only sets the statement; reopenEmployeeQuery or drawBreakdown opens it.
    chartRows.setSql({QStringLiteral("select * from ygzlb ")});
    setUpChart();

    // Placing needs the sub-window as parent, so it waits for the first showing.
    onFirstShowing(*this, [this] { placeInMainWindow(); });
    connect(&chartRows, &DataSet::reset, this, [this] { feedChart(); });
    connect(ui->drawButton, &QPushButton::clicked, this, guarded(this, &PersonnelChartWindow::drawBreakdown));
    connect(ui->view3DCheck, &QCheckBox::toggled, this, guarded(this, &PersonnelChartWindow::switchView3D));
}

// Closing the window frees it (the menu opens it with delete-on-close).
PersonnelChartWindow::~PersonnelChartWindow() = default;

void PersonnelChartWindow::setUpChart()
{
    auto *chart = new QChart;
    chart->setTitle(QStringLiteral("人事曲线分析"));
    chart->setTitleBrush(Qt::blue);
    chart->setBackgroundRoundness(0);
    chart->setBackgroundPen(Qt::NoPen);
    chart->setDropShadowEnabled(false);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->legend()->setFont(legendFont());

    // Qt Charts draws a pie only as a flat circle: the series keeps the
    // slices, their colours and marks, and feeds the legend, while
    // PieChartBody draws the pie in either view.
    headCountSeries->setObjectName(QStringLiteral("headCountSeries"));
    // Size zero hides the chart's own pie but leaves its legend entries.
    headCountSeries->setPieSize(0.0);
    chart->addSeries(headCountSeries);
    // As a child of the chart, the body is drawn on top of it and freed with it.
    m_body = new PieChartBody(headCountSeries, chart);
    connect(chart, &QChart::plotAreaChanged, this, [this](const QRectF &area) { m_body->setArea(area); });

    // The view gives up the chart it was built with without deleting it.
    std::unique_ptr<QChart> builtIn(ui->chartView->chart());
    // The built-in chart has to be fetched before this call, as chart() returns the new one
    // afterwards. It is deleted when the function ends and the view has let go of it.
    ui->chartView->setChart(chart);
    ui->chartView->setRenderHint(QPainter::Antialiasing);
    ui->chartView->setFrameShape(QFrame::NoFrame);
    ui->chartView->setDragMode(QGraphicsView::NoDrag);
}

bool PersonnelChartWindow::isView3D() const { return m_body->isView3D(); }

void PersonnelChartWindow::reopenEmployeeQuery()
{
    // Runs whichever statement was set last: the constructor's until drawBreakdown has replaced
    // it.
    chartRows.close();
    chartRows.open();
}

void PersonnelChartWindow::drawBreakdown()
{
    // Must keep the order of countStatements, since the position found here picks the statement:
    // the third button, byDepartmentButton, gives index 2 and groups by ssbm.
    const QList<QRadioButton *> breakdowns{ui->bySexButton, ui->byEducationButton, ui->byDepartmentButton,
                                           ui->byTitleButton, ui->byPositionButton};
    const auto chosen = std::find_if(breakdowns.cbegin(), breakdowns.cend(),
                                     [](const QRadioButton *button) { return button->isChecked(); });
    if (chosen == breakdowns.cend())
        return;
    chartRows.close();
    chartRows.setSql({QLatin1String(countStatements[std::size_t(chosen - breakdowns.cbegin())])});
    chartRows.open();
}

void PersonnelChartWindow::switchView3D()
{
    if (chartRows.isActive())
        m_body->setView3D(ui->view3DCheck->isChecked());
}

void PersonnelChartWindow::feedChart()
{
    // Deletes the old slices before anything is checked, so a closed query or one without rs and
    // hl leaves the empty disc.
    headCountSeries->clear();
    const int value = chartRows.fieldIndex(QStringLiteral("rs"));
    const int label = chartRows.fieldIndex(QStringLiteral("hl"));
    if (chartRows.isActive() && value >= 0 && label >= 0) {
        QStringList labels;
        QStringList values;
        // Summed in a pass of its own because the first mark already needs the total.
        double total = 0;
        for (int row = 0; row < chartRows.recordCount(); ++row)
            total += chartRows.valueAt(row, value).toDouble();
        for (int row = 0; row < chartRows.recordCount(); ++row) {
            const double count = chartRows.valueAt(row, value).toDouble();
            labels.append(chartRows.textAt(row, label));
            values.append(countText(count));
            auto *slice = new QPieSlice(markText(labels.last(), count, total), count);
            // The brush serves both pies' readers: the legend entry and pieWedges take the colour
            // from it.
            slice->setBrush(sliceColour(row));
            slice->setPen(Qt::NoPen);
            headCountSeries->append(slice);
        }
        // Comes after the last append, as the legend has one marker per slice and the texts are
        // matched by position.
        labelLegend(labels, values);
    }
    m_body->update();
}

void PersonnelChartWindow::labelLegend(const QStringList &labels, const QStringList &values)
{
    QLegend *legend = ui->chartView->chart()->legend();
    const QFontMetrics metrics(legend->font());
    int line = 0;
    for (qsizetype i = 0; i < labels.size(); ++i)
        line = std::max(line, metrics.horizontalAdvance(labels[i]) + metrics.horizontalAdvance(values[i]));
    // The legend lays its labels out as rich text, which would fold ordinary
    // blanks: the padding is of no-break spaces.
    const QChar padding(0x00A0);
    // At least 1, since it divides below.
    const int blank = std::max(1, metrics.horizontalAdvance(padding));
    const QList<QLegendMarker *> markers = legend->markers(headCountSeries);
    for (qsizetype i = 0; i < markers.size() && i < labels.size(); ++i) {
        const int room = line - metrics.horizontalAdvance(labels[i]) - metrics.horizontalAdvance(values[i]);
        // Rounds the missing width to whole blanks and adds two as the smallest gap. With a blank
        // 7 wide, an entry 14 short of the widest line gets 2 + (14 + 3) / 7 = 4, the widest one
        // 2.
        const qsizetype blanks = 2 + (room + blank / 2) / blank;
        markers[i]->setLabel(labels[i] + QString(blanks, padding) + values[i]);
    }
}

void PersonnelChartWindow::placeInMainWindow()
{
    // Outside an MDI area the window keeps its size and position.
    auto *child = qobject_cast<QMdiSubWindow *>(parentWidget());
    if (!child || !child->mdiArea())
        return;
    // Resized first, because the centring uses the new size.
    child->resize(598, 406);
    child->move(centredIn(child->mdiArea()->viewport()->rect(), child->size()).topLeft());
}
