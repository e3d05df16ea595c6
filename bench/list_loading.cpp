// The processing screen of a large organisation opened as the menu opens it
// (modal, its list read in the background), on Qt's offscreen platform: the
// time from the menu choice to the first rows painted in the grid, and the
// longest time the event loop did not answer while the list was read,
// measured by a timer that records how late it fires.
//
//   list_loading --engine sqlite --server FILE
//   list_loading --engine postgresql --server HOST,PORT --user NAME --database NAME

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QTextStream>
#include <QTimer>

#include "bench_support.h"
#include "core/data_module.h"
#include "core/dataset.h"
#include "core/login_context.h"
#include "recording/recording_toolkit.h"
#include "screen_opening.h"
#include "widgets/screen_openers.h"
#include "workflow/request_processing.h"

namespace {

constexpr double kTargetFirstRows = 0.2;
constexpr double kTargetStall = 0.1;
constexpr int kRuns = 3;

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    const BenchDatabase target = parseBenchDatabase(app);

    ScreenBench bench(target);

    // A first read warms the caches, the way the screen reads.
    {
        DataSet warm(bench.connection());
        warm.setSql({QStringLiteral("select * from viw事物")});
        warm.setReadsInBackground(true);
        warm.open();
        warm.fetchAll();
    }
    std::vector<ScreenOpening> openings;
    ScreenOpeningWatch watch([] { openModal<RequestProcessingDialog>(nullptr); },
                             [] { return QPointer<QDialog>(modalInstance<RequestProcessingDialog>().data()); });
    QTimer::singleShot(0, &app, [&] {
        for (int run = 0; run < kRuns; ++run)
            openings.push_back(watch.measure());
        app.quit();
    });
    app.exec();
    bench.requireNoMessage();

    std::vector<double> firstRows;
    std::vector<double> wholes;
    double longestStall = 0;
    for (const ScreenOpening &opening : openings) {
        firstRows.push_back(opening.firstRows);
        wholes.push_back(opening.whole);
        longestStall = std::max(longestStall, opening.longestStall);
    }
    const double first = median(firstRows);
    printFigure(target.engineLabel, QStringLiteral("first rows of 工作流处理 on the screen after the menu choice"),
                secondsText(first), QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("≤ 0.2 s"),
                first <= kTargetFirstRows);
    printFigure(target.engineLabel,
                QStringLiteral("longest time the event loop did not answer while the list was read"),
                secondsText(longestStall), QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("≤ 0.1 s"),
                longestStall <= kTargetStall);
    QTextStream(stderr) << "  the whole list there after the menu choice: " << secondsText(median(wholes))
                        << "; peak memory " << peakMegabytes() << " MB\n";
    return 0;
}
