// 批量确认 in a large organisation: 待我处理 of the holder of the busiest position,
// its first rows selected and confirmed at once through the real screen on
// Qt's offscreen platform, beside as many single decisions through the same
// core in the same run (each request read alone, its stage tested, the
// decision posted with its trail row and notices, as a decision made alone
// is saved). A timer ticking every few milliseconds tells the longest time the
// event loop did not answer while the batch ran. The database comes from
// bench_generate; each run decides requests it has not decided before.
//
//   batch_decision --engine sqlite --server FILE
//   batch_decision --engine postgresql --server HOST,PORT --user NAME --database NAME

#include <algorithm>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>

#include "bench_support.h"
#include "core/batch_decisions.h"
#include "core/dataset.h"
#include "core/login_context.h"
#include "core/request_road.h"
#include "screen_opening.h"
#include "widgets/data_grid.h"
#include "workflow/pending_requests.h"

namespace {

constexpr int kBatch = 500;
constexpr int kRounds = 3;
constexpr double kTargetRatio = 1.0;
constexpr double kTargetStall = 0.1;
constexpr int kTickMilliseconds = 5;

double seconds(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e9; }

// The position with the most requests waiting for it. Each run decides some
// thousands of its requests, so the one 待我处理's own benchmark measures
// (the first stage's of the first workflow) is left out, and a SQLite file
// reused from run to run still has a busy position for the next.
QString busiestPosition(Connection &connection)
{
    DataSet positions(connection);
    positions.setSql(
        {QStringLiteral("select p, count(*) as n from (select case 环节 when 1 then t1 when 2 then t2 "
                        "when 3 then t3 when 4 then t4 when 5 then t5 end as p from viw事物 "
                        "where 环节 between 1 and 5) x"),
         QStringLiteral("where p <> '' and p <> (select t1 from 工作流设置 order by id limit 1)"),
         QStringLiteral("group by p order by n desc")});
    positions.open();
    return positions.text(QStringLiteral("p"));
}

// One decision made alone: the request read through viw事物, its stage
// tested, 保存 of "<position>确认".
void decideAlone(Connection &connection, const ListedRequest &listed)
{
    DataSet requests(connection);
    requests.setSql({QStringLiteral("select * from viw事物 where id = :id")});
    requests.bind(QStringLiteral("id"), listed.key);
    decideThroughRequestTable(requests);
    requests.open();
    if (stageStanding(requests, listed.stage).test != StageTest::Holds)
        qFatal("a single decision was refused");
    requests.edit();
    postDecision(requests, listed.stage, batchDecisionText(BatchChoice::Confirm), QString());
}

// The batch through the screen: the time from 批量确认 to its last request
// decided, the longest time the event loop did not answer meanwhile, and the
// same while the result list is shown and 待我处理 starts reading its list
// again.
struct BatchRun {
    double whole = 0;
    double longestStall = 0;
    double longestAfter = 0;
};

BatchRun confirmSelected(PendingRequestsDialog &screen)
{
    BatchRun run;
    QElapsedTimer sinceClick;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(kTickMilliseconds);
    bool decided = false;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double late = seconds(sinceTick) - kTickMilliseconds / 1000.0;
        double &longest = decided ? run.longestAfter : run.longestStall;
        longest = std::max(longest, late);
        sinceTick.start();
    });
    QEventLoop untilDecided;
    QObject::connect(&screen, &PendingRequestsDialog::batchProgressed, &untilDecided, [&](int done, int total) {
        // A few ticks more: the result list and the list's re-read.
        if (done == total) {
            decided = true;
            run.whole = seconds(sinceClick);
            QTimer::singleShot(4 * kTickMilliseconds, &untilDecided, &QEventLoop::quit);
        }
    });
    QTimer::singleShot(0, &screen, [&] {
        sinceClick.start();
        sinceTick.start();
        ticker.start();
        screen.findChild<QPushButton *>(QStringLiteral("bulkConfirmButton"))->click();
    });
    untilDecided.exec();
    return run;
}

// One round: the list read again, its first rows confirmed at once, the
// next ones decided alone, half before the batch and half after, so that
// both meet the same load of the machine.
struct Round {
    BatchRun batch;
    double alone = 0;
};

Round runRound(ScreenBench &bench, PendingRequestsDialog &screen)
{
    // Shown again, the screen reads its list again.
    screen.hide();
    screen.show();
    DataSet &pending = *screen.pendingRequests();
    pending.fetchAll();
    if (pending.recordCount() < 2 * kBatch)
        qFatal("not enough requests wait for the busy position");
    QList<ListedRequest> singles;
    for (int row = kBatch; row < 2 * kBatch; ++row)
        singles.append(listedRequestAt(pending, row));
    auto *grid = screen.findChild<DataGrid *>(QStringLiteral("pendingGrid"));
    grid->selectionModel()->select(QItemSelection(grid->model()->index(0, 0), grid->model()->index(kBatch - 1, 0)),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    bench.boxes.clear();

    const auto decideSingles = [&](qsizetype from, qsizetype to) {
        return secondsOf([&] {
            for (qsizetype index = from; index < to; ++index)
                decideAlone(bench.connection(), singles.at(index));
        });
    };
    Round round;
    round.alone = decideSingles(0, kBatch / 2);
    round.batch = confirmSelected(screen);
    round.alone += decideSingles(kBatch / 2, kBatch);

    const QStringList boxes = bench.boxes.texts();
    if (boxes != QStringList{QStringLiteral("确定要批量确认选中的 %1 条申请吗？").arg(kBatch)})
        qFatal("the batch showed: %s", qPrintable(boxes.join(u'/')));
    const QString summary = screen.findChild<QLabel *>(QStringLiteral("outcomeSummaryLabel"))->text();
    if (!summary.contains(QStringLiteral("已处理 %1 条").arg(kBatch)))
        qFatal("not every request was decided: %s", qPrintable(summary));
    return round;
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    const BenchDatabase target = parseBenchDatabase(app);
    ScreenBench bench(target);
    LoginPosition = busiestPosition(bench.connection());

    PendingRequestsDialog screen;
    std::vector<double> batchTimes;
    std::vector<double> aloneTimes;
    std::vector<double> ratios;
    double longestStall = 0;
    double longestAfter = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Round measured = runRound(bench, screen);
        batchTimes.push_back(measured.batch.whole);
        aloneTimes.push_back(measured.alone);
        ratios.push_back(measured.batch.whole / measured.alone);
        longestStall = std::max(longestStall, measured.batch.longestStall);
        longestAfter = std::max(longestAfter, measured.batch.longestAfter);
    }

    const double ratio = median(ratios);
    printFigure(
        target.engineLabel,
        QStringLiteral("批量确认 of %1 requests in 待我处理 (median of %2 rounds)").arg(kBatch).arg(kRounds),
        secondsText(median(batchTimes)),
        QStringLiteral("%1 single decisions %2").arg(kBatch).arg(secondsText(median(aloneTimes))),
        ratioText(ratio), QStringLiteral("≤ 1 ×"), ratio <= kTargetRatio);
    printFigure(target.engineLabel,
                QStringLiteral("longest time the event loop did not answer during 批量确认 (all rounds)"),
                secondsText(longestStall), QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("≤ 0.1 s"),
                longestStall <= kTargetStall);
    QTextStream(stderr) << "  批量确认 of the " << LoginPosition << ": the longest time the event loop did not "
                        << "answer after the batch (its result list, the list read again) "
                        << secondsText(longestAfter) << "\n";
    return 0;
}
