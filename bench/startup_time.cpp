// Start-up of the program to its login dialog on SQLite: from starting the
// process to the login dialog shown, beside the one-second splash that the
// start-up sequence holds on purpose. Each run starts this program afresh in
// a child mode that goes through the same calls as the program's entry.
//
//   startup_time --engine sqlite --server FILE

#include <cstdio>
#include <cstring>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "app/login_window_factory.h"
#include "bench_support.h"
#include "core/sys_config.h"
#include "core/toolkit.h"
#include "core/translations.h"
#include "widgets/qt_toolkit.h"
#include "widgets/screen_font.h"
#include "widgets/startup.h"

namespace {

constexpr double kSplashSeconds = 1.0;
constexpr double kTargetSeconds = 1.3;
constexpr int kRuns = 5;
const char kReady[] = "login dialog shown";

// The program's entry, reading the given SysConfig.ini; tells the parent once
// the login dialog is on the screen.
int runChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    QtToolkit qtToolkit;
    setToolkit(&qtToolkit);
    setConfigFilePath(QString::fromLocal8Bit(argv[2]));
    installChineseTranslation(app);
    preferScreenFonts(app);
    if (!runStartup(app, createLoginWindow)) {
        std::fputs("start-up ended without a login dialog\n", stderr);
        return 1;
    }
    // The dialog is painted in the first round of the event loop.
    QTimer::singleShot(0, &app, [&app] {
        std::puts(kReady);
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}

double timeOneStart(const QString &config)
{
    QProcess child;
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), config});
    while (!child.canReadLine()) {
        if (!child.waitForReadyRead(30000))
            qFatal("the program did not reach its login dialog: %s", child.readAllStandardError().constData());
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!child.readLine().startsWith(kReady))
        qFatal("unexpected output of the start-up");
    child.waitForFinished();
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);

    QCoreApplication app(argc, argv);
    const BenchDatabase target = parseBenchDatabase(app);
    if (target.settings.engine != Engine::Sqlite)
        qFatal("the start-up figure is taken on SQLite");

    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("SysConfig.ini"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(config));
    file.write(QStringLiteral("[sql]\nengine=sqlite\nserver=%1\n").arg(target.settings.server).toUtf8());
    file.close();

    timeOneStart(config); // warms the file system cache
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run)
        times.push_back(timeOneStart(config));
    const double seconds = median(times);

    printFigure(target.engineLabel, QStringLiteral("start-up to the login dialog"), secondsText(seconds),
                QStringLiteral("the one-second splash %1").arg(secondsText(kSplashSeconds)),
                ratioText(seconds / kSplashSeconds), QStringLiteral("≤ 1.3 s in all"), seconds <= kTargetSeconds);
    return 0;
}
