#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class Connection;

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
