// The grid report of the salary list: layout and PDF of 10,000 rows beside
// the same for 1,000 rows; the work should grow with the rows, not faster.
//
//   report_pdf --engine sqlite --server FILE
//   report_pdf --engine postgresql --server HOST,PORT --user NAME --database NAME

#include <QApplication>
#include <QPrinter>
#include <QTemporaryDir>

#include "bench_support.h"
#include "core/data_grid.h"
#include "core/dataset.h"
#include "reports/report_builder.h"
#include "reports/salary_report.h"

namespace {

constexpr double kTargetGrowth = 11.0;

// Layout and PDF of the salary report over its first `rows` rows.
double reportSeconds(Connection &connection, int rows, const QString &pdf)
{
    const PayrollReportDesign design = salaryReportDesign();
    DataSet salaries(connection);
    salaries.setSql({QStringLiteral("select %1 from Ygxjjgb,ygzlb where Ygxjjgb.ygh=ygzlb.ygh").arg(design.selectList),
                     QStringLiteral("limit %1").arg(rows)});
    salaries.open();
    if (salaries.recordCount() != rows)
        qFatal("the database holds fewer than %d salary rows", rows);
    DataGrid grid;
    grid.setColumns(design.columns);
    grid.setDataSet(&salaries);
    return medianSecondsOf(3, [&] {
        const GridReport report(grid, design.reportTitle);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        report.setUpPrinter(printer);
        report.print(printer);
    });
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const BenchDatabase target = parseBenchDatabase(app);
    Connection connection(QStringLiteral("bench"));
    connection.setSettings(target.settings);
    connection.open();

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    const double small = reportSeconds(connection, 1000, pdf);
    const double large = reportSeconds(connection, 10000, pdf);
    const double growth = large / small;
    printFigure(target.engineLabel, QStringLiteral("report layout and PDF of 10,000 rows"),
                secondsText(large), QStringLiteral("the same for 1,000 rows %1").arg(secondsText(small)),
                ratioText(growth), QStringLiteral("growth ≤ 11 ×"), growth <= kTargetGrowth);
    return 0;
}
