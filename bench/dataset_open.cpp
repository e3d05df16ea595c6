// Opens the processing list of a large organisation (viw事物, every request)
// as a DataSet and prints the time and peak memory beside a bare QSqlQuery
// loop reading the same rows. The database comes from bench_generate.
//
//   dataset_open --engine sqlite --server FILE
//   dataset_open --engine postgresql --server HOST,PORT --user NAME --database NAME

#include <vector>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

#include "bench_support.h"
#include "core/connection.h"
#include "core/dataset.h"

namespace {

const QString kStatement = QStringLiteral("select * from viw事物");
constexpr double kTargetRatio = 1.3;
constexpr long kTargetMegabytes = 400;

// What SQLite itself needs for the statement, for comparison only.
double sqliteShellSeconds(const QString &file)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        return -1;
    return secondsOf([&] {
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(shell, {file, kStatement + u';'});
        process.waitForFinished(-1);
    });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchDatabase target = parseBenchDatabase(app);
    Connection connection(QStringLiteral("bench"));
    connection.setSettings(target.settings);
    connection.open();

    // A first read warms the server's and the system's caches for both; then
    // the reference and the data set take turns, meeting the same load.
    bareRead(connection, kStatement);
    DataSet list(connection);
    list.setSql({kStatement});
    std::vector<double> bareTimes;
    std::vector<double> openTimes;
    for (int run = 0; run < 3; ++run) {
        bareTimes.push_back(secondsOf([&] { bareRead(connection, kStatement); }));
        list.close();
        openTimes.push_back(secondsOf([&] { list.open(); }));
    }
    const double bare = median(bareTimes);
    const double opened = median(openTimes);
    const long memory = peakMegabytes();
    const double walked = secondsOf([&] {
        for (list.first(); !list.eof(); list.next())
            list.text(QStringLiteral("zt2"));
    });

    const double ratio = opened / bare;
    printFigure(target.engineLabel,
                QStringLiteral("open the processing list (viw事物, %L1 rows)").arg(list.recordCount()),
                QStringLiteral("%1, peak %2 MB").arg(secondsText(opened)).arg(memory),
                QStringLiteral("bare QSqlQuery loop %1").arg(secondsText(bare)), ratioText(ratio),
                QStringLiteral("≤ 1.3 ×, ≤ 400 MB"), ratio <= kTargetRatio && memory <= kTargetMegabytes);

    QTextStream err(stderr);
    err << "  walking every row of the open list (zt2): " << secondsText(walked) << "\n";
    if (target.settings.engine == Engine::Sqlite) {
        const double shell = sqliteShellSeconds(target.settings.server);
        if (shell >= 0)
            err << "  the sqlite3 shell, same statement: " << secondsText(shell) << "\n";
    }
    return 0;
}
