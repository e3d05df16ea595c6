#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/connection.h"
#include "workstation.h"

/// One load: how many workstations, how long, the command that restarts
/// the database server half-way (none: no restart), and the folder that
/// keeps the workstations' reports (none: they are removed after the check).
struct LoadPlan {
    ConnectionSettings settings;
    int workstations = 50;
    double seconds = 60;
    QString restartCommand;
    QString keepReportsIn;
};

/// What a load did and what the check found.
struct LoadOutcome {
    QList<WorkstationReport> reports;
    /// Texts of the check's faults, and of workstations that did not report.
    QStringList faults;
    double seconds = 0;
    bool restarted = false;
    /// How long the restart command took, until the server answered again.
    double restartSeconds = 0;
    /// The workflow the load worked in.
    QString workflow;
    /// The requests waiting for the workflow's positions, before and after.
    int waitingBefore = 0;
    int waitingAfter = 0;

    int decisionsSaved() const;
    int lostRaces() const;
    double decisionsPerSecond() const;
    /// Lost races among all decisions that reached 保存.
    double lostShare() const;
    /// A percentile (0..100) of the stored decisions' save times, in ms.
    double saveMilliseconds(double percentile) const;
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
