#include "widgets/grid_print.h"

#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

#include "core/dataset.h"
#include "core/errors.h"
#include "core/toolkit.h"
#include "widgets/data_grid.h"
#include "widgets/grid_rows.h"
#include "widgets/print_fonts.h"

namespace {

// The print geometry, in printer pixels.
struct PrintGeometry {
    int marginX = 0; // one centimetre
    int marginY = 0;
    int scale = 1; // printer pixels per screen pixel, to the nearest whole number
    int pageWidth = 0;
    int pageHeight = 0;
};

PrintGeometry printGeometry(const QPagedPaintDevice &printer, const DataGrid &grid)
{
    PrintGeometry geometry;
    geometry.marginX = int(printer.logicalDpiX() / 2.54);
    geometry.marginY = int(printer.logicalDpiY() / 2.54);
    geometry.scale = int(double(printer.logicalDpiX()) / grid.logicalDpiX() + 0.5);
    geometry.pageWidth = printer.width();
    geometry.pageHeight = printer.height();
    return geometry;
}

QFont printFont()
{
    // Latin runs from a TrueType serif face: the Chinese stand-ins alone lose
    // their text in a PDF.
    QFont font;
    font.setFamilies(songFamilies(QStringLiteral("DejaVu Serif")));
    font.setPointSize(12);
    return font;
}

// Each column's width on paper: its current on-screen width (the user may
// have resized it) times the scale; a hidden column keeps its set width.
std::vector<int> paperWidths(const DataGrid &grid, const QList<GridColumn> &columns, int scale)
{
    std::vector<int> widths;
    int shown = 0;
    for (const GridColumn &column : columns) {
        const int screenWidth = column.visible ? grid.columnWidth(shown++) : column.width;
        widths.push_back(screenWidth * scale);
    }
    return widths;
}

void drawCell(QPainter &painter, const QRect &cell, const QString &text)
{
    painter.setPen(QPen(Qt::black, 0));
    painter.setBrush(Qt::white);
    painter.drawRect(cell);
    // A longer text runs on to the right, where the next cell's fill covers it.
    painter.drawText(cell.topLeft() + QPoint(8, 8 + painter.fontMetrics().ascent()), text);
}

void newPage(QPagedPaintDevice &printer)
{
    if (!printer.newPage())
        throw QuorixError(QStringLiteral("打印机不能开始新的一页，打印没有完成。"));
}

// Each page: the title row, then as many rows as fit between the margins.
// Columns that would cross the right margin are left out, and so is every
// column after the first one left out.
void printRows(QPagedPaintDevice &printer, QPainter &painter, const DataSet &source, const DataGrid &grid,
               const QList<GridColumn> &columns, const PrintGeometry &geometry)
{
    const int rowHeight = painter.fontMetrics().height() + 16;
    const std::vector<int> widths = paperWidths(grid, columns, geometry.scale);
    const std::vector<int> fields = fieldColumns(source, columns);
    const int rows = source.recordCount();
    int row = 0;
    int y = geometry.marginY;
    while (row < rows) {
        const bool titleRow = y == geometry.marginY;
        int x = geometry.marginX;
        for (int j = 0; j < columns.size(); ++j) {
            const int width = widths[std::size_t(j)];
            if (x + width <= geometry.pageWidth - geometry.marginX) {
                drawCell(painter, QRect(x, y, width, rowHeight),
                         titleRow ? columns[j].caption()
                                  : cellText(source, columns[j], row, fields[std::size_t(j)]));
            }
            x += width;
        }
        if (!titleRow)
            ++row;
        y += rowHeight;
        if (y + rowHeight > geometry.pageHeight - geometry.marginY && row < rows) {
            newPage(printer);
            y = geometry.marginY;
        }
    }
}

// No printer: offers the same pages as a PDF file. Empty when declined.
QString askForPdfFile()
{
    if (!toolkit().question(QStringLiteral("没有安装打印机，无法打印。\n是否把要打印的内容保存为 PDF 文件？"),
                            QStringLiteral("打印"), BoxIcon::Error))
        return {};
    QString path = toolkit().askSaveFileName(QStringLiteral("保存为 PDF 文件"),
                                             QDir::home().filePath(QStringLiteral("打印.pdf")),
                                             QStringLiteral("PDF 文件 (*.pdf)"));
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    return path;
}

bool printable(const DataSet &source) { return source.isActive() && !source.isEmpty(); }

// The pages on `device`, A4 in the orientation of the code, from the data
// set's first row; false when the painter could not finish them.
bool paintPages(DataSet &source, DataGrid &grid, const QString &orientationCode, QPagedPaintDevice &device)
{
    device.setPageSize(QPageSize(QPageSize::A4));
    device.setPageOrientation(orientationCode == QStringLiteral("HX") ? QPageLayout::Portrait
                                                                      : QPageLayout::Landscape);
    const QList<GridColumn> columns = grid.columns();
    const PrintGeometry geometry = printGeometry(device, grid);
    const GridUpdatesBlocked blocked(grid);
    source.first();
    QPainter painter;
    if (!painter.begin(&device))
        throw QuorixError(QStringLiteral("打印机拒绝了打印任务，没有打印。"));
    painter.setFont(printFont());
    printRows(device, painter, source, grid, columns, geometry);
    const bool ended = painter.end();
    source.first();
    return ended;
}

void tellPrinted() { toolkit().notice(QStringLiteral("打印完成"), QStringLiteral("打印"), BoxIcon::Question); }

// The PDF goes to a temporary file beside `path` that takes its name only
// once every byte is on the disk: a full disk or a failed write leaves no
// half file, and whatever stood at `path` before stays.
void printGridToPdf(DataSet &source, DataGrid &grid, const QString &orientationCode, const QString &path)
{
    const QString shownPath = QDir::toNativeSeparators(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw QuorixError(
            QStringLiteral("无法建立 PDF 文件“%1”：%2\n打印的内容没有保存。").arg(shownPath, file.errorString()));
    }
    bool painted = false;
    {
        QPdfWriter pdf(&file);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        painted = paintPages(source, grid, orientationCode, pdf);
    }
    if (!painted || !file.commit()) {
        throw QuorixError(QStringLiteral("PDF 文件“%1”没有写成（%2），打印的内容没有保存。\n"
                                         "请检查磁盘空间后重新打印。")
                              .arg(shownPath, file.errorString()));
    }
    tellPrinted();
}

} // namespace

void printGridDirect(DataSet &source, DataGrid &grid, const QString &orientationCode)
{
    printGridDirect(source, grid, orientationCode, QPrinterInfo::defaultPrinter());
}

void printGridDirect(DataSet &source, DataGrid &grid, const QString &orientationCode, const QPrinterInfo &printer)
{
    if (!printable(source))
        return;
    if (!printer.isNull()) {
        QPrinter device(printer, QPrinter::HighResolution);
        printGridDirect(source, grid, orientationCode, device);
        return;
    }
    const QString path = askForPdfFile();
    if (!path.isEmpty())
        printGridToPdf(source, grid, orientationCode, path);
}

void printGridDirect(DataSet &source, DataGrid &grid, const QString &orientationCode, QPrinter &printer)
{
    if (!printable(source))
        return;
    bool painted = false;
    try {
        painted = paintPages(source, grid, orientationCode, printer);
    } catch (...) {
        printer.abort(); // no half-printed job
        throw;
    }
    if (!painted || printer.printerState() == QPrinter::Error)
        throw QuorixError(QStringLiteral("打印没有完成：打印机报告了错误。"));
    tellPrinted();
}
