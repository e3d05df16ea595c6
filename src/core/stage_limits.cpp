/*
 * Stores the hours a request may wait at each stage of a workflow, builds the SQL that decides
 * when a wait is too long, and queues the mails that follow from it. ReminderCheck's timer leads
 * to queueDueReminders, which lists the overdue stays, records each reminder or escalation in 催办记录
 * and queues mail only for rows it inserted itself. Record and mail share a transaction, so
 * neither is kept without the other. Functions that read or store limits look for the table first
 * and treat a database without it as one without limits.
 */
#include "core/stage_limits.h"

#include <QSqlQuery>
#include <QVariant>
#include <QtDebug>

#include "core/bound_statement.h"
#include "core/connection.h"
#include "core/decision_trail.h"
#include "core/errors.h"
#include "core/mail_outbox.h"
#include "core/mail_sender.h"
#include "core/mail_settings.h"
#include "core/request_stage.h"
#include "core/schema.h"
#include "core/stored_times.h"
#include "core/sys_config.h"

namespace {

using Row = QVariantList;

// The longest limit: about eleven years, far inside every engine's integers.
constexpr int longestLimit = 99999;

struct DueStay {
    QVariant request;
    int stage = 0;
    // Hours; the query in overdueStays keeps only limits above 0, and queueDueReminders relies on
    // that when it divides.
    int limit = 0;
    qint64 waited = 0; // seconds
};

// The requests at a stage with a limit they have waited past, with how long.
QList<DueStay> overdueStays(Connection &connection)
{
    // The inner select names the waiting time so that the outer condition can use it, which SQL
    // does not allow within one select. A request without a trail has a null wait, which meets no
    // condition, and is left out.
    const QList<Row> rows = rowsOfBound(
        connection,
        QStringLiteral("select id, 环节, 时限, 等待秒 from (select s.id as id, s.环节 as 环节, l.时限 as 时限, "
                       "%1 as 等待秒 from 环节时限 l join 事物 s on s.工作流 = l.工作流 and s.环节 = l.环节 "
                       "where l.时限 > 0) w where %2 order by id")
            .arg(secondsAtStage(connection.engine(), QStringLiteral("s.id")),
                 limitReached(QStringLiteral("w.时限"), QStringLiteral("w.等待秒"))));
    QList<DueStay> stays;
    for (const Row &row : rows)
        stays.append({row.at(0), row.at(1).toInt(), row.at(2).toInt(), row.at(3).toLongLong()});
    return stays;
}

// Records one reminder (order 1, 2, ...) or the escalation (order 0) of a
// stay; false when another workstation recorded it first. The stay is known
// by its request's latest trail time, taken as stored.
bool recordOnce(Connection &connection, const DueStay &stay, int order)
{
    // max() gives one row even when there is no trail, with a null time; the last condition drops
    // it. A later trail event changes the time, so the reminders of the next stay are counted
    // afresh.
    const QString select =
        QStringLiteral("select :id, :stage, m.t, :order from (select max(p.时间) as t from 审批记录 p "
                       "where p.事物id = :id) m where m.t is not null");
    // SQL Server has no "on conflict", so it tests for the row first. The updlock and holdlock
    // hints keep the tested range locked until the transaction ends; otherwise two workstations
    // could both find it empty. The other branch leaves the decision to the unique index.
    const QString sql =
        connection.engine() == Engine::MsSql
            ? QStringLiteral(
                  "insert into 催办记录 (事物id, 环节, 到达时间, 次序) %1 and not exists (select 1 from "
                  "催办记录 c with (updlock, holdlock) where c.事物id = :id and c.环节 = :stage and "
                  "c.到达时间 = m.t and c.次序 = :order)")
                  .arg(select)
            : QStringLiteral("insert into 催办记录 (事物id, 环节, 到达时间, 次序) %1 on conflict do nothing")
                  .arg(select);
    QSqlQuery insert = execBound(connection, sql,
                                 {{QStringLiteral("id"), stay.request},
                                  {QStringLiteral("stage"), stay.stage},
                                  {QStringLiteral("order"), order}});
    // One row means that this call made the record and its caller may queue the mail; 0 means it
    // was already there.
    return insert.numRowsAffected() == 1;
}

} // namespace

bool hasStageLimitsTable(Connection &connection) { return hasTable(connection, stageLimitsTable); }

bool anyStageLimit(Connection &connection)
{
    // The order matters: without the table the select would fail, so it is not run.
    return hasStageLimitsTable(connection)
           && !rowsOfBound(connection, QStringLiteral("select 1 from 环节时限 where 时限 > 0")).isEmpty();
}

// The key is written into the SQL text, not bound, so it has to be an expression such as "s.id"
// and never a value someone typed.
QString secondsAtStage(Engine engine, const QString &requestKey)
{
    return secondsBetween(
        engine, QStringLiteral("(select max(p.时间) from 审批记录 p where p.事物id = %1)").arg(requestKey),
        databaseNow(engine));
}

QString limitReached(const QString &limitHours, const QString &waitedSeconds)
{
    // A limit of 2 hours is reached at exactly 7200 seconds. The first test is needed because a
    // limit of 0 would otherwise be reached at once.
    return QStringLiteral("(%1 > 0 and %2 >= %1 * 3600)").arg(limitHours, waitedSeconds);
}

// The expressions end up inside a subquery on 环节时限 l. An unqualified 工作流 would there mean l's own
// column and equal itself for every row, so the caller's aliases are needed, and none may be
// called l.
QString overdueCondition(const QString &workflow, const QString &stage, const QString &waitedSeconds)
{
    return QStringLiteral("exists (select 1 from 环节时限 l where l.工作流 = %1 and l.环节 = %2 and %3)")
        .arg(workflow, stage, limitReached(QStringLiteral("l.时限"), waitedSeconds));
}

namespace {

// The rows (工作流, 环节, 时限) as limits by workflow.
QHash<QString, QList<int>> limitsOfRows(const QList<Row> &rows)
{
    QHash<QString, QList<int>> limits;
    for (const Row &row : rows) {
        const RequestStage stage(row.at(1).toDouble());
        if (!stage.isDecidable())
            continue;
        QList<int> &hours = limits[row.at(0).toString()];
        // The first row of a workflow creates its full list of zeros and later rows fill it in. A
        // single row of 24 hours for stage firstNumber + 1 gives 0, 24 and then zeros.
        if (hours.isEmpty())
            hours = QList<int>(RequestStage::lastDecidableNumber, 0);
        hours[stage.number() - RequestStage::firstNumber] = row.at(2).toInt();
    }
    return limits;
}

} // namespace

QList<int> stageLimitsOf(Connection &connection, const QString &workflow)
{
    const QList<int> none(RequestStage::lastDecidableNumber, 0);
    if (!hasStageLimitsTable(connection))
        return none;
    const QHash<QString, QList<int>> limits = limitsOfRows(
        rowsOfBound(connection, QStringLiteral("select 工作流, 环节, 时限 from 环节时限 where 工作流 = :w"),
                    {{QStringLiteral("w"), workflow}}));
    // Takes the first entry instead of looking the name up, so a name that the database matches in
    // another spelling is found too.
    return limits.isEmpty() ? none : limits.cbegin().value();
}

QHash<QString, QList<int>> allStageLimits(Connection &connection)
{
    if (!hasStageLimitsTable(connection))
        return {};
    return limitsOfRows(rowsOfBound(connection, QStringLiteral("select 工作流, 环节, 时限 from 环节时限")));
}

void storeStageLimits(Connection &connection, const QString &workflow, const QList<int> &hours)
{
    if (!hasStageLimitsTable(connection))
        return;
    connection.transaction([&] {
        execBound(connection, QStringLiteral("delete from 环节时限 where 工作流 = :w"),
                  {{QStringLiteral("w"), workflow}});
        for (const RequestStage stage : RequestStage::decidable()) {
            // value() gives 0 past the end of the list, so a short list is allowed, and an empty
            // one just deletes the workflow's limits, as renameStageLimits uses it.
            const int limit = hours.value(stage.number() - RequestStage::firstNumber);
            if (limit <= 0)
                continue;
            execBound(connection, QStringLiteral("insert into 环节时限 (工作流, 环节, 时限) values (:w, :s, :h)"),
                      {{QStringLiteral("w"), workflow},
                       {QStringLiteral("s"), stage.number()},
                       {QStringLiteral("h"), qMin(limit, longestLimit)}});
        }
    });
}

void renameStageLimits(Connection &connection, const QString &from, const QString &to)
{
    if (from == to || !hasStageLimitsTable(connection))
        return;
    // Read before the old rows are deleted. Limits already stored under the new name are replaced,
    // even when the old name had none.
    const QList<int> hours = stageLimitsOf(connection, from);
    connection.transaction([&] {
        storeStageLimits(connection, from, {});
        storeStageLimits(connection, to, hours);
    });
}

ReminderRules readReminderRules()
{
    ReminderRules rules;
    bool isNumber = false;
    const int times = ReadSetting(QStringLiteral("workflow"), QStringLiteral("remind_times"), QStringLiteral("3"))
                          .toInt(&isNumber);
    // Text that is no number and negative numbers fall back to 3. A 0 is accepted: no reminders,
    // and the escalation comes after the first full period.
    rules.remindTimes = isNumber && times >= 0 ? times : 3;
    rules.escalateTo = ReadSetting(QStringLiteral("workflow"), QStringLiteral("escalate_to"), QString()).trimmed();
    return rules;
}

int queueDueReminders(Connection &connection, const ReminderRules &rules)
{
    if (!mailSettings().enabled() || !hasStageLimitsTable(connection)
        || !hasTable(connection, QStringLiteral("催办记录")) || !hasTrailTable(connection)
        || !hasOutboxTable(connection))
        return 0;
    int recorded = 0;
    for (const DueStay &stay : overdueStays(connection)) {
        // With a limit of 24 hours and a wait of 60, 216000 / 86400 gives 2 periods, so reminders
        // 1 and 2 are due. With three reminders allowed, the escalation follows in the fourth
        // period, at 96 hours.
        const qint64 periods = stay.waited / (qint64(stay.limit) * 3600);
        const int reminders = int(qMin<qint64>(periods, rules.remindTimes));
        // One transaction per stay: a workstation that lost the race for it
        // goes on with the next. Reminders missed while no workstation ran
        // are recorded, and only the latest of them is mailed.
        connection.transaction([&] {
            int latest = 0;
            for (int order = 1; order <= reminders; ++order) {
                // Reminders recorded by earlier checks return false here, so only new ones are
                // counted and can set latest.
                if (recordOnce(connection, stay, order)) {
                    latest = order;
                    ++recorded;
                }
            }
            if (latest > 0)
                MailOutbox(connection).queueReminderFor(stay.request, latest, int(stay.waited / 3600));
        });
        // A transaction of its own, so a failing escalation does not undo the reminders just
        // recorded. Order 0 is never used by a reminder, which lets the same table hold the
        // escalation once per stay.
        if (periods > rules.remindTimes && !rules.escalateTo.isEmpty()) {
            connection.transaction([&] {
                if (!recordOnce(connection, stay, 0))
                    return;
                MailOutbox(connection).queueEscalationFor(stay.request, rules.escalateTo, int(stay.waited / 3600));
                ++recorded;
            });
        }
    }
    return recorded;
}

// Only starts the timer, whose first timeout comes after five minutes; an earlier check takes a
// call of checkNow. The connection is kept by reference and must outlive this object.
ReminderCheck::ReminderCheck(Connection &connection, QObject *parent) : QObject(parent), m_connection(connection)
{
    constexpr int minutesBetweenChecks = 5;
    m_timer.setInterval(minutesBetweenChecks * 60 * 1000);
    connect(&m_timer, &QTimer::timeout, this, &ReminderCheck::checkNow);
    m_timer.start();
}

void ReminderCheck::checkNow()
{
    // An exception must not leave a slot called from Qt's event loop, so a database error ends
    // here as a warning. The timer keeps running, and stays committed before the error remain
    // recorded.
    try {
        if (queueDueReminders(m_connection) > 0)
            sendDueMailSoon();
    } catch (const QuorixError &error) {
        qWarning("催办检查失败，稍后重试：%s", qUtf8Printable(error.message()));
    }
}
