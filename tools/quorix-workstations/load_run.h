#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/connection.h"
#include "workstation.h"

/// One load: how many workstations, how long, the command that breaks the
/// database server (a restart, the loss of a cluster's primary; none: the
/// server is left alone) and how many times, evenly spaced over the run,
/// and the folder that keeps the workstations' reports (none: they are
/// removed after the check). The command ends its output with the moment
/// it broke the server, in seconds since the epoch, as the last word of
/// its last line ("node2 1766659200.123456").
struct LoadPlan {
    ConnectionSettings settings;
    int workstations = 50;
    double seconds = 60;
    QString restartCommand;
    int restarts = 1;
    QString keepReportsIn;
};

/// The load around one break of the server: decisions per second from the
/// previous recovery (or the start) until the break, from the break until
/// every workstation had saved again, and from then until the next break
/// (or the end); the seconds from the break until the first decision saved
/// on the server that took over, and until the last workstation saved
/// there; the workstations that saved nothing after it. A workstation's
/// saves count from its first failure after the break: one the broken
/// server still acknowledged just after the break is not a save on the
/// next. A workstation that shows no failure (it reconnected at the begin
/// of a save) counts from the break.
struct BreakFigures {
    double before = 0;
    double during = 0;
    double after = 0;
    double firstDecisionSeconds = -1;
    double allBackSeconds = -1;
    int neverBack = 0;
};

/// What a load did and what the check found.
struct LoadOutcome {
    QList<WorkstationReport> reports;
    /// Texts of the check's faults, and of workstations that did not report.
    QStringList faults;
    double seconds = 0;
    bool restarted = false;
    /// How long the restart command took, until the server answered again
    /// (the longest, when it ran more than once).
    double restartSeconds = 0;
    /// When the load started, and when the restart command broke the
    /// server each time, as it said (ms since the epoch).
    qint64 startedAt = 0;
    QList<qint64> brokenAt;
    /// The workflow the load worked in.
    QString workflow;
    /// The requests waiting for the workflow's positions, before and after.
    int waitingBefore = 0;
    int waitingAfter = 0;

    int decisionsSaved() const;
    int lostRaces() const;
    double decisionsPerSecond() const;
    /// Lost races among all decisions and changes that reached 保存.
    double lostShare() const;
    /// A percentile (0..100) of the stored decisions' save times, in ms.
    double saveMilliseconds(double percentile) const;
    /// The figures of each break of the server, in order.
    QList<BreakFigures> breakFigures() const;
};

/// The options a workstation process takes for its database.
QStringList databaseArguments(const ConnectionSettings &settings);
/// Reads them back; the password comes from the environment (QUORIX_LOAD_PASSWORD).
ConnectionSettings databaseFromArguments(const QStringList &arguments);

/// Chooses the load's workflow (chooseLoadWorkflow), starts the workstations
/// as processes of `program` ("program workstation …"), waits for them, and
/// checks the database. With `keepReportsIn`, the folder holds each
/// workstation's report (WS01.json, …) and run.json: the workflow, the
/// seconds, whether the server was restarted, and the last trail row before
/// the load.
LoadOutcome runLoad(const QString &program, const LoadPlan &plan);
