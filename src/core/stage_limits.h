#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include "core/connection.h"

/// The table of the stage time limits: hours per workflow and stage.
inline const QString stageLimitsTable = QStringLiteral("环节时限");

/// Whether the connected database has the time limits (and the record of
/// reminders that goes with them).
bool hasStageLimitsTable(Connection &connection);

/// The limits of a workflow's five stages in hours, 0 where a stage has none
/// (also without the table).
QList<int> stageLimitsOf(Connection &connection, const QString &workflow);

/// The limits of every workflow that has any, by workflow name, as
/// stageLimitsOf gives them; empty without the table.
QHash<QString, QList<int>> allStageLimits(Connection &connection);

/// Stores the five limits of a workflow (0: none), replacing what it had.
/// Runs in a transaction of its own unless the caller's is running.
void storeStageLimits(Connection &connection, const QString &workflow, const QList<int> &hours);

/// Moves the limits of a workflow to its new name when it is renamed.
void renameStageLimits(Connection &connection, const QString &from, const QString &to);

/// Whether any stage of any workflow has a limit (none without the table).
bool anyStageLimit(Connection &connection);

// --- when a request is overdue ------------------------------------------------
// A request is overdue when it has waited at its stage (since its latest
// trail event) at least as long as the limit of its workflow and stage. The
// reminders, 待我处理 and 审批记录 all decide it with these expressions.

/// How long the request with the key `requestKey` (an SQL expression) has
/// waited at its stage, in whole seconds: since its latest trail event; null
/// without one.
QString secondsAtStage(Engine engine, const QString &requestKey);

/// The SQL condition that a stay of `waitedSeconds` has reached a limit of
/// `limitHours` (a 时限 of 环节时限); a limit of 0 is none.
QString limitReached(const QString &limitHours, const QString &waitedSeconds);

/// The SQL condition that a request at `stage` of `workflow` that has waited
/// `waitedSeconds` (expressions of the caller's query, qualified by its own
/// aliases) is overdue. Needs the table 环节时限.
QString overdueCondition(const QString &workflow, const QString &stage, const QString &waitedSeconds);

/// What an overdue request's waiting time is marked with.
inline const QString overdueMark = QStringLiteral("已超时");

/// What [workflow] says about reminders.
struct ReminderRules {
    /// remind_times: how many reminders a stay at a stage gets (default 3).
    int remindTimes = 3;
    /// escalate_to: the address told once after the last reminder; empty: nobody.
    QString escalateTo;
};

/// The reminder rules as SysConfig.ini states them at this moment.
ReminderRules readReminderRules();

/// Queues the reminders that are due: a request that has waited at a stage
/// past its limit gets one reminder to the stage's holders and their
/// substitutes for each full limit period, up to remind_times, and after
/// one more period one escalation mail to escalate_to. Each is recorded in
/// 催办记录, whose unique index lets only one of several workstations that
/// check at the same moment queue it. Nothing happens without the tables,
/// without a mail server, or without the trail (the wait is counted from a
/// request's latest trail row). Returns the number of reminders and
/// escalations recorded.
int queueDueReminders(Connection &connection, const ReminderRules &rules = readReminderRules());

/// Checks for due reminders on a connection now and every few minutes, for
/// as long as it lives, and asks the mail sender when it queued any. Every
/// running workstation and quorix-web keep one; the record of reminders
/// keeps them from queueing one twice. A check that fails is tried again at
/// the next one.
class ReminderCheck : public QObject {
    Q_OBJECT
public:
    explicit ReminderCheck(Connection &connection, QObject *parent = nullptr);

    /// Checks at once.
    void checkNow();

private:
    Connection &m_connection;
    QTimer m_timer;
};
