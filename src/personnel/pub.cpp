#include "personnel/pub.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <memory>
#include <vector>

#include "widgets/data_grid.h"
#include "widgets/print_fonts.h"
#include "core/dataset.h"
#include "core/errors.h"
#include "core/password.h"
#include "core/toolkit.h"
#include "personnel/progress_window.h"
#include "personnel/spreadsheet_text.h"

namespace {

// --- walking the grid's rows -------------------------------------------------

// Keeps the grid from repainting while a routine runs through its rows.
class GridUpdatesBlocked {
public:
    explicit GridUpdatesBlocked(DataGrid &grid) : m_grid(grid), m_wasEnabled(grid.updatesEnabled())
    {
        m_grid.setUpdatesEnabled(false);
    }
    ~GridUpdatesBlocked() { m_grid.setUpdatesEnabled(m_wasEnabled); }
    GridUpdatesBlocked(const GridUpdatesBlocked &) = delete;
    GridUpdatesBlocked &operator=(const GridUpdatesBlocked &) = delete;

private:
    DataGrid &m_grid;
    bool m_wasEnabled;
};

// The result column of each grid column's field, looked up once. The rows are
// then read by number, so the data set's current row (and with it the grid and
// every bound control) does not move for each row.
std::vector<int> fieldColumns(const DataSet &dataSet, const QList<GridColumn> &columns)
{
    std::vector<int> fields;
    for (const GridColumn &column : columns) {
        const int field = dataSet.fieldIndex(column.field);
        if (field < 0)
            throw FieldNotFound(column.field);
        fields.push_back(field);
    }
    return fields;
}

// What the grid shows in a cell: the field's text, or the mask for a password.
QString cellText(const DataSet &dataSet, const GridColumn &column, int row, int field)
{
    const QString text = dataSet.textAt(row, field);
    return column.masked && !text.isEmpty() ? passwordMask() : text;
}

// --- the spreadsheet -----------------------------------------------------------

QString workbookError(const QString &what, lxw_error error)
{
    return what + QStringLiteral("：") + QString::fromUtf8(lxw_strerror(error));
}

// A new file under the temporary directory that no earlier export uses.
QString newWorkbookPath()
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/jlbtj-XXXXXX.xlsx"));
    file.setAutoRemove(false);
    if (!file.open()) {
        throw QuorixError(QStringLiteral("无法在临时目录 %1 中建立电子表格文件：%2")
                              .arg(QDir::toNativeSeparators(QDir::tempPath()), file.errorString()));
    }
    return file.fileName();
}

QString spreadsheetMimeType()
{
    return QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
}

// The workbook with its one sheet, written row by row in constant memory.
class Workbook {
public:
    Workbook()
        : m_path(newWorkbookPath()), m_fileName(QFile::encodeName(m_path)),
          m_tempDir(QFile::encodeName(QDir::tempPath()))
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tempDir.data();
        m_book = workbook_new_opt(m_fileName.constData(), &options);
        if (m_book)
            m_sheet = workbook_add_worksheet(m_book, "jlbtj");
        if (!m_sheet) {
            discard();
            throw QuorixError(
                QStringLiteral("无法建立电子表格 %1").arg(QDir::toNativeSeparators(m_path)));
        }
    }
    ~Workbook() { discard(); }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    /// Rows and columns counted from 0.
    void write(int row, int column, const QString &text)
    {
        if (text.isEmpty())
            return;   // an empty text leaves the cell blank
        const QByteArray utf8 = spreadsheetCellText(text).toUtf8();
        const lxw_error error = worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column),
                                                       utf8.constData(), nullptr);
        if (error != LXW_NO_ERROR)
            throw QuorixError(workbookError(QStringLiteral("写入电子表格失败"), error));
    }

    /// Saves the file and hands it to the desktop's spreadsheet application.
    void saveAndOpen()
    {
        const lxw_error error = workbook_close(m_book);
        m_book = nullptr;
        if (error != LXW_NO_ERROR)
            throw QuorixError(workbookError(QStringLiteral("保存电子表格失败"), error));
        // Asked first: a bare desktop starts its opener even when nothing
        // takes the type, and the opener then fails unseen.
        if (!toolkit().hasDesktopApplicationFor(spreadsheetMimeType()) || !toolkit().openInDesktop(m_path)) {
            throw QuorixError(QStringLiteral("电子表格已保存为 %1，但没有找到可以打开它的程序。")
                                  .arg(QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath())));
        }
    }

private:
    void discard()
    {
        if (!m_book)
            return;
        // Closing is the only way to free a workbook; the unfinished file goes.
        workbook_close(m_book);
        m_book = nullptr;
        QFile::remove(m_path);
    }

    QString m_path;
    QByteArray m_fileName;
    QByteArray m_tempDir;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
};

void writeRows(Workbook &book, DataSet &query, const QList<GridColumn> &columns,
               ProgressWindow &progress)
{
    const int rows = query.recordCount();
    for (int j = 0; j < columns.size(); ++j)
        book.write(0, j, columns[j].caption());
    progress.startRows(rows);
    if (rows == 0)
        return;
    const std::vector<int> fields = fieldColumns(query, columns);
    for (int k = 1; k <= rows; ++k) {
        progress.showRow(k, rows);
        for (int j = 0; j < columns.size(); ++j)
            book.write(k, j, cellText(query, columns[j], k - 1, fields[std::size_t(j)]));
    }
    query.last();
}

// --- printing ------------------------------------------------------------------

// The print geometry, in printer pixels.
struct PrintGeometry {
    int marginX = 0;      // one centimetre
    int marginY = 0;
    int scale = 1;        // printer pixels per screen pixel, to the nearest whole number
    int pageWidth = 0;
    int pageHeight = 0;
};

PrintGeometry printGeometry(const QPrinter &printer, const DataGrid &grid)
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

void newPage(QPrinter &printer)
{
    if (!printer.newPage())
        throw QuorixError(QStringLiteral("打印机不能开始新的一页，打印没有完成。"));
}

// Each page: the title row, then as many rows as fit between the margins.
// Columns that would cross the right margin are left out, and so is every
// column after the first one left out.
void printRows(QPrinter &printer, QPainter &painter, const DataSet &source, const DataGrid &grid,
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

} // namespace

void ExportGridToExcel(DataSet &query, DataGrid &grid)
{
    const QList<GridColumn> columns = grid.columns();
    auto progress = std::make_unique<ProgressWindow>(grid.window());
    progress->showNow();
    const GridUpdatesBlocked blocked(grid);
    std::unique_ptr<Workbook> book;
    try {
        if (!query.isActive())
            throw DataSetClosed();
        progress->showRowCount(query.recordCount());
        query.first();   // posts a pending change first
        book = std::make_unique<Workbook>();
        writeRows(*book, query, columns, *progress);
    } catch (...) {
        // The window goes first; what was written stays for the user to see.
        progress.reset();
        if (book)
            toolkit().guard([&] { book->saveAndOpen(); });
        throw;
    }
    progress.reset();
    book->saveAndOpen();
}

void PrintGridDirect(DataSet &source, DataGrid &grid, const QString &orientationCode)
{
    PrintGridDirect(source, grid, orientationCode, QPrinterInfo::defaultPrinter());
}

void PrintGridDirect(DataSet &source, DataGrid &grid, const QString &orientationCode,
                     const QPrinterInfo &printer)
{
    if (!printable(source))
        return;
    if (!printer.isNull()) {
        QPrinter device(printer, QPrinter::HighResolution);
        PrintGridDirect(source, grid, orientationCode, device);
        return;
    }
    const QString path = askForPdfFile();
    if (path.isEmpty())
        return;
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(path);
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    PrintGridDirect(source, grid, orientationCode, pdf);
}

void PrintGridDirect(DataSet &source, DataGrid &grid, const QString &orientationCode,
                     QPrinter &printer)
{
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(orientationCode == QStringLiteral("HX") ? QPageLayout::Portrait
                                                                       : QPageLayout::Landscape);
    if (!printable(source))
        return;
    const QList<GridColumn> columns = grid.columns();
    const PrintGeometry geometry = printGeometry(printer, grid);
    const GridUpdatesBlocked blocked(grid);
    source.first();
    QPainter painter;
    if (!painter.begin(&printer))
        throw QuorixError(QStringLiteral("打印机拒绝了打印任务，没有打印。"));
    painter.setFont(printFont());
    try {
        printRows(printer, painter, source, grid, columns, geometry);
    } catch (...) {
        printer.abort();   // no half-printed job
        throw;
    }
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw QuorixError(QStringLiteral("打印没有完成：打印机报告了错误。"));
    source.first();
    toolkit().notice(QStringLiteral("打印完成"), QStringLiteral("打印"), BoxIcon::Question);
}
