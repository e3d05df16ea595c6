// 待我处理 in a large organisation: the pending list of one position and of
// an administrator (the stages without a position) opened as the screen
// opens it, with the time each request has waited, beside opening the whole
// processing list (viw事物) in the same run. The database comes from
// bench_generate.
//
//   pending_list --engine sqlite --server FILE
//   pending_list --engine postgresql --server HOST,PORT --user NAME --database NAME

#include <vector>

#include <QCoreApplication>
#include <QTextStream>

#include "bench_support.h"
#include "core/connection.h"
#include "core/dataset.h"
#include "core/trail_queries.h"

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

struct Measured {
    double seconds = 0;
    int rows = 0;
};

Measured openPending(Connection &connection, const PendingFor &who)
{
    DataSet pending(connection);
    applyQuery(pending, pendingStatement(connection.engine(), who, true));
    Measured measured;
    measured.seconds = secondsOf([&] { pending.open(); });
    measured.rows = pending.recordCount();
    return measured;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchDatabase target = parseBenchDatabase(app);
    Connection connection(QStringLiteral("bench"));
    openBenchConnection(connection, target);

    const struct {
        QString label;
        PendingFor who;
    } lists[] = {
        {QStringLiteral("of a position"), {busyPosition(connection), {}}},
        {QStringLiteral("of an administrator"), {QString(), {}}},
    };

    // A first read warms the caches; then the full list and the pending
    // lists take turns, meeting the same load of the machine.
    DataSet processing(connection);
    processing.setSql({kProcessingList});
    processing.open();
    std::vector<double> fullTimes;
    std::vector<std::vector<double>> pendingTimes(std::size(lists));
    std::vector<int> pendingRows(std::size(lists));
    for (const auto &list : lists)
        openPending(connection, list.who);
    for (int run = 0; run < kRuns; ++run) {
        processing.close();
        fullTimes.push_back(secondsOf([&] { processing.open(); }));
        for (std::size_t i = 0; i < std::size(lists); ++i) {
            const Measured measured = openPending(connection, lists[i].who);
            pendingTimes[i].push_back(measured.seconds);
            pendingRows[i] = measured.rows;
        }
    }
    const double full = median(fullTimes);
    for (std::size_t i = 0; i < std::size(lists); ++i) {
        const double pending = median(pendingTimes[i]);
        printFigure(target.engineLabel,
                    QStringLiteral("待我处理 %1 (%L2 of %L3 requests)")
                        .arg(lists[i].label)
                        .arg(pendingRows[i])
                        .arg(processing.recordCount()),
                    secondsText(pending), QStringLiteral("the whole processing list %1").arg(secondsText(full)),
                    ratioText(pending / full), QStringLiteral("≤ 0.2 s"), pending <= kTargetSeconds);
    }

    QTextStream err(stderr);
    const double counted = medianSecondsOf(kRuns, [&] { pendingCount(connection, lists[0].who); });
    err << "  the status bar's count for the position: " << secondsText(counted) << "\n";
    return 0;
}
