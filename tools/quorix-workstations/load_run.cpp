#include "load_run.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "core/errors.h"
#include "load_check.h"

namespace {

// A workstation gets this long beyond the load's time to finish its last
// step and report.
constexpr int graceMilliseconds = 120000;

QString engineName(Engine engine)
{
    return engine == Engine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
}

QString argumentAfter(const QStringList &arguments, const QString &option)
{
    const qsizetype at = arguments.indexOf(option);
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString();
}

std::unique_ptr<QProcess> startWorkstation(const QString &program, const LoadPlan &plan, int index,
                                           const QString &reportFile)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(program, QStringList{QStringLiteral("workstation"), QStringLiteral("--index"),
                                        QString::number(index), QStringLiteral("--seconds"),
                                        QString::number(plan.seconds), QStringLiteral("--report"), reportFile}
                                + databaseArguments(plan.settings));
    return process;
}

void restartServer(const QString &command)
{
    if (QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command}) != 0)
        throw DatabaseError(QStringLiteral("the restart command failed: ") + command);
}

WorkstationReport readReport(const QString &file)
{
    QFile report(file);
    if (!report.open(QIODevice::ReadOnly))
        return {};
    return WorkstationReport::fromJson(QJsonDocument::fromJson(report.readAll()).object());
}

} // namespace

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

double LoadOutcome::decisionsPerSecond() const { return seconds > 0 ? decisionsSaved() / seconds : 0; }

double LoadOutcome::lostShare() const
{
    const int tried = decisionsSaved() + lostRaces();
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
    const auto rank = std::size_t(std::ceil(percentile / 100 * double(times.size())));
    return times[std::clamp<std::size_t>(rank, 1, times.size()) - 1];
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
    Connection connection(QStringLiteral("load_check"));
    connection.setSettings(plan.settings);
    connection.open();
    const qint64 since = lastTrailRow(connection);
    connection.close();

    QTemporaryDir reports;
    LoadOutcome outcome;
    std::vector<std::unique_ptr<QProcess>> workstations;
    QElapsedTimer clock;
    clock.start();
    for (int index = 0; index < plan.workstations; ++index)
        workstations.push_back(startWorkstation(program, plan, index, reports.filePath(QString::number(index))));
    if (!plan.restartCommand.isEmpty()) {
        QThread::msleep(static_cast<unsigned long>(plan.seconds * 500));
        restartServer(plan.restartCommand);
        outcome.restarted = true;
    }
    for (int index = 0; index < plan.workstations; ++index) {
        QProcess &process = *workstations[std::size_t(index)];
        const int limit = int(plan.seconds * 1000) + graceMilliseconds - int(clock.elapsed());
        if (!process.waitForFinished(std::max(limit, 1000)) || process.exitCode() != 0) {
            process.kill();
            outcome.faults
                << QStringLiteral("workstation %1 did not finish its run").arg(workstationNumber(index));
            continue;
        }
        const WorkstationReport report = readReport(reports.filePath(QString::number(index)));
        if (report.sawFailure && report.savesAfterFailure == 0)
            outcome.faults
                << QStringLiteral("%1 saved nothing after the server came back").arg(report.employeeNumber);
        outcome.reports.append(report);
    }
    outcome.seconds = plan.seconds;

    connection.open();
    outcome.faults << checkLoad(connection, outcome.reports, since);
    return outcome;
}
