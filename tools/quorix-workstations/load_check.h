#pragma once

#include <QList>
#include <QStringList>

#include "workstation.h"

class Connection;

/// The last row of the decision trail before a load starts (0 on an empty trail).
qint64 lastTrailRow(Connection &connection);

/// The check of the database after a load whose trail rows follow
/// `sinceTrailRow`. For every request a workstation wrote to: since its last
/// submission or change, its decisions fill stages 1, 2, … in order, as many
/// as its stage − 1, each as zt<stage> holds it, and each change after the
/// first start records the stage its decisions had reached. For every
/// workstation: the trail holds the saves it reported (and at most those cut off besides),
/// every decision it was told was saved is among them,
/// and each of its lost races meets another's decision of that stage (or a
/// change of the request) during the load. Returns one text per fault;
/// empty when all holds.
QStringList checkLoad(Connection &connection, const QList<WorkstationReport> &reports, qint64 sinceTrailRow);

/// What a workstation's own report shows wrong: it saved nothing in the
/// whole run, or, when a statement of it failed (the server went away) and
/// the server was back before the run's end, nothing after that.
QStringList workstationFaults(const WorkstationReport &report, bool serverBackDuringRun = true);
