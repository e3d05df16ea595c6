/*
 * Runs a load of parallel workstation processes against one database, can break the server under
 * them, and turns their reports into figures and faults. Control starts in runLoad: it notes the
 * state of the trail, starts the processes, breaks the server at even intervals, collects their
 * JSON reports and then has the database checked against them. The figure methods read only the
 * LoadOutcome that runLoad fills, so they mean nothing before it returns. Break moments are
 * compared directly with the times in the reports, so both must be milliseconds since the epoch.
 * Database settings reach the processes as arguments that databaseArguments writes and
 * databaseFromArguments reads back.
 */
#include "load_run.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "core/errors.h"
#include "core/trail_queries.h"
#include "load_check.h"

namespace {

// A workstation gets this long beyond the load's time to finish its last
// step and report.
constexpr int graceMilliseconds = 120000;

QString engineName(Engine engine)
{
    // An engine other than Sqlite, Unknown included, becomes "postgresql". Both words must stay
    // the ones databaseFromArguments compares with.
    return engine == Engine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
}

QString argumentAfter(const QStringList &arguments, const QString &option)
{
    // The first occurrence counts. An option that is absent, or last with nothing behind it, gives
    // an empty string.
    const qsizetype at = arguments.indexOf(option);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
}

// Returns without waiting for the process to come up; a failed start shows only when runLoad waits
// for it. The caller owns the process, and destroying the QProcess kills one still running.
std::unique_ptr<QProcess> startWorkstation(const QString &program, const LoadPlan &plan, const QString &workflow,
                                           int index, const QString &reportFile)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The parent prints its table on standard output, so the children's output is dropped there
    // while their errors still come through.
    process->setStandardOutputFile(QProcess::nullDevice());
    // The password is not among the arguments: the child inherits the environment, where
    // databaseFromArguments looks for it.
    process->start(program,
                   QStringList{QStringLiteral("workstation"), QStringLiteral("--workflow"), workflow,
                               QStringLiteral("--index"), QString::number(index), QStringLiteral("--seconds"),
                               QString::number(plan.seconds), QStringLiteral("--report"), reportFile}
                       + databaseArguments(plan.settings));
    return process;
}

// Runs the command that breaks the server and returns the moment it did
// (ms since the epoch), the last word of its output.
qint64 breakServer(const QString &command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    // The wait has no time limit, so a command that hangs holds up the whole run. It also returns
    // false when the shell could not be started.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw DatabaseError(QStringLiteral("the restart command failed: ") + command);
    // simplified() turns line breaks into single spaces, so the last word of the last line is the
    // last element, with or without a final newline.
    const QStringList words =
        QString::fromUtf8(process.readAllStandardOutput()).simplified().split(u' ', Qt::SkipEmptyParts);
    bool isNumber = false;
    const double seconds = words.isEmpty() ? 0 : words.last().toDouble(&isNumber);
    if (!isNumber)
        throw DatabaseError(QStringLiteral("the restart command did not end with the moment it broke the server: ")
                            + command);
    // "1766659200.123456" becomes 1766659200123: rounded to the millisecond, the unit of the
    // workstations' times.
    return qint64(std::llround(seconds * 1000));
}

WorkstationReport readReport(const QString &file)
{
    QFile report(file);
    // A report that cannot be opened gives a default one, and text that is not a JSON object is
    // read as an empty object, so neither stops the run.
    if (!report.open(QIODevice::ReadOnly))
        return {};
    return WorkstationReport::fromJson(QJsonDocument::fromJson(report.readAll()).object());
}

// The requests waiting for the positions of the workflow, each counted once
// for every position that decides it.
int waitingFor(Connection &connection, const QString &workflow)
{
    int waiting = 0;
    for (const QString &position : loadWorkflowNamed(connection, workflow).positions)
        waiting += pendingCount(connection, {position, {}});
    return waiting;
}

// Where the workstations' reports go: the folder to keep, or one removed
// after the run.
class ReportFolder {
public:
    explicit ReportFolder(const QString &kept) : m_kept(kept)
    {
        // mkpath also makes missing parent folders and succeeds when the folder is already there,
        // so a repeated run writes over reports of the same name.
        if (!m_kept.isEmpty() && !QDir().mkpath(m_kept))
            throw QuorixError(QStringLiteral("cannot make the folder ") + m_kept);
    }
    QString file(const QString &name) const
    {
        return m_kept.isEmpty() ? m_temporary.filePath(name) : QDir(m_kept).filePath(name);
    }

private:
    QString m_kept;
    // Made even when a folder is kept, and removed with this object, so the reports must be read
    // before it goes.
    QTemporaryDir m_temporary;
};

void writeRunFile(const QString &file, const LoadOutcome &outcome, qint64 since)
{
    const QJsonObject run{{QStringLiteral("workflow"), outcome.workflow},
                          {QStringLiteral("seconds"), outcome.seconds},
                          {QStringLiteral("restarted"), outcome.restarted},
                          {QStringLiteral("restartSeconds"), outcome.restartSeconds},
                          {QStringLiteral("sinceTrailRow"), since}};
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(run).toJson()) < 0)
        throw QuorixError(QStringLiteral("cannot write ") + file);
}

} // namespace

// Sums only the reports runLoad collected; a workstation that did not finish adds nothing here.
int LoadOutcome::decisionsSaved() const
{
    int saved = 0;
    for (const WorkstationReport &report : reports)
        saved += report.decisionsSaved;
    return saved;
}

int LoadOutcome::lostRaces() const
{
    int lost = 0;
    for (const WorkstationReport &report : reports)
        lost += int(report.lostRaces.size());
    return lost;
}

// Divides by the planned seconds, not by the time the processes really took.
double LoadOutcome::decisionsPerSecond() const { return seconds > 0 ? decisionsSaved() / seconds : 0; }

double LoadOutcome::lostShare() const
{
    int changesSaved = 0;
    for (const WorkstationReport &report : reports)
        changesSaved += report.changesSaved;
    // With 90 decisions and 5 changes saved and 5 races lost, 100 were tried and the share is
    // 0.05.
    const int tried = decisionsSaved() + changesSaved + lostRaces();
    return tried > 0 ? double(lostRaces()) / tried : 0;
}

double LoadOutcome::saveMilliseconds(double percentile) const
{
    std::vector<double> times;
    for (const WorkstationReport &report : reports)
        times.insert(times.end(), report.saveMilliseconds.cbegin(), report.saveMilliseconds.cend());
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    // The nearest rank, counted from 1: of 5 times, percentile 50 gives 2.5, so rank 3 and index
    // 2. Percentile 0 gives rank 0, which the clamp lifts to 1 to keep the index from running
    // below zero.
    const auto rank = std::size_t(std::ceil(percentile / 100 * double(times.size())));
    return times[std::clamp<std::size_t>(rank, 1, times.size()) - 1];
}

namespace {

// The first moment of `times` (in order) after `since`, or none.
std::optional<qint64> firstAfter(const QList<qint64> &times, qint64 since)
{
    // Strictly after: with times 100 and 200 and since 100 the result is 200.
    const auto found = std::upper_bound(times.cbegin(), times.cend(), since);
    return found == times.cend() ? std::nullopt : std::optional<qint64>(*found);
}

// When the workstation's link to the broken server showed lost: its first
// failure from the break until the next, or the break itself.
qint64 lostLinkAt(const WorkstationReport &report, qint64 broken, qint64 next)
{
    // Needs failedAt in ascending order. A failure at the very moment of the break counts; one at
    // or after the next break belongs to that one.
    const auto failed = std::lower_bound(report.failedAt.cbegin(), report.failedAt.cend(), broken);
    return failed != report.failedAt.cend() && *failed < next ? *failed : broken;
}

// Keeps the report's order, which must be ascending for the search in firstAfter.
QList<qint64> toldTimes(const WorkstationReport &report)
{
    QList<qint64> times;
    for (const ToldDecision &told : report.toldDecisions)
        times.append(told.at);
    return times;
}

} // namespace

QList<BreakFigures> LoadOutcome::breakFigures() const
{
    QList<qint64> decisions;
    for (const WorkstationReport &report : reports)
        decisions.append(toldTimes(report));
    // Joining the lists of several workstations leaves them out of order, and the binary searches
    // in rate need them sorted.
    std::sort(decisions.begin(), decisions.end());
    // Counts from `from` up to but not including `until`, so a decision on a border falls into one
    // span only. 30 decisions in 2000 ms give 15 per second; an empty span gives 0.
    const auto rate = [&](qint64 from, qint64 until) {
        const auto count = std::lower_bound(decisions.cbegin(), decisions.cend(), until)
                           - std::lower_bound(decisions.cbegin(), decisions.cend(), from);
        return until > from ? double(count) * 1000 / double(until - from) : 0.0;
    };
    const qint64 end = startedAt + qint64(seconds * 1000);
    QList<BreakFigures> figures;
    qint64 previous = startedAt;
    for (qsizetype index = 0; index < brokenAt.size(); ++index) {
        const qint64 broken = brokenAt[index];
        // The last break's span ends at the planned end, so decisions saved later enter no rate.
        const qint64 next = index + 1 < brokenAt.size() ? brokenAt[index + 1] : end;
        BreakFigures figure;
        std::optional<qint64> firstDecision;
        qint64 allBack = broken;
        for (const WorkstationReport &report : reports) {
            const qint64 lost = lostLinkAt(report, broken, next);
            if (const auto decided = firstAfter(toldTimes(report), lost))
                firstDecision = std::min(firstDecision.value_or(*decided), *decided);
            // The search does not stop at the next break: a workstation that saves only after that
            // still counts as back, and neverBack means no later save at all.
            if (const auto back = firstAfter(report.savedAt, lost))
                allBack = std::max(allBack, *back);
            else
                ++figure.neverBack;
        }
        if (firstDecision)
            figure.firstDecisionSeconds = double(*firstDecision - broken) / 1000;
        if (figure.neverBack == 0)
            figure.allBackSeconds = double(allBack - broken) / 1000;
        // With a break at 10000, the next at 20000 and the last workstation back at 13000,
        // "during" covers 3 s and "after" 7 s. If one never came back, "during" runs up to the
        // next break, "after" is empty and 0, and so is "before" of the break that follows.
        const qint64 recovered = figure.neverBack == 0 ? std::min(allBack, next) : next;
        figure.before = rate(previous, broken);
        figure.during = rate(broken, recovered);
        figure.after = rate(recovered, next);
        figures.append(figure);
        previous = recovered;
    }
    return figures;
}

QStringList databaseArguments(const ConnectionSettings &settings)
{
    QStringList arguments{QStringLiteral("--engine"), engineName(settings.engine), QStringLiteral("--server"),
                          settings.server};
    if (settings.engine == Engine::PostgreSql)
        arguments << QStringLiteral("--user") << settings.userid << QStringLiteral("--database")
                  << settings.catalog;
    return arguments;
}

ConnectionSettings databaseFromArguments(const QStringList &arguments)
{
    ConnectionSettings settings;
    settings.engineName = argumentAfter(arguments, QStringLiteral("--engine"));
    // The match is exact, capitals included. Other words give Unknown, which the run command
    // answers with its usage text.
    settings.engine = settings.engineName == u"sqlite"       ? Engine::Sqlite
                      : settings.engineName == u"postgresql" ? Engine::PostgreSql
                                                             : Engine::Unknown;
    settings.server = argumentAfter(arguments, QStringLiteral("--server"));
    settings.userid = argumentAfter(arguments, QStringLiteral("--user"));
    settings.catalog = argumentAfter(arguments, QStringLiteral("--database"));
    settings.password = qEnvironmentVariable("QUORIX_LOAD_PASSWORD");
    return settings;
}

LoadOutcome runLoad(const QString &program, const LoadPlan &plan)
{
    LoadOutcome outcome;
    Connection connection(QStringLiteral("load_check"));
    connection.setSettings(plan.settings);
    connection.open();
    outcome.workflow = chooseLoadWorkflow(connection).name;
    outcome.waitingBefore = waitingFor(connection, outcome.workflow);
    // Taken before the first workstation starts, so that the rows the load writes all lie after
    // it.
    const qint64 since = lastTrailRow(connection);
    connection.close();

    const ReportFolder reports(plan.keepReportsIn);
    // Declared after the report folder and so destroyed before it: when an exception leaves this
    // function, processes still running are killed before a temporary folder is removed.
    std::vector<std::unique_ptr<QProcess>> workstations;
    QElapsedTimer clock;
    clock.start();
    for (int index = 0; index < plan.workstations; ++index)
        workstations.push_back(startWorkstation(program, plan, outcome.workflow, index,
                                                reports.file(workstationNumber(index) + QStringLiteral(".json"))));
    outcome.startedAt = QDateTime::currentMSecsSinceEpoch();
    if (!plan.restartCommand.isEmpty()) {
        for (int count = 1; count <= plan.restarts; ++count) {
            // For 60 s, one break is due at 30000 ms, and two at 20000 and 40000 ms.
            const qint64 due = qint64(plan.seconds * 1000 * count / (plan.restarts + 1));
            // When the previous command ran past this moment, the wait is 0 and the next break
            // follows at once; without the lower bound a negative value would turn into a huge
            // unsigned sleep.
            QThread::msleep(static_cast<unsigned long>(std::max<qint64>(due - clock.elapsed(), 0)));
            QElapsedTimer restart;
            restart.start();
            outcome.brokenAt.append(breakServer(plan.restartCommand));
            outcome.restartSeconds = std::max(outcome.restartSeconds, double(restart.elapsed()) / 1000);
        }
        outcome.restarted = true;
    }
    // A server back only after the workstations stopped leaves them no time
    // to show that they save again: the run was too short to tell.
    const bool serverBackDuringRun = clock.elapsed() < qint64(plan.seconds * 1000);
    if (!serverBackDuringRun)
        outcome.faults << QStringLiteral("the server was back only after the run's end, %1 s after the restart "
                                         "began: too short a run to see the workstations save again")
                              .arg(outcome.restartSeconds, 0, 'f', 1);
    for (int index = 0; index < plan.workstations; ++index) {
        QProcess &process = *workstations[std::size_t(index)];
        // What is left until one deadline shared by the workstations, not a fresh limit for each:
        // for 60 s it lies at 180000 ms, so at 70000 ms there remain 110000. Past the deadline,
        // the next ones still get one second.
        const int limit = int(plan.seconds * 1000) + graceMilliseconds - int(clock.elapsed());
        if (!process.waitForFinished(std::max(limit, 1000)) || process.exitCode() != 0) {
            process.kill();
            outcome.faults
                << QStringLiteral("workstation %1 did not finish its run").arg(workstationNumber(index));
            // Its report is left out of the figures and of checkLoad; the fault added above is its
            // only trace in the outcome.
            continue;
        }
        const WorkstationReport report =
            readReport(reports.file(workstationNumber(index) + QStringLiteral(".json")));
        outcome.faults << workstationFaults(report, serverBackDuringRun);
        outcome.reports.append(report);
    }
    // Must be set before writeRunFile, which stores it in run.json.
    outcome.seconds = plan.seconds;
    writeRunFile(reports.file(QStringLiteral("run.json")), outcome, since);

    connection.open();
    outcome.faults << checkLoad(connection, outcome.reports, since);
    outcome.waitingAfter = waitingFor(connection, outcome.workflow);
    return outcome;
}
