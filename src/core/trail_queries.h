#pragma once

#include <utility>
#include <vector>

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/connection.h"
#include "core/substitutes.h"

class DataSet;

/// A statement with the values of its :name parameters, ready for a DataSet.
struct ParameterisedQuery {
    QStringList lines;
    std::vector<std::pair<QString, QVariant>> values;
};

/// Gives the data set the statement and binds its values.
void applyQuery(DataSet &dataSet, const ParameterisedQuery &statement);

/// A position whose stages a substitute decides for its absent holders.
struct PendingStandIn {
    QString position; ///< compared exactly, as the stage test compares it
    QString mark;     ///< what his list shows beside each: "代 " + the absent holders' names
    /// Whose requests are left out: under self_approval=0 his own and, when
    /// he stands in for one holder of the position only, that holder's.
    QStringList excludedEmployees;
};

/// Whose pending list it is.
struct PendingFor {
    /// Compared with the position of each request's current stage exactly as
    /// the processing screen's stage test compares it: every character counts,
    /// an empty stage position (or a request whose workflow is not defined)
    /// matches an empty position only.
    QString position;
    /// When own requests may not be decided: the employee number whose
    /// requests are left out. Empty leaves nothing out.
    QString excludedEmployee;
    /// The positions he decides today as a substitute, other than his own.
    QList<PendingStandIn> standIns;
};

/// The pending list of the login under the rules of this run, with the
/// stages his running substitutions let him decide.
PendingFor pendingForLogin();
/// The substitutions as the pending list of `who` takes them: one entry per
/// position other than his own.
QList<PendingStandIn> pendingStandIns(const QList<StandIn> &standIns, const PendingFor &who);

/// How the pending list finds its requests.
enum class PendingRead {
    /// Through the index on 工作流 and 环节, put in order before the first
    /// row comes: quickest for a list that is a small part of all requests.
    ByStage,
    /// Walking the requests in key order: the first rows come at once,
    /// however long the list, where sorting it first would take a while.
    InKeyOrder,
};
/// The quicker way to read the pending list of `who` on the connection.
PendingRead pendingReadFor(Connection &connection, const PendingFor &who);

/// The requests waiting at a stage (1 to 5) that `who` decides, oldest
/// request first. Fields: id (the request's key), 工作流, Ygh, Xm (the
/// employee's name), 环节, 等待 (how long since the request's latest trail
/// event, "2天3小时"; empty without one), and with stand-ins 代理 (the mark
/// of a request he decides as a substitute, empty for his own position's).
/// With `withLimits` (some stage has a time limit) and the trail, the
/// overdue requests come first (each part oldest first) and the field 超时
/// is 1 for them, 0 for the others. Without the trail table (`withTrail`
/// false) 等待 stays empty and nothing is overdue. Both ways of reading give
/// the same rows.
ParameterisedQuery pendingStatement(Engine engine, const PendingFor &who, bool withTrail,
                                    PendingRead read = PendingRead::ByStage, bool withLimits = false);
/// The pending list of `who` as the connected database has it: with its
/// waited times where it has the trail, the overdue first where a stage has
/// a limit, read the quicker way.
ParameterisedQuery pendingStatementOn(Connection &connection, const PendingFor &who);
/// A part of the pending list: `count` rows from the `first` (0-based).
struct PendingPage {
    int first = 0;
    int count = 0;
};
/// One page of the pending list of `who`, as pendingStatementOn gives the
/// whole list: the same rows, fields and order, only the page of them read
/// (a long list is not read whole for a page of it).
ParameterisedQuery pendingPageStatement(Connection &connection, const PendingFor &who, const PendingPage &page);
/// How many requests wait for `who`.
int pendingCount(Connection &connection, const PendingFor &who);
/// The statement pendingCount runs (field n).
ParameterisedQuery pendingCountStatement(Engine engine, const PendingFor &who);

/// The requests an employee works on in 工作流提交添加: those whose Ygh is
/// his number (the one the login found in ygzlb), read from `relation`
/// (事物, or viw事物 with the stages' positions). An empty number (an
/// administrator) reads every request.
ParameterisedQuery ownRequestsStatement(const QString &employeeNumber, const QString &relation);

/// What the trail screen shows.
struct TrailFilter {
    QString workflow;       ///< 工作流; empty: every workflow
    QString employeeNumber; ///< Ygh of the request; empty: everybody
    QString actor;          ///< 操作人; empty: everybody
    QDate from;             ///< first day shown (local time); null: no limit
    QDate to;               ///< last day shown; null: no limit
    /// Set: the whole road of this request (事物.id), oldest event first;
    /// the other filters still apply.
    QVariant requestKey;
    /// Only the rows of the requests now waiting at a stage longer than its
    /// limit (core/stage_limits.h); without limits none is.
    bool overdueOnly = false;
};

/// What a database's trail has beyond the columns every trail has.
struct TrailExtent {
    bool actedFor = false;    ///< the column 被代理人 (a database upgraded for substitutes)
    bool stageLimits = false; ///< the table 环节时限 of the stages' time limits
};

/// The extent of the trail of the connected database.
TrailExtent trailExtentOf(Connection &connection);

/// The trail rows the filter lets through, newest first (a request's road
/// oldest first). Fields: id, 事物id, 工作流, Ygh, 环节, 动作, 内容, 原因, 操作人,
/// 操作人类别, 时间 (local "yyyy-mm-dd hh:mm:ss"), 等待 (since the request's
/// previous event; empty for its first), and where the extent has it
/// 被代理人 (the employee a substitute acted for; empty for other events).
ParameterisedQuery trailStatement(Engine engine, const TrailFilter &filter, const TrailExtent &extent = {});

/// What the settings trail screen shows.
struct SettingsTrailFilter {
    QString object; ///< 对象 (工作流, 职务, 管理员, 员工); empty: every kind
    QString key;    ///< 键, the name or number changed; empty: every one
    QString actor;  ///< 操作人; empty: everybody
    QDate from;     ///< first day shown (local time); null: no limit
    QDate to;       ///< last day shown; null: no limit
};

/// The settings trail rows the filter lets through, newest first. Fields:
/// id, 对象, 键, 动作, 修改前, 修改后, 操作人, 操作人类别, 时间 (local
/// "yyyy-mm-dd hh:mm:ss").
ParameterisedQuery settingsTrailStatement(Engine engine, const SettingsTrailFilter &filter);

/// A trail time some minutes before the database's clock, as an SQL
/// expression with the parameter :minutes (for demonstration data).
QString trailTimeMinutesAgo(Engine engine);
