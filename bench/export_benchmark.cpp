// The spreadsheet export of a large employee list: 100,000 rows × 15
// columns through the export routine (progress window, grid kept still,
// constant-memory workbook), beside a bare libxlsxwriter loop writing the
// same cells from the same rows. Runs on Qt's offscreen platform.
//
//   export_benchmark --engine sqlite --server FILE
//   export_benchmark --engine postgresql --server HOST,PORT --user NAME --database NAME

#include <vector>
#include <xlsxwriter.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include "bench_support.h"
#include "core/dataset.h"
#include "personnel/employee_grid_columns.h"
#include "recording/recording_toolkit.h"
#include "widgets/data_grid.h"
#include "widgets/grid_export.h"

namespace {

constexpr double kTargetRatio = 1.5;

// The employee query's result columns; an export does not depend on widths.
const QList<GridColumn> kColumns = employeeGridColumns([] {
    EmployeeColumnWidths widths;
    widths.fill(64);
    return widths;
}());

// The same cells written straight to a constant-memory workbook.
void bareWorkbook(const QString &path, const DataSet &rows)
{
    const QByteArray file = QFile::encodeName(path);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(file.constData(), &options);
    lxw_worksheet *sheet = book ? workbook_add_worksheet(book, "jlbtj") : nullptr;
    if (!sheet)
        qFatal("cannot create %s", file.constData());
    std::vector<int> fields;
    for (qsizetype column = 0; column < kColumns.size(); ++column) {
        worksheet_write_string(sheet, 0, lxw_col_t(column), kColumns[column].caption().toUtf8().constData(),
                               nullptr);
        fields.push_back(rows.fieldIndex(kColumns[column].field));
    }
    for (int row = 0; row < rows.recordCount(); ++row) {
        for (std::size_t column = 0; column < fields.size(); ++column) {
            const QString text = rows.textAt(row, fields[column]);
            if (!text.isEmpty())
                worksheet_write_string(sheet, lxw_row_t(row + 1), lxw_col_t(column), text.toUtf8().constData(),
                                       nullptr);
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        qFatal("cannot write %s", file.constData());
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    const BenchDatabase target = parseBenchDatabase(app);
    RecordingToolkit desktop;
    setToolkit(&desktop);
    Connection connection(QStringLiteral("bench"));
    openBenchConnection(connection, target);

    DataSet employees(connection);
    employees.setSql({QStringLiteral("select * from ygzlb")});
    const double opened = secondsOf([&] { employees.open(); });
    DataGrid grid;
    grid.setColumns(kColumns);
    grid.setDataSet(&employees);
    grid.resize(760, 400);
    grid.show();

    // Alternating runs: both meet the same state of the disk cache.
    QTemporaryDir dir;
    std::vector<double> bareTimes;
    std::vector<double> exportTimes;
    qint64 fileBytes = 0;
    for (int run = 0; run < 3; ++run) {
        bareTimes.push_back(
            secondsOf([&] { bareWorkbook(dir.filePath(QStringLiteral("bare.xlsx")), employees); }));
        exportTimes.push_back(secondsOf([&] {
            desktop.openedFiles.clear();
            exportGridToSpreadsheet(employees, grid);
        }));
        if (desktop.openedFiles.size() != 1)
            qFatal("the export opened no workbook");
        fileBytes = QFileInfo(desktop.openedFiles.constFirst()).size();
        QFile::remove(desktop.openedFiles.constFirst());
    }
    const double bare = median(bareTimes);
    const double exported = median(exportTimes);

    const double ratio = exported / bare;
    printFigure(target.engineLabel,
                QStringLiteral("export %L1 × %2 to .xlsx").arg(employees.recordCount()).arg(kColumns.size()),
                secondsText(exported), QStringLiteral("bare libxlsxwriter loop %1").arg(secondsText(bare)),
                ratioText(ratio), QStringLiteral("≤ 1.5 ×"), ratio <= kTargetRatio);
    QTextStream(stderr) << "  reading the employees into the data set: " << secondsText(opened) << "; workbook "
                        << fileBytes / 1024 << " KB; peak memory " << peakMegabytes() << " MB\n";
    setToolkit(nullptr);
    return 0;
}
