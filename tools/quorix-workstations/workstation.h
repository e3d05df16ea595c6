#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariant>

#include "core/connection.h"

/// Who a workstation of the load is: its own employee number (the trail's
/// 操作人) and the position it decides for.
struct WorkstationIdentity {
    QString employeeNumber;
    QString position;
};

/// The employee number of the load's workstation `index` ("WS01", …).
QString workstationNumber(int index);

/// A decision or a change refused because the request had moved on: the
/// request and the stage the workstation had read.
struct LostRace {
    qint64 request = 0;
    int stage = 0;
};

/// A decision the workstation was told was saved: the request, the stage,
/// the decision, and when the save returned (ms since the epoch).
struct ToldDecision {
    qint64 request = 0;
    int stage = 0;
    QString decision;
    qint64 at = 0;
};

/// What one workstation did, as it reports it to the run.
struct WorkstationReport {
    QString employeeNumber;
    int decisionsSaved = 0;
    int submissionsSaved = 0;
    int changesSaved = 0;
    /// Saves that ended in a database error (the server went away): each may
    /// have been stored or not.
    int savesCutOff = 0;
    /// Whether a statement of the workstation failed (the server went away),
    /// and how many saves it stored after the first such failure.
    bool sawFailure = false;
    int savesAfterFailure = 0;
    /// Requests read again whose stage was not the workstation's.
    int readsOnly = 0;
    QList<LostRace> lostRaces;
    /// Milliseconds of each stored decision's save.
    QList<double> saveMilliseconds;
    /// Every decision it was told was saved.
    QList<ToldDecision> toldDecisions;
    /// When each save it was told of (a decision, submission or change)
    /// returned, in ms since the epoch.
    QList<qint64> savedAt;
    /// When a statement first failed after its start or its last save told
    /// of, in ms since the epoch: the first sign of each loss of the server.
    QList<qint64> failedAt;

    QJsonObject toJson() const;
    static WorkstationReport fromJson(const QJsonObject &json);
};

/// A workflow's name and the positions of its stages (t1..t5).
struct LoadWorkflow {
    QString name;
    QStringList positions;
};
/// The workflow a load works in: the first definition with a position at
/// every one of its five stages, none of them a position of the workflow of
/// an earlier load (one that holds requests of the load's employees), so
/// that the requests waiting for its positions are as the organisation
/// has them. Throws DatabaseError when no workflow is left.
LoadWorkflow chooseLoadWorkflow(Connection &connection);
/// The workflow of that name, with a position at every stage; throws
/// DatabaseError when there is none.
LoadWorkflow loadWorkflowNamed(Connection &connection, const QString &name);

/// Runs workstation `index` of the load in the workflow on the database for
/// `seconds`, as the program's data module, and returns what it did.
WorkstationReport runWorkstation(const ConnectionSettings &settings, const QString &workflowName, int index,
                                 double seconds);
