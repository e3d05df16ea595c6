// 工作流提交添加 of an employee in a large organisation: the screen opened as
// the menu opens it (modal) on Qt's offscreen platform, with the employee's
// own requests among 1,000,000, beside a bare read of the same rows in the
// same run. The figure is the time from the menu choice to the first rows
// painted. The database comes from bench_generate.
//
//   own_requests --engine sqlite --server FILE
//   own_requests --engine postgresql --server HOST,PORT --user NAME --database NAME

#include <vector>

#include <QApplication>
#include <QTimer>

#include "bench_support.h"
#include "core/dataset.h"
#include "core/login_context.h"
#include "screen_opening.h"
#include "widgets/screen_openers.h"
#include "workflow/request_submission.h"

namespace {

constexpr double kTargetSeconds = 0.05;
constexpr int kRuns = 5;
// An employee in the middle of the organisation's numbers.
const QString kEmployee = QStringLiteral("150000");

void logInAsEmployee(Connection &connection)
{
    DataSet employee(connection);
    employee.setSql({QStringLiteral("select Ygh, Zw from ygzlb where Ygh = :ygh")});
    employee.bind(QStringLiteral("ygh"), kEmployee);
    employee.open();
    if (employee.isEmpty())
        qFatal("no employee %s in the organisation", qPrintable(kEmployee));
    LoginKind = QStringLiteral("0");
    LoginName = kEmployee;
    LoginEmployeeNumber = kEmployee;
    LoginPosition = employee.text(QStringLiteral("Zw"));
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    const BenchDatabase target = parseBenchDatabase(app);

    ScreenBench bench(target);
    Connection &connection = bench.connection();
    logInAsEmployee(connection);
    const QString ownRequests = QStringLiteral("select * from 事物 where Ygh = '%1'").arg(kEmployee);
    qint64 cells = 0;
    std::vector<double> bareTimes;
    std::vector<double> firstRows;
    ScreenOpeningWatch watch([] { openModal<RequestSubmissionDialog>(nullptr); },
                             [] { return QPointer<QDialog>(modalInstance<RequestSubmissionDialog>().data()); });
    // A first opening warms the caches; then the bare read and the screen
    // take turns, meeting the same load of the machine.
    QTimer::singleShot(0, &app, [&] {
        watch.measure();
        for (int run = 0; run < kRuns; ++run) {
            bareTimes.push_back(secondsOf([&] { cells = bareRead(connection, ownRequests); }));
            firstRows.push_back(watch.measure().firstRows);
        }
        app.quit();
    });
    app.exec();
    bench.requireNoMessage();
    if (cells == 0)
        qFatal("employee %s has no requests", qPrintable(kEmployee));

    const double first = median(firstRows);
    const double bare = median(bareTimes);
    printFigure(target.engineLabel,
                QStringLiteral("工作流提交添加 of an employee (his requests among %L1): first rows on the screen")
                    .arg(1000000),
                secondsText(first), QStringLiteral("bare read of his requests %1").arg(secondsText(bare)),
                ratioText(first / bare), QStringLiteral("≤ 0.05 s"), first <= kTargetSeconds);
    return 0;
}
