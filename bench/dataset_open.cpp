// Reads the processing list of a large organisation (viw事物, every request)
// whole into a data set that reads in the background, as the processing
// screen does, and prints the time and the peak memory beside a bare loop of
// the engine's own library reading the same rows into memory. The database
// comes from bench_generate.
//
//   dataset_open --engine sqlite --server FILE
//   dataset_open --engine postgresql --server HOST,PORT --user NAME --database NAME

#include <vector>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTextStream>

#include "bench_support.h"
#include "core/connection.h"
#include "core/dataset.h"

namespace {

const QString kStatement = QStringLiteral("select * from viw事物");
constexpr double kTargetRatio = 1.5;
constexpr long kTargetMegabytes = 300;

// From open() to the last row, with the event loop taking the rows as they
// come.
double readWhole(DataSet &list)
{
    return secondsOf([&] {
        list.open();
        QEventLoop loop;
        QObject::connect(&list, &DataSet::readProgress, &loop, [&] {
            if (!list.isReading())
                loop.quit();
        });
        if (list.isReading())
            loop.exec();
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchDatabase target = parseBenchDatabase(app);
    Connection connection(QStringLiteral("bench"));
    openBenchConnection(connection, target);

    // A first read of the list, before anything else has used memory, gives
    // the process's peak with the list open and warms the server's and the
    // system's caches; then the reference and the data set take turns,
    // meeting the same load.
    DataSet list(connection);
    list.setSql({kStatement});
    list.setReadsInBackground(true);
    readWhole(list);
    const long memory = peakMegabytes();
    std::vector<double> bareTimes;
    std::vector<double> readTimes;
    for (int run = 0; run < 3; ++run) {
        list.close();
        bareTimes.push_back(secondsOf([&] { bareEngineRead(target.settings, kStatement); }));
        readTimes.push_back(readWhole(list));
    }
    const double bare = median(bareTimes);
    const double read = median(readTimes);
    const double walked = secondsOf([&] {
        for (list.first(); !list.eof(); list.next())
            list.text(QStringLiteral("zt2"));
    });

    const double ratio = read / bare;
    printFigure(target.engineLabel,
                QStringLiteral("whole processing list read (viw事物, %L1 rows)").arg(list.recordCount()),
                QStringLiteral("%1, peak %2 MB").arg(secondsText(read)).arg(memory),
                QStringLiteral("bare %1 loop %2").arg(bareEngineLoopName(target.settings), secondsText(bare)),
                ratioText(ratio), QStringLiteral("≤ 1.5 ×, ≤ 300 MB"),
                ratio <= kTargetRatio && memory <= kTargetMegabytes);

    list.close();
    QTextStream err(stderr);
    err << "  bare QSqlQuery loop, same statement: "
        << secondsText(secondsOf([&] { bareRead(connection, kStatement); })) << "\n";
    err << "  walking every row of the open list (zt2): " << secondsText(walked) << "\n";
    return 0;
}
