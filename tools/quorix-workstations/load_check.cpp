/*
 * Checks after a load run that the database agrees with what the workstations were told.
 * lastTrailRow() marks the end of 审批记录 before the load; checkLoad() then takes the rows above that
 * mark as the load's own. LoadCheck first reads the trails and requests the load touched into
 * maps, then compares them with each other and with the reports, and collects one line of text per
 * contradiction, so an empty list means none was found. workstationFaults() judges a single report
 * without the database.
 */
#include "load_check.h"

#include <algorithm>

#include <QHash>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "core/connection.h"
#include "core/errors.h"
#include "core/request_stage.h"

namespace {

// readTrail() fills it by position, so the order of the fields must match the order of the values
// there.
struct TrailRow {
    qint64 id = 0;
    QString action;
    int stage = 0;
    QString content;
    QString actor;
};

struct StoredRequest {
    int stage = 0;
    // The decision of stage n is at index n - 1, empty when the column is NULL.
    QStringList decisions; // zt1..zt5
};

bool isDecision(const QString &action) { return action == u"确认" || action == u"驳回"; }
// Both put the request at stage 1 again, so decisions are counted from the latest of them.
bool startsAgain(const QString &action) { return action == u"提交" || action == u"修改"; }

// Turns a failed prepare or exec into an exception, so the checks never run on a result that is
// missing. run() returns the query held inside, so the object must outlive the reading of its
// rows.
class Query {
public:
    explicit Query(Connection &connection, const QString &sql) : m_query(connection.database())
    {
        // Has to be set before exec(). The rows are read once from front to back and need not be
        // cached.
        m_query.setForwardOnly(true);
        if (!m_query.prepare(sql))
            throw databaseError(m_query.lastError());
    }
    void bind(const QString &name, const QVariant &value) { m_query.bindValue(u':' + name, value); }
    QSqlQuery &run()
    {
        if (!m_query.exec())
            throw databaseError(m_query.lastError());
        return m_query;
    }

private:
    QSqlQuery m_query;
};

// The load's actors as bound placeholders: ":a0, :a1, …".
QString actorList(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral(":a%1").arg(i);
    return names.join(QStringLiteral(", "));
}

// The counterpart of actorList(): :a0 belongs to the first report, :a1 to the second. A statement
// built with touched() needs this call, since it contains these placeholders and :since.
void bindActors(Query &query, const QList<WorkstationReport> &reports, qint64 since)
{
    for (int i = 0; i < reports.size(); ++i)
        query.bind(QStringLiteral("a%1").arg(i), reports[i].employeeNumber);
    query.bind(QStringLiteral("since"), since);
}

// Made for one run(): the maps and the fault list are added to and not cleared, so a second call
// would count the rows twice. The reports are held by reference and must outlive the object.
class LoadCheck {
public:
    LoadCheck(Connection &connection, const QList<WorkstationReport> &reports, qint64 since)
        : m_connection(connection), m_reports(reports), m_since(since)
    {
    }

    QStringList run()
    {
        m_connection.ensureOpen();
        // Both reads come before the checks, which work on the maps alone.
        readTrail();
        readRequests();
        for (auto it = m_trails.cbegin(); it != m_trails.cend(); ++it)
            checkRequest(it.key(), it.value());
        for (const WorkstationReport &report : m_reports) {
            checkSaves(report);
            checkToldDecisions(report);
            checkLostRaces(report);
        }
        return m_faults;
    }

private:
    // A subquery for the requests in which one of the load's actors wrote a row after the mark.
    QString touched() const
    {
        return QStringLiteral("select 事物id from 审批记录 where id > :since and 操作人 in (%1)")
            .arg(actorList(int(m_reports.size())));
    }

    void readTrail()
    {
        // Takes the whole trail of a touched request, also the rows from before the load and those
        // of other actors: a decision made during the load may belong to a submission made
        // earlier. The order by id gives each list the sequence of events that the checks rely on.
        Query query(m_connection, QStringLiteral("select 事物id, id, 动作, 环节, 内容, 操作人 from 审批记录 "
                                                 "where 事物id in (%1) order by 事物id, id")
                                      .arg(touched()));
        bindActors(query, m_reports, m_since);
        QSqlQuery &rows = query.run();
        while (rows.next()) {
            m_trails[rows.value(0).toLongLong()].append({rows.value(1).toLongLong(), rows.value(2).toString(),
                                                         rows.value(3).toInt(), rows.value(4).toString(),
                                                         rows.value(5).toString()});
        }
        // Counts the load's own rows only, to be held against the numbers in the reports.
        Query counts(m_connection, QStringLiteral("select 操作人, 动作, count(*) from 审批记录 "
                                                  "where id > :since and 操作人 in (%1) group by 操作人, 动作")
                                       .arg(actorList(int(m_reports.size()))));
        bindActors(counts, m_reports, m_since);
        QSqlQuery &counted = counts.run();
        while (counted.next()) {
            const QString action = counted.value(1).toString();
            // 确认 and 驳回 arrive as two groups and are added up under 决定, as a report counts them
            // together: 5 and 2 become 7.
            m_written[counted.value(0).toString()][isDecision(action) ? QStringLiteral("决定") : action] +=
                counted.value(2).toInt();
        }
    }

    void readRequests()
    {
        // The decision columns follow id and 环节 in the order of their stages; the loop below reads
        // them by that position.
        Query query(m_connection, QStringLiteral("select id, 环节, %1 from 事物 where id in (%2)")
                                      .arg(RequestStage::decisionColumns().join(QStringLiteral(", ")), touched()));
        bindActors(query, m_reports, m_since);
        QSqlQuery &rows = query.run();
        while (rows.next()) {
            StoredRequest request{rows.value(1).toInt(), {}};
            for (const RequestStage stage : RequestStage::decidable())
                request.decisions << rows.value(1 + stage.number()).toString();
            m_requests.insert(rows.value(0).toLongLong(), request);
        }
    }

    void fault(qint64 request, const QString &text)
    {
        m_faults << QStringLiteral("request %1: %2").arg(request).arg(text);
    }

    void checkRequest(qint64 id, const QList<TrailRow> &trail)
    {
        // The trail names a request that 事物 does not hold. There is nothing to compare it with, so
        // the other checks are left out.
        if (!m_requests.contains(id)) {
            fault(id, QStringLiteral("written by the load, but no longer in 事物"));
            return;
        }
        checkChangesLeftTheirStage(id, trail);
        const StoredRequest &request = m_requests[id];
        // Goes back to the last submission or change, since only the decisions after it still
        // count. After 提交, 确认, 确认, 修改, 确认 it stops at 修改, one decision follows, and the request
        // must be at stage 2.
        qsizetype start = trail.size() - 1;
        while (start >= 0 && !startsAgain(trail[start].action))
            --start;
        if (start < 0) {
            fault(id, QStringLiteral("no submission in the trail"));
            return;
        }
        int decided = 0;
        for (qsizetype row = start + 1; row < trail.size(); ++row) {
            const TrailRow &event = trail[row];
            // Rows that start again cannot turn up here, as the search above stopped at the last
            // one. What remains is an action of neither kind.
            if (!isDecision(event.action)) {
                fault(id, QStringLiteral("a %1 after its last submission or change").arg(event.action));
                continue;
            }
            ++decided;
            // The first decision must be of stage 1, the next of stage 2, without gap or repeat.
            // Only when the number fits is the text compared with its column, and isDecidable()
            // comes first because it guards the index. The message uses value(), which returns an
            // empty text for a stage without a column.
            if (event.stage != decided)
                fault(id, QStringLiteral("decision %1 since stage 1 was taken at stage %2")
                              .arg(decided)
                              .arg(event.stage));
            else if (!RequestStage(event.stage).isDecidable()
                     || request.decisions[event.stage - 1] != event.content)
                fault(id, QStringLiteral("stage %1 decided \"%2\" in the trail, %3 holds \"%4\"")
                              .arg(event.stage)
                              .arg(event.content, RequestStage(event.stage).decisionColumn(),
                                   request.decisions.value(event.stage - 1)));
        }
        // Each decision moves the request on by one stage: at stage 4 there must be three.
        if (decided != request.stage - 1)
            fault(id,
                  QStringLiteral("at stage %1 with %2 decisions since stage 1").arg(request.stage).arg(decided));
        // Looks from the side of the request: the columns of the stages already passed must be
        // filled, whatever the trail says.
        for (const RequestStage stage : RequestStage::decidable()) {
            if (stage.number() < request.stage && request.decisions[stage.number() - 1].isEmpty())
                fault(id,
                      QStringLiteral("at stage %1, %2 is empty").arg(request.stage).arg(stage.decisionColumn()));
        }
    }

    // A change records the stage the request left: one past the decisions
    // since its submission or the change before. A change saved over a
    // decision it had not read records a stage the request had already left.
    void checkChangesLeftTheirStage(qint64 id, const QList<TrailRow> &trail)
    {
        bool started = false;
        int decided = 0;
        for (const TrailRow &event : trail) {
            if (isDecision(event.action)) {
                ++decided;
                continue;
            }
            if (!startsAgain(event.action))
                continue;
            // After 提交 and two decisions a change must record stage 3. The first start in a trail
            // is not tested, because nothing before it tells which stage was left.
            if (started && event.action == u"修改" && event.stage != decided + 1)
                fault(id, QStringLiteral("a change recorded as leaving stage %1 after %2 decisions since stage 1")
                              .arg(event.stage)
                              .arg(decided));
            started = true;
            // A new start begins the count again, so each change is measured against its own
            // round.
            decided = 0;
        }
    }

    void checkSaves(const WorkstationReport &report)
    {
        // An actor without rows gets an empty entry, and each kind then counts as 0.
        const QHash<QString, int> &written = m_written[report.employeeNumber];
        const QList<std::pair<QString, int>> saved{{QStringLiteral("决定"), report.decisionsSaved},
                                                   {QStringLiteral("提交"), report.submissionsSaved},
                                                   {QStringLiteral("修改"), report.changesSaved}};
        // Surplus rows are allowed up to the number of saves that were cut off: such a save may
        // have reached the database although the workstation never heard so. With 5 decisions
        // reported, 6 in the trail and one save cut off, nothing is reported. Missing rows are a
        // fault in any case, as the workstation was told they were saved.
        int extra = 0;
        for (const auto &[kind, count] : saved) {
            const int rows = written.value(kind);
            if (rows < count)
                m_faults << QStringLiteral("%1 saved %2 × %3, the trail holds %4")
                                .arg(report.employeeNumber)
                                .arg(count)
                                .arg(kind)
                                .arg(rows);
            extra += rows - count;
        }
        if (extra > report.savesCutOff)
            m_faults << QStringLiteral("%1: %2 trail rows more than it saved, %3 saves were cut off")
                            .arg(report.employeeNumber)
                            .arg(extra)
                            .arg(report.savesCutOff);
    }

    // Every decision the workstation was told was saved is in the trail, as
    // it was made: a decision lost with a server is a fault even when the
    // counts of checkSaves() come out even.
    void checkToldDecisions(const WorkstationReport &report)
    {
        for (const ToldDecision &told : report.toldDecisions) {
            // value() returns an empty list for a request without a trail, so the decision is
            // reported as not stored.
            const QList<TrailRow> trail = m_trails.value(told.request);
            const bool stored = std::any_of(trail.cbegin(), trail.cend(), [&](const TrailRow &event) {
                // The row must be new, written by this workstation, and agree in stage and text;
                // an equal decision by someone else or from before the load does not count.
                return event.id > m_since && event.actor == report.employeeNumber && isDecision(event.action)
                       && event.stage == told.stage && event.content == told.decision;
            });
            if (!stored)
                m_faults << QStringLiteral("%1 was told its decision \"%2\" of stage %3 of request %4 was saved, "
                                           "but the trail does not hold it")
                                .arg(report.employeeNumber, told.decision)
                                .arg(told.stage)
                                .arg(told.request);
        }
    }

    // A race is lost to another's decision of the stage, or to a change of
    // the request, made while the load ran.
    void checkLostRaces(const WorkstationReport &report)
    {
        for (const LostRace &race : report.lostRaces) {
            const QList<TrailRow> trail = m_trails.value(race.request);
            const bool explained = std::any_of(trail.cbegin(), trail.cend(), [&](const TrailRow &event) {
                // The workstation's own rows explain nothing. A decision must be of the stage that
                // was lost, while a change counts at whatever stage it was recorded, since it
                // sends the request back to the start.
                return event.id > m_since && event.actor != report.employeeNumber
                       && ((isDecision(event.action) && event.stage == race.stage) || event.action == u"修改");
            });
            if (!explained)
                m_faults << QStringLiteral("%1 was told stage %2 of request %3 was decided by another user, "
                                           "but nobody else decided or changed it during the load")
                                .arg(report.employeeNumber)
                                .arg(race.stage)
                                .arg(race.request);
        }
    }

    Connection &m_connection;
    const QList<WorkstationReport> &m_reports;
    qint64 m_since;
    // Request id to its rows in order of id. Being sorted, it makes run() report requests by
    // rising id.
    QMap<qint64, QList<TrailRow>> m_trails;
    QHash<qint64, StoredRequest> m_requests;
    // Actor, then kind (决定, 提交 or 修改), to the number of rows the actor wrote during the load.
    QHash<QString, QHash<QString, int>> m_written;
    QStringList m_faults;
};

} // namespace

// Call it before the load starts and hand the result to checkLoad(). In an empty table max(id) is
// NULL, which reads as 0, so that rows numbered from 1 count as the load's.
qint64 lastTrailRow(Connection &connection)
{
    connection.ensureOpen();
    Query query(connection, QStringLiteral("select max(id) from 审批记录"));
    QSqlQuery &rows = query.run();
    return rows.next() ? rows.value(0).toLongLong() : 0;
}

QStringList checkLoad(Connection &connection, const QList<WorkstationReport> &reports, qint64 sinceTrailRow)
{
    // Without reports the list of actors would be empty and leave "in ()" in the statements.
    if (reports.isEmpty())
        return {};
    return LoadCheck(connection, reports, sinceTrailRow).run();
}

QStringList workstationFaults(const WorkstationReport &report, bool serverBackDuringRun)
{
    const int saved = report.decisionsSaved + report.submissionsSaved + report.changesSaved;
    // Returns at once, so a workstation that saved nothing gets this one fault and not the next as
    // well.
    if (saved == 0)
        return {QStringLiteral("%1 saved nothing in the whole run").arg(report.employeeNumber)};
    // Asked only of a workstation that met a failure, and only when the server returned during the
    // run; otherwise there was no recovery to show.
    if (serverBackDuringRun && report.sawFailure && report.savesAfterFailure == 0)
        return {QStringLiteral("%1 saved nothing after the server came back").arg(report.employeeNumber)};
    return {};
}
