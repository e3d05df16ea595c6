// The grid report of the salary list: layout and PDF of 10,000 rows beside
// the same for 1,000 rows; the work should grow with the rows, not faster.
//
//   report_pdf --engine sqlite --server FILE
//   report_pdf --engine postgresql --server HOST,PORT --user NAME --database NAME

#include <vector>

#include <QApplication>
#include <QPrinter>
#include <QTemporaryDir>

#include "bench_support.h"
#include "core/dataset.h"
#include "reports/report_builder.h"
#include "reports/salary_report.h"
#include "widgets/data_grid.h"

namespace {

constexpr double kTargetGrowth = 11.0;

// The salary report over the first `rows` salary rows, ready to be laid out.
class SalaryList {
public:
    SalaryList(Connection &connection, int rows) : m_rows(connection)
    {
        m_rows.setSql(
            {QStringLiteral("select %1 from Ygxjjgb,ygzlb where Ygxjjgb.ygh=ygzlb.ygh").arg(m_design.selectList),
             QStringLiteral("limit %1").arg(rows)});
        m_rows.open();
        if (m_rows.recordCount() != rows)
            qFatal("the database holds fewer than %d salary rows", rows);
        m_grid.setColumns(m_design.columns);
        m_grid.setDataSet(&m_rows);
    }

    /// Seconds for the layout and the PDF file of the report.
    double reportSeconds(const QString &pdf) const
    {
        return secondsOf([&] {
            const GridReport report(m_grid, m_design.reportTitle);
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            report.setUpPrinter(printer);
            report.print(printer);
        });
    }

private:
    const PayrollReportDesign m_design = salaryReportDesign();
    DataSet m_rows;
    DataGrid m_grid;
};

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    const BenchDatabase target = parseBenchDatabase(app);
    Connection connection(QStringLiteral("bench"));
    openBenchConnection(connection, target);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    const SalaryList small(connection, 1000);
    const SalaryList large(connection, 10000);
    // The two sizes take turns, so both meet the same load of the machine.
    std::vector<double> smallTimes;
    std::vector<double> largeTimes;
    for (int run = 0; run < 3; ++run) {
        smallTimes.push_back(small.reportSeconds(pdf));
        largeTimes.push_back(large.reportSeconds(pdf));
    }
    const double smallSeconds = median(smallTimes);
    const double largeSeconds = median(largeTimes);
    const double growth = largeSeconds / smallSeconds;
    printFigure(target.engineLabel, QStringLiteral("report layout and PDF of 10,000 rows"),
                secondsText(largeSeconds),
                QStringLiteral("the same for 1,000 rows %1").arg(secondsText(smallSeconds)), ratioText(growth),
                QStringLiteral("growth ≤ 11 ×"), growth <= kTargetGrowth);
    return 0;
}
