/*
 * Paints the busy animation and runs the progress window around it. The animation takes its
 * position from a clock, so it needs no ticks to advance, only repaints. While the event loop
 * runs, a timer asks for these; during a row loop, showRow forces them. The window expects showNow
 * first, then showRowCount, startRows and one showRow per row; the first paint also starts the
 * clock that showRow reads.
 */
#include "widgets/progress_window.h"

#include <cmath>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "ui_progress_window.h"
#include "widgets/window_placement.h"

namespace {

constexpr int kCycleMilliseconds = 1200;
// While rows are written the event loop is not running: the window is
// repainted when the percentage changes and otherwise this often, so the
// animation keeps moving without a repaint for every row.
constexpr int kAnimationRepaintMilliseconds = 60;

// Rounds to the nearest whole percent, a half going to the even neighbour: 1 of 8 is 12.5 and
// gives 12, 3 of 8 is 37.5 and gives 38. n must not be 0.
int roundedPercent(int k, int n)
{
    // Widened first, since k * 100 overflows an int beyond about 21 million rows.
    const qint64 scaled = qint64(k) * 100;
    const qint64 whole = scaled / n;
    const qint64 twiceRest = (scaled % n) * 2;
    if (twiceRest > n || (twiceRest == n && whole % 2 == 1))
        return int(whole + 1);
    return int(whole);
}

void paintFolder(QPainter &painter, const QRectF &box)
{
    QPainterPath folder;
    folder.moveTo(box.left(), box.top() + 6);
    folder.lineTo(box.left() + box.width() * 0.4, box.top() + 6);
    folder.lineTo(box.left() + box.width() * 0.5, box.top());
    folder.lineTo(box.right(), box.top());
    folder.lineTo(box.right(), box.bottom());
    folder.lineTo(box.left(), box.bottom());
    folder.closeSubpath();
    painter.setPen(QPen(QColor(150, 110, 20), 1));
    painter.setBrush(QColor(245, 200, 80));
    painter.drawPath(folder);
}

void paintSheet(QPainter &painter, const QRectF &sheet)
{
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.setBrush(Qt::white);
    painter.drawRect(sheet);
    painter.setPen(QPen(QColor(120, 120, 200), 1));
    // The lines keep clear of the lower edge: a sheet 22 high gets four, at 5, 9, 13 and 17 below
    // its top.
    for (double line = sheet.top() + 5; line < sheet.bottom() - 3; line += 4)
        painter.drawLine(QPointF(sheet.left() + 3, line), QPointF(sheet.right() - 3, line));
}

} // namespace

// --- the animation ---------------------------------------------------------

BusyAnimation::BusyAnimation(QWidget *parent) : QWidget(parent)
{
    setFixedSize(sizeHint());
    m_clock.start();
    m_ticker.setInterval(kAnimationRepaintMilliseconds);
    // update() only queues a repaint, so this timer has no effect until events are processed.
    connect(&m_ticker, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_ticker.start();
}

void BusyAnimation::setKind(Kind kind)
{
    m_kind = kind;
    update();
}

// The remainder keeps the result below 1: after 1500 ms it is 300 / 1200 = 0.25.
double BusyAnimation::phase() const { return double(m_clock.elapsed() % kCycleMilliseconds) / kCycleMilliseconds; }

void BusyAnimation::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_kind == Kind::CopyFile)
        paintCopy(painter, phase());
    else
        paintFind(painter, phase());
}

void BusyAnimation::paintCopy(QPainter &painter, double phase) const
{
    const QRectF from(8, 24, 48, 32);
    const QRectF to(width() - 56, 24, 48, 32);
    paintFolder(painter, from);
    paintFolder(painter, to);
    // The sheet rises out of one folder and drops into the other on an arc.
    const double startX = from.center().x() - 9;
    const double endX = to.center().x() - 9;
    const double x = startX + (endX - startX) * phase;
    // The sine is 0 at both ends and 1 midway, so the sheet's top goes from 22 up to 2 and back to
    // 22.
    const double y = 22 - std::sin(phase * M_PI) * 20;
    paintSheet(painter, QRectF(x, y, 18, 22));
}

void BusyAnimation::paintFind(QPainter &painter, double phase) const
{
    const QRectF sheet(width() / 2.0 - 40, 6, 80, 50);
    paintSheet(painter, sheet);
    // The glass circles over the sheet.
    const QPointF centre(sheet.center().x() + std::cos(phase * 2 * M_PI) * 22,
                         sheet.center().y() + std::sin(phase * 2 * M_PI) * 10);
    painter.setPen(QPen(QColor(60, 60, 60), 3));
    painter.drawLine(centre + QPointF(8, 8), centre + QPointF(18, 18));
    painter.setPen(QPen(QColor(60, 60, 60), 2));
    painter.setBrush(QColor(200, 230, 255, 160));
    painter.drawEllipse(centre, 10, 10);
}

// --- the window ------------------------------------------------------------

ProgressWindow::ProgressWindow(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      ui(std::make_unique<Ui::ProgressWindow>())
{
    ui->setupUi(this);
    setFixedSize(413, 193);
    ui->copyAnimation->setKind(BusyAnimation::Kind::CopyFile);
    ui->findAnimation->setKind(BusyAnimation::Kind::FindFile);
    ui->findAnimation->hide();
    ui->percentLabel->hide();
    // Without a screen the window stays at its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(centredIn(screen->availableGeometry(), size()).topLeft());
}

// Defined here because the unique_ptr needs the complete Ui class to delete it.
ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::paintNow()
{
    // repaint() draws before it returns, where update() would wait for the event loop.
    repaint();
    m_sincePaint.start();
}

void ProgressWindow::showNow()
{
    show();
    // Let the window system map the window before it is painted; input waits
    // until the export is over.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    paintNow();
}

void ProgressWindow::showRowCount(int rows)
{
    ui->statusLabel->setText(QStringLiteral("正在处理数据，共有") + QString::number(rows)
                             + QStringLiteral("用户数据,请稍后..."));
    ui->rowProgressBar->show();
    ui->percentLabel->show();
    ui->findAnimation->hide();
    ui->copyAnimation->show();
    ui->copyAnimation->raise();
    paintNow();
}

void ProgressWindow::startRows(int rows)
{
    // The extra step keeps the range from being 0 to 0 for no rows, which Qt shows as a busy bar.
    // With 10 rows the bar ends at 10 of 11.
    ui->rowProgressBar->setRange(0, rows + 1);
    ui->rowProgressBar->setValue(0);
}

void ProgressWindow::showRow(int row, int rows)
{
    const QString percent = QString::number(roundedPercent(row, rows)) + u'%';
    // The label itself holds the last percentage shown. With 10000 rows it changes about once in
    // 100 rows, and the elapsed time covers the stretches between.
    const bool changed = percent != ui->percentLabel->text();
    if (changed)
        ui->percentLabel->setText(percent);
    ui->rowProgressBar->setValue(ui->rowProgressBar->value() + 1);
    if (changed || m_sincePaint.elapsed() >= kAnimationRepaintMilliseconds)
        paintNow();
}
