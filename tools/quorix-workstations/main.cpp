// Many workstations at once on one database, and the check that nothing was
// lost. Prints the figures of the load beside those of one workstation alone.
//
//   quorix-workstations run DATABASE [--workstations N] [--seconds S]
//                       [--restart-command COMMAND [--restarts K]] [--no-reference]
//                       [--keep-reports DIR]
//   quorix-workstations workstation --workflow NAME --index K --seconds S
//                       --report FILE DATABASE
//
// DATABASE: --engine sqlite --server FILE, or
//           --engine postgresql --server HOST,PORT --user NAME --database NAME
// (a password from QUORIX_LOAD_PASSWORD); for a cluster, SERVER is its host
// list. COMMAND breaks the database server (run with /bin/sh): it restarts
// it, or kills a cluster's primary, and prints the moment it did (seconds
// since the epoch) as the last word of its output; K times, evenly spaced
// (once, half-way, unless told), and the figures around each break follow,
// counted from those moments. DIR keeps the
// workstations' reports of each run, in DIR/reference (one workstation
// alone) and DIR/load, for a check of its own.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

#include "core/errors.h"
#include "load_run.h"
#include "workstation.h"

namespace {

QString option(const QStringList &arguments, const QString &name, const QString &fallback = {})
{
    const qsizetype at = arguments.indexOf(name);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : fallback;
}

int usage()
{
    QTextStream(stderr) << "usage: quorix-workstations run --engine sqlite|postgresql --server S "
                           "[--user U --database D] [--workstations N] [--seconds S] "
                           "[--restart-command C [--restarts K]] [--no-reference] [--keep-reports DIR]\n";
    return 2;
}

int runWorkstationProcess(const QStringList &arguments)
{
    const WorkstationReport report =
        runWorkstation(databaseFromArguments(arguments), option(arguments, QStringLiteral("--workflow")),
                       option(arguments, QStringLiteral("--index")).toInt(),
                       option(arguments, QStringLiteral("--seconds")).toDouble());
    QFile file(option(arguments, QStringLiteral("--report")));
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(report.toJson()).toJson()) < 0)
        return 1;
    return 0;
}

QString figureRow(const QString &label, const LoadOutcome &outcome, int workstations)
{
    int cutOff = 0;
    for (const WorkstationReport &report : outcome.reports)
        cutOff += report.savesCutOff;
    return QStringLiteral("| %1 | %2 | %3 | %4 | %5 % | %6 ms | %7 ms | %8 | %L9 → %L10 | %11 |")
        .arg(label)
        .arg(workstations)
        .arg(outcome.decisionsPerSecond(), 0, 'f', 1)
        .arg(outcome.decisionsPerSecond() / workstations, 0, 'f', 1)
        .arg(outcome.lostShare() * 100, 0, 'f', 1)
        .arg(outcome.saveMilliseconds(50), 0, 'f', 1)
        .arg(outcome.saveMilliseconds(99), 0, 'f', 1)
        .arg(cutOff)
        .arg(outcome.waitingBefore)
        .arg(outcome.waitingAfter)
        .arg(outcome.faults.isEmpty() ? QStringLiteral("holds")
                                      : QStringLiteral("%1 faults").arg(outcome.faults.size()));
}

QString seconds(double value)
{
    return value < 0 ? QStringLiteral("never") : QString::number(value, 'f', 1) + " s";
}

// Around each break of the server: the decisions per second before, while
// the workstations came back, and after; how soon the first decision was
// saved again, and how soon every workstation saved again.
void printBreakFigures(QTextStream &out, const LoadOutcome &outcome)
{
    out << "\n| break | decisions/s before | while coming back | after | first decision saved after | "
           "every workstation saving again after |\n|---|---|---|---|---|---|\n";
    const QList<BreakFigures> figures = outcome.breakFigures();
    for (qsizetype index = 0; index < figures.size(); ++index) {
        const BreakFigures &figure = figures[index];
        out << QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |")
                   .arg(index + 1)
                   .arg(figure.before, 0, 'f', 1)
                   .arg(figure.during, 0, 'f', 1)
                   .arg(figure.after, 0, 'f', 1)
                   .arg(seconds(figure.firstDecisionSeconds),
                        figure.neverBack > 0 ? QStringLiteral("%1 never").arg(figure.neverBack)
                                             : seconds(figure.allBackSeconds))
            << '\n';
    }
}

int runLoadAndReport(const QStringList &arguments)
{
    LoadPlan plan;
    plan.settings = databaseFromArguments(arguments);
    if (plan.settings.engine == Engine::Unknown || plan.settings.server.isEmpty())
        return usage();
    plan.workstations = option(arguments, QStringLiteral("--workstations"), QStringLiteral("50")).toInt();
    plan.seconds = option(arguments, QStringLiteral("--seconds"), QStringLiteral("60")).toDouble();
    const QString restart = option(arguments, QStringLiteral("--restart-command"));
    const QString kept = option(arguments, QStringLiteral("--keep-reports"));
    const auto keptIn = [&](const QString &run) { return kept.isEmpty() ? kept : QDir(kept).filePath(run); };
    const QString engine =
        plan.settings.engine == Engine::Sqlite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
    const QString program = QCoreApplication::applicationFilePath();

    QTextStream out(stdout);
    out << "| engine, run | workstations | decisions/s | per workstation | lost races | save p50 | save p99 | "
           "saves cut off | waiting for its positions | check |\n|---|---|---|---|---|---|---|---|---|---|\n";
    out.flush();
    QStringList faults;
    if (!arguments.contains(QStringLiteral("--no-reference"))) {
        LoadPlan alone = plan;
        alone.workstations = 1;
        alone.keepReportsIn = keptIn(QStringLiteral("reference"));
        const LoadOutcome outcome = runLoad(program, alone);
        out << figureRow(engine + QStringLiteral(", one workstation"), outcome, 1) << '\n';
        out.flush();
        faults << outcome.faults;
    }
    plan.restartCommand = restart;
    plan.restarts = option(arguments, QStringLiteral("--restarts"), QStringLiteral("1")).toInt();
    plan.keepReportsIn = keptIn(QStringLiteral("load"));
    const LoadOutcome outcome = runLoad(program, plan);
    const QString run = restart.isEmpty()    ? QString()
                        : plan.restarts == 1 ? QStringLiteral(", server restarted half-way (back after %1 s)")
                                                   .arg(outcome.restartSeconds, 0, 'f', 1)
                                             : QStringLiteral(", server broken %1 times").arg(plan.restarts);
    out << figureRow(engine + run, outcome, plan.workstations) << '\n';
    if (!outcome.brokenAt.isEmpty())
        printBreakFigures(out, outcome);
    faults << outcome.faults;
    for (const QString &fault : faults)
        out << "fault: " << fault << '\n';
    return faults.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    try {
        if (arguments.value(0) == u"workstation")
            return runWorkstationProcess(arguments);
        if (arguments.value(0) == u"run")
            return runLoadAndReport(arguments);
    } catch (const QuorixError &error) {
        QTextStream(stderr) << error.what() << '\n';
        return 1;
    }
    return usage();
}
