// 待我处理 in a large organisation: the screen opened as the menu opens it
// (modal, its list read in the background) on Qt's offscreen platform, for
// the holder of a busy position and for an administrator (the stages without
// a position), beside opening the whole processing list (viw事物) in the same
// run. The figure is the time from the menu choice to the first rows painted;
// the time until the whole list is there is printed beside it. The database
// comes from bench_generate.
//
//   pending_list --engine sqlite --server FILE
//   pending_list --engine postgresql --server HOST,PORT --user NAME --database NAME

#include <vector>

#include <QApplication>
#include <QTextStream>
#include <QTimer>

#include "bench_support.h"
#include "core/data_module.h"
#include "core/dataset.h"
#include "core/login_context.h"
#include "core/trail_queries.h"
#include "recording/recording_toolkit.h"
#include "screen_opening.h"
#include "widgets/screen_openers.h"
#include "workflow/pending_requests.h"

namespace {

const QString kProcessingList = QStringLiteral("select * from viw事物");
constexpr double kTargetSeconds = 0.2;
constexpr int kRuns = 5;

// The position that decides the first stage of the first workflow.
QString busyPosition(Connection &connection)
{
    DataSet workflows(connection);
    workflows.setSql({QStringLiteral("select t1 from 工作流设置 order by id")});
    workflows.open();
    return workflows.text(QStringLiteral("t1"));
}

struct PendingList {
    QString label;
    QString position;
    std::vector<ScreenOpening> openings;
    int rows = 0;
};

void logInAs(const QString &position) { LoginPosition = position; }

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    const BenchDatabase target = parseBenchDatabase(app);

    ScreenBench bench(target);
    Connection &connection = bench.connection();

    std::vector<PendingList> lists{
        {QStringLiteral("of a position"), busyPosition(connection), {}, 0},
        {QStringLiteral("of an administrator"), QString(), {}, 0},
    };
    for (PendingList &list : lists) {
        logInAs(list.position);
        list.rows = pendingCount(connection, pendingForLogin());
    }

    // A first read warms the caches; then the full list and the screens take
    // turns, meeting the same load of the machine.
    DataSet processing(connection);
    processing.setSql({kProcessingList});
    processing.open();
    std::vector<double> fullTimes;
    ScreenOpeningWatch watch([] { openModal<PendingRequestsDialog>(nullptr); },
                             [] { return QPointer<QDialog>(modalInstance<PendingRequestsDialog>().data()); });
    QTimer::singleShot(0, &app, [&] {
        for (PendingList &list : lists) {
            logInAs(list.position);
            watch.measure();
        }
        for (int run = 0; run < kRuns; ++run) {
            processing.close();
            fullTimes.push_back(secondsOf([&] { processing.open(); }));
            for (PendingList &list : lists) {
                logInAs(list.position);
                list.openings.push_back(watch.measure());
            }
        }
        app.quit();
    });
    app.exec();
    bench.requireNoMessage();

    const double full = median(fullTimes);
    QTextStream err(stderr);
    for (const PendingList &list : lists) {
        std::vector<double> firstRows;
        std::vector<double> wholes;
        for (const ScreenOpening &opening : list.openings) {
            firstRows.push_back(opening.firstRows);
            wholes.push_back(opening.whole);
        }
        const double first = median(firstRows);
        printFigure(target.engineLabel,
                    QStringLiteral("待我处理 %1 (%L2 of %L3 requests): first rows on the screen")
                        .arg(list.label)
                        .arg(list.rows)
                        .arg(processing.recordCount()),
                    secondsText(first), QStringLiteral("the whole processing list %1").arg(secondsText(full)),
                    ratioText(first / full), QStringLiteral("≤ 0.2 s"), first <= kTargetSeconds);
        err << "  待我处理 " << list.label << ": the whole list there after " << secondsText(median(wholes))
            << "\n";
    }
    logInAs(lists[1].position);
    const double counted = medianSecondsOf(kRuns, [&] { pendingCount(connection, pendingForLogin()); });
    err << "  the status bar's count for an administrator: " << secondsText(counted) << "\n";
    return 0;
}
