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

/// A decision refused because the request had moved on: the request and the
/// stage the workstation had read.
struct LostRace {
    qint64 request = 0;
    int stage = 0;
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

    QJsonObject toJson() const;
    static WorkstationReport fromJson(const QJsonObject &json);
};

/// The workflow the load works in: the first definition with a position at
/// every one of its five stages. Its name and t1..t5.
struct LoadWorkflow {
    QString name;
    QStringList positions;
};
/// Throws DatabaseError when the database has no such workflow.
LoadWorkflow findLoadWorkflow(Connection &connection);

/// Runs workstation `index` of the load on the database for
/// `seconds`, as the program's data module, and returns what it did.
WorkstationReport runWorkstation(const ConnectionSettings &settings, int index, double seconds);
