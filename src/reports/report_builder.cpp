/*
 * Turns a grid and its open data set into a paged report and sends it to a printer, normally
 * through the print preview. The layout and the page list are computed once, in the constructor;
 * each repaint of the preview then runs print again over the same pages. Cell texts are not copied
 * but fetched by row number while painting, so the data set must stay alive, with its rows
 * unchanged, until the preview returns.
 */
#include "reports/report_builder.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "core/dataset.h"
#include "core/errors.h"
#include "reports/report_painter.h"
#include "widgets/data_grid.h"

// The members are initialised in the order the class declares them, and each needs the one before:
// the layout needs the record count, the paging needs the layout. Reordering the declarations
// would read unset members. The grid must have a data set, as the pointer is dereferenced at once.
GridReport::GridReport(const DataGrid &grid, const QString &title, const QDateTime &printTime)
    : m_dataSet(*grid.dataSet()),
      m_report(layOutGridReport(grid.columns(), title, m_dataSet.recordCount(), printTime, FontTextMeasure())),
      m_pages(paginate(m_report, m_dataSet.recordCount()))
{
}

void GridReport::setUpPrinter(QPrinter &printer) const
{
    const double margin = ReportTemplate::marginMillimetres();
    // Without full-page mode the painter's origin lies at the margins' top-left corner, which is
    // where the page layout counts from.
    printer.setFullPage(false);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), m_report.orientation(),
                                      QMarginsF(margin, margin, margin, margin), QPageLayout::Millimeter));
    printer.setDocName(m_report.title());
}

void GridReport::print(QPrinter &printer) const
{
    QPainter painter;
    if (!painter.begin(&printer))
        throw QuorixError(QStringLiteral("打印机无法开始打印。"));
    try {
        paintPages(printer, painter);
    } catch (...) {
        printer.abort(); // no half-printed job
        throw;
    }
    // Ending the painter closes the job, so some failures show only here, after the last page was
    // painted without an error.
    if (!painter.end() || printer.printerState() == QPrinter::Error)
        throw QuorixError(QStringLiteral("打印没有完成：打印机报告了错误。"));
}

void GridReport::paintPages(QPrinter &printer, QPainter &painter) const
{
    // Report pixels are 1/96 inch.
    const double scale = printer.resolution() / 96.0;
    // At 1200 dots per inch the scale is 12.5, so a 20-pixel row becomes 250 dots high.
    painter.scale(scale, scale);
    const FieldTextSource text = [this](int row, const QString &field) { return fieldText(row, field); };
    // The painter begins on a fresh page, so newPage is called only from the second one on.
    for (qsizetype page = 0; page < m_pages.size(); ++page) {
        // A printer that fails in the middle (a full disk, a queue gone)
        // refuses the next page.
        if (page > 0 && !printer.newPage())
            throw QuorixError(QStringLiteral("打印机不能开始新的一页，打印没有完成。"));
        paintReportPage(painter, m_report, m_pages[page], int(page) + 1, text);
    }
}

QString GridReport::fieldText(int row, const QString &field) const
{
    // A field the data set lacks prints empty, as the grid shows it.
    const int column = m_dataSet.fieldIndex(field);
    return column < 0 ? QString() : m_dataSet.textAt(row, column);
}

void previewGridReport(DataGrid *grid, const QString &title)
{
    const DataSet *dataSet = grid ? grid->dataSet() : nullptr;
    if (!dataSet || !dataSet->isActive())
        return;
    const GridReport report(*grid, title);
    QPrinter printer(QPrinter::HighResolution);
    report.setUpPrinter(printer);
    QPrintPreviewDialog preview(&printer, grid->window());
    preview.setWindowTitle(QStringLiteral("打印预览"));
    preview.setWindowState(Qt::WindowMaximized);
    // The preview paints from inside its own event handling: an error there
    // closes the preview and is raised once the preview has returned.
    QString failure;
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&](QPrinter *target) {
        try {
            report.print(*target);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
            // Queued, so that the dialog closes after this paint handler has returned and not in
            // the middle of it.
            QMetaObject::invokeMethod(&preview, &QDialog::reject, Qt::QueuedConnection);
        }
    });
    preview.exec();
    if (!failure.isEmpty())
        throw QuorixError(failure);
}
