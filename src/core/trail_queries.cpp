#include "core/trail_queries.h"

#include <QSqlError>
#include <QSqlQuery>

#include "core/data_module.h"
#include "core/dataset.h"
#include "core/decision_trail.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "core/request_stage.h"
#include "core/schema.h"
#include "core/stage_limits.h"
#include "core/stored_times.h"
#include "core/workflow_rules.h"

namespace {

// --- what the engines write differently --------------------------------------

// A fixed text of this file as an SQL literal (never a text from outside).
QString literal(Engine engine, const QString &text)
{
    return (engine == Engine::MsSql ? QStringLiteral("N'") : QStringLiteral("'")) + text + u'\'';
}

QString concat(Engine engine, const QStringList &parts)
{
    // "||" binds tighter than "/" and "%" in SQLite: each part in parentheses.
    if (engine == Engine::Sqlite)
        return u'(' + parts.join(QStringLiteral(") || (")) + u')';
    return QStringLiteral("concat(%1)").arg(parts.join(QStringLiteral(", ")));
}

QString trimmed(Engine engine, const QString &expression)
{
    if (engine == Engine::MsSql)
        return QStringLiteral("ltrim(rtrim(%1))").arg(expression);
    return QStringLiteral("trim(%1)").arg(expression);
}

// A local "yyyy-mm-dd hh:mm:ss" parameter against a stored trail time.
QString timeCompared(Engine engine, const QString &column, const QString &op, const QString &parameter)
{
    switch (engine) {
    case Engine::Sqlite: return QStringLiteral("%1 %2 :%3").arg(shownTime(engine, column), op, parameter);
    case Engine::PostgreSql: return QStringLiteral("%1 %2 cast(:%3 as timestamp)").arg(column, op, parameter);
    default: return QStringLiteral("%1 %2 cast(:%3 as datetime2(0))").arg(column, op, parameter);
    }
}

// Ends a derived table whose columns the outer query names several times:
// the database then computes each of them once per row, instead of copying
// the expression (a correlated subquery) into every place that names it.
QString computedOnce(Engine engine)
{
    switch (engine) {
    case Engine::Sqlite: return QStringLiteral(" limit -1 offset 0");
    case Engine::PostgreSql: return QStringLiteral(" offset 0");
    default: return {};
    }
}

// "2天3小时", "5小时", "不足1小时" from whole seconds; null stays null.
QString waitedText(Engine engine, const QString &seconds)
{
    const QString hours = QStringLiteral("%1 / 3600").arg(seconds);
    const QString days = QStringLiteral("%1 / 86400").arg(seconds);
    const QString hoursOfDay = QStringLiteral("%1 % 86400 / 3600").arg(seconds);
    return QStringLiteral("case when %1 is null then null when %1 < 3600 then %2 "
                          "when %1 < 86400 then %3 else %4 end")
        .arg(seconds, literal(engine, QStringLiteral("不足1小时")),
             concat(engine, {hours, literal(engine, QStringLiteral("小时"))}),
             concat(engine, {days, literal(engine, QStringLiteral("天")), hoursOfDay,
                             literal(engine, QStringLiteral("小时"))}));
}

// A bound text as a column value every engine types as text.
QString textParameter(Engine engine, const QString &parameter)
{
    switch (engine) {
    case Engine::Sqlite: return u':' + parameter;
    case Engine::PostgreSql: return QStringLiteral("cast(:%1 as text)").arg(parameter);
    default: return QStringLiteral("cast(:%1 as nvarchar(4000))").arg(parameter);
    }
}

// The position bound once, as the stage test compares it.
QString boundPosition(Engine engine, const QString &parameter = QStringLiteral("position"))
{
    return QStringLiteral("(select %1 as p) me").arg(textParameter(engine, parameter));
}

// Every character counts: no letter case folding, trailing blanks matter
// (SQL Server's "=" ignores them, so the lengths are compared as well).
QString exactlyEqual(Engine engine, const QString &column, const QString &value)
{
    switch (engine) {
    case Engine::Sqlite: return QStringLiteral("%1 = %2 collate binary").arg(column, value);
    case Engine::PostgreSql: return QStringLiteral("%1 collate \"C\" = %2").arg(column, value);
    default:
        return QStringLiteral("%1 collate Chinese_PRC_BIN2 = %2 and len(%1 + N'.') = len(%2 + N'.')")
            .arg(column, value);
    }
}

// The database's own equality, which ignores letter case.
QString sameNumber(Engine engine, const QString &expression, const QString &parameter)
{
    switch (engine) {
    case Engine::Sqlite: return QStringLiteral("%1 = :%2 collate nocase").arg(expression, parameter);
    case Engine::PostgreSql: return QStringLiteral("%1 = :%2 collate ci").arg(expression, parameter);
    default: return QStringLiteral("%1 = :%2").arg(expression, parameter);
    }
}

// --- the pending list --------------------------------------------------------

// Each workflow with each of its five stages and the stage's position; an
// empty stage reads as empty text, as the stage test reads it. One branch per
// stage, so that each stage number is a constant the index on 工作流 and 环节
// can take.
QString stagePositions(Engine engine)
{
    QStringList stages;
    for (const RequestStage stage : RequestStage::decidable()) {
        stages.append(QStringLiteral("select 名称, %1 as n, coalesce(%2, %3) as 职务 from 工作流设置")
                          .arg(stage.text(), stage.positionColumn(), literal(engine, QString())));
    }
    return QStringLiteral("(%1) d").arg(stages.join(QStringLiteral(" union all ")));
}

// The requests at a stage of a defined workflow whose position is the bound
// one. The few matching stages come first and find their requests through
// the index on 工作流 and 环节 ("cross join" keeps SQLite to that order).
QString waitingAtDefinedStages(Engine engine, const QString &positionParameter = QStringLiteral("position"))
{
    return QStringLiteral("select s.id as id, s.工作流 as 工作流, s.Ygh as Ygh, s.环节 as 环节 "
                          "from %1 cross join %2 cross join 事物 s "
                          "where s.工作流 = d.名称 and s.环节 = d.n and %3")
        .arg(stagePositions(engine), boundPosition(engine, positionParameter),
             exactlyEqual(engine, QStringLiteral("d.职务"), QStringLiteral("me.p")));
}

QString decidableStageNumbers()
{
    QStringList numbers;
    for (const RequestStage stage : RequestStage::decidable())
        numbers.append(stage.text());
    return numbers.join(QStringLiteral(", "));
}

const QString decidableStage = QStringLiteral("s.环节 in (%1)").arg(decidableStageNumbers());

// Requests whose workflow is not defined have no stage positions: the stage
// test lets only an empty position decide them. SQLite and PostgreSQL walk
// the distinct workflow names of the requests through the index (one step
// per name) instead of reading every request.
QString waitingWithoutDefinition(Engine engine)
{
    const QString columns = QStringLiteral("select s.id as id, s.工作流 as 工作流, s.Ygh as Ygh, s.环节 as 环节 ");
    if (engine == Engine::MsSql) {
        return columns
               + QStringLiteral("from 事物 s where %1 and not exists "
                                "(select 1 from 工作流设置 w where s.工作流 = w.名称)")
                     .arg(decidableStage);
    }
    return columns
           + QStringLiteral("from (with recursive names(n) as (select min(工作流) from 事物 union all "
                            "select (select min(t.工作流) from 事物 t where t.工作流 > names.n) from names "
                            "where names.n is not null) select n from names where n is not null) o "
                            "cross join 事物 s where s.工作流 = o.n and %1 "
                            "and not exists (select 1 from 工作流设置 w where w.名称 = o.n) "
                            "union all %2from 事物 s where s.工作流 is null and %1")
                 .arg(decidableStage, columns);
}

// The requests of a long list, found by walking 事物 in key order: the first
// rows come at once and the rest follow as the walk goes on, where sorting
// the whole list first would keep the screen empty for a while. SQLite's
// unary "+" keeps it from the stage index, whose order would need that sort.
QString waitingInKeyOrder(Engine engine, const PendingFor &who)
{
    const QString noIndex = engine == Engine::Sqlite ? QStringLiteral("+") : QString();
    QString sql =
        QStringLiteral("select s.id as id, s.工作流 as 工作流, s.Ygh as Ygh, s.环节 as 环节 from 事物 s "
                       "where (%4s.工作流, %4s.环节) in (select d.名称, d.n from %1 cross join %2 where %3)")
            .arg(stagePositions(engine), boundPosition(engine),
                 exactlyEqual(engine, QStringLiteral("d.职务"), QStringLiteral("me.p")), noIndex);
    if (who.position.isEmpty()) {
        sql += QStringLiteral(" or (%1 and (s.工作流 is null or s.工作流 not in "
                              "(select w.名称 from 工作流设置 w where w.名称 is not null)))")
                   .arg(decidableStage);
    }
    return sql;
}

QString waitingBy(Engine engine, const PendingFor &who, PendingRead read)
{
    if (read == PendingRead::InKeyOrder)
        return waitingInKeyOrder(engine, who);
    QString from = waitingAtDefinedStages(engine);
    if (who.position.isEmpty())
        from += QStringLiteral(" union all ") + waitingWithoutDefinition(engine);
    return from;
}

// Leaves out the requests of the employee bound as `parameter`.
QString notRequestOf(Engine engine, const QString &parameter)
{
    return QStringLiteral("not (%1)")
        .arg(sameNumber(engine,
                        QStringLiteral("coalesce(%1, %2)")
                            .arg(trimmed(engine, QStringLiteral("y.Ygh")), literal(engine, QString())),
                        parameter));
}

// The waiting requests as rows of y, own requests left out when asked.
QString waitingRequests(Engine engine, const PendingFor &who, PendingRead read = PendingRead::ByStage)
{
    QString sql = QStringLiteral("from (%1) y").arg(waitingBy(engine, who, read));
    if (!who.excludedEmployee.isEmpty())
        sql += QStringLiteral(" where ") + notRequestOf(engine, QStringLiteral("own"));
    return sql;
}

QString standInParameter(qsizetype index, const QString &what)
{
    return QStringLiteral("%1%2").arg(what).arg(index);
}

// The requests `who` decides as a substitute, as rows of y with the
// substitute's mark 代理; each is at a stage of another position than his own.
QString waitingForStandIns(Engine engine, const PendingFor &who)
{
    QStringList branches;
    for (qsizetype index = 0; index < who.standIns.size(); ++index) {
        QString branch =
            QStringLiteral("select y.id as id, y.工作流 as 工作流, y.Ygh as Ygh, y.环节 as 环节, "
                           "%1 as 代理 from (%2) y where 1 = 1")
                .arg(textParameter(engine, standInParameter(index, QStringLiteral("mark"))),
                     waitingAtDefinedStages(engine, standInParameter(index, QStringLiteral("position"))));
        for (qsizetype excluded = 0; excluded < who.standIns.at(index).excludedEmployees.size(); ++excluded) {
            branch += QStringLiteral(" and ")
                      + notRequestOf(engine, standInParameter(index, QStringLiteral("own%1_").arg(excluded)));
        }
        branches.append(branch);
    }
    return branches.join(QStringLiteral(" union all "));
}

// The waiting requests of the user's own position and those he decides as a
// substitute, as rows of y (id, 工作流, Ygh, 环节, 代理).
QString waitingWithStandIns(Engine engine, const PendingFor &who, PendingRead read)
{
    return QStringLiteral(
               "from (select y.id as id, y.工作流 as 工作流, y.Ygh as Ygh, y.环节 as 环节, %1 as 代理 %2 "
               "union all %3) y")
        .arg(literal(engine, QString()), waitingRequests(engine, who, read), waitingForStandIns(engine, who));
}

void bindPending(ParameterisedQuery &statement, const PendingFor &who)
{
    // An empty position is empty text, never NULL (to which nothing is equal).
    statement.values.emplace_back(QStringLiteral("position"),
                                  who.position.isNull() ? QStringLiteral("") : who.position);
    if (!who.excludedEmployee.isEmpty())
        statement.values.emplace_back(QStringLiteral("own"), who.excludedEmployee.trimmed());
    for (qsizetype index = 0; index < who.standIns.size(); ++index) {
        const PendingStandIn &standIn = who.standIns.at(index);
        statement.values.emplace_back(standInParameter(index, QStringLiteral("position")), standIn.position);
        statement.values.emplace_back(standInParameter(index, QStringLiteral("mark")), standIn.mark);
        for (qsizetype excluded = 0; excluded < standIn.excludedEmployees.size(); ++excluded) {
            statement.values.emplace_back(standInParameter(index, QStringLiteral("own%1_").arg(excluded)),
                                          standIn.excludedEmployees.at(excluded).trimmed());
        }
    }
}

// --- the trail ---------------------------------------------------------------

// The trail row r belongs to a request now waiting at a stage past its limit.
QString requestOverdue(Engine engine, const TrailExtent &extent)
{
    if (!extent.stageLimits)
        return QStringLiteral("1 = 0");
    return QStringLiteral("exists (select 1 from 事物 s where s.id = r.事物id and %1)")
        .arg(overdueCondition(QStringLiteral("s.工作流"), QStringLiteral("s.环节"),
                              secondsAtStage(engine, QStringLiteral("s.id"))));
}

QString trailConditions(Engine engine, const TrailFilter &filter, const TrailExtent &extent,
                        ParameterisedQuery &statement)
{
    QStringList conditions{QStringLiteral("1 = 1")};
    const auto equal = [&](const QString &column, const QString &parameter, const QVariant &value) {
        conditions.append(QStringLiteral("%1 = :%2").arg(column, parameter));
        statement.values.emplace_back(parameter, value);
    };
    if (!filter.workflow.isEmpty())
        equal(QStringLiteral("r.工作流"), QStringLiteral("workflow"), filter.workflow);
    if (!filter.employeeNumber.trimmed().isEmpty())
        equal(QStringLiteral("r.Ygh"), QStringLiteral("ygh"), filter.employeeNumber.trimmed());
    if (!filter.actor.trimmed().isEmpty())
        equal(QStringLiteral("r.操作人"), QStringLiteral("actor"), filter.actor.trimmed());
    if (filter.requestKey.isValid())
        equal(QStringLiteral("r.事物id"), QStringLiteral("request"), filter.requestKey);
    const QString dayStart = QStringLiteral("yyyy-MM-dd 00:00:00");
    if (filter.from.isValid()) {
        conditions.append(
            timeCompared(engine, QStringLiteral("r.时间"), QStringLiteral(">="), QStringLiteral("fromTime")));
        statement.values.emplace_back(QStringLiteral("fromTime"), filter.from.toString(dayStart));
    }
    if (filter.to.isValid()) {
        conditions.append(
            timeCompared(engine, QStringLiteral("r.时间"), QStringLiteral("<"), QStringLiteral("untilTime")));
        statement.values.emplace_back(QStringLiteral("untilTime"), filter.to.addDays(1).toString(dayStart));
    }
    if (filter.overdueOnly)
        conditions.append(requestOverdue(engine, extent));
    return conditions.join(QStringLiteral(" and "));
}

} // namespace

void applyQuery(DataSet &dataSet, const ParameterisedQuery &statement)
{
    dataSet.setSql(statement.lines);
    for (const auto &[name, value] : statement.values)
        dataSet.bind(name, value);
}

ParameterisedQuery ownRequestsStatement(const QString &employeeNumber, const QString &relation)
{
    if (employeeNumber.isEmpty())
        return {{QStringLiteral("select * from ") + relation}, {}};
    return {{QStringLiteral("select * from ") + relation, QStringLiteral("where Ygh = :ygh")},
            {{QStringLiteral("ygh"), employeeNumber}}};
}

PendingFor pendingForLogin()
{
    PendingFor who{LoginPosition, {}, {}};
    if (!workflowRules().selfApprovalAllowed)
        who.excludedEmployee = LoginEmployeeNumber;
    who.standIns = pendingStandIns(runningStandIns(dataModule().connection(), LoginEmployeeNumber), who);
    return who;
}

QList<PendingStandIn> pendingStandIns(const QList<StandIn> &standIns, const PendingFor &who)
{
    // One list entry per position: the stage test lets any of its absent
    // holders' substitutions decide, so only a position stood in for once
    // leaves its absent holder's own requests out.
    QList<PendingStandIn> positions;
    QList<QStringList> absentOf;
    for (const StandIn &standIn : standIns) {
        if (standIn.position == who.position)
            continue;
        qsizetype index = 0;
        while (index < positions.size() && positions.at(index).position != standIn.position)
            ++index;
        if (index == positions.size()) {
            positions.append({standIn.position, {}, {}});
            absentOf.append(QStringList());
        }
        absentOf[index].append(standIn.absentName.isEmpty() ? standIn.absent : standIn.absentName);
        if (!who.excludedEmployee.isEmpty())
            positions[index].excludedEmployees = QStringList{who.excludedEmployee, standIn.absent};
    }
    for (qsizetype index = 0; index < positions.size(); ++index) {
        positions[index].mark = QStringLiteral("代 ") + absentOf.at(index).join(QStringLiteral("、"));
        if (absentOf.at(index).size() > 1)
            positions[index].excludedEmployees = positions.at(index).excludedEmployees.mid(0, 1);
    }
    return positions;
}

PendingRead pendingReadFor(Connection &connection, const PendingFor &who)
{
    // PostgreSQL sorts even a long list quickly; SQLite does not, and its
    // walk in key order would make a short list wait for the whole table.
    constexpr int longestSortedList = 10000;
    if (connection.engine() != Engine::Sqlite)
        return PendingRead::ByStage;
    return pendingCount(connection, who) > longestSortedList ? PendingRead::InKeyOrder : PendingRead::ByStage;
}

namespace {

// How many of the requests in key order the pending list reads: all of them
// (and the planner keeps the order the derived table gives), or one page.
QString keyOrderWindow(Engine engine, bool paged)
{
    if (paged)
        return QStringLiteral(" limit :count offset :first");
    return engine == Engine::Sqlite ? QStringLiteral(" limit -1 offset 0") : QStringLiteral(" offset 0");
}

// The waiting requests with those of the user's substitutions in key order,
// as o (id, 工作流, Ygh, 环节, 代理).
QString orderedWithStandIns(Engine engine, const PendingFor &who, PendingRead read, bool paged)
{
    const QString columns =
        QStringLiteral("y.id as id, y.工作流 as 工作流, y.Ygh as Ygh, y.环节 as 环节, y.代理 as 代理");
    const QString waiting = waitingWithStandIns(engine, who, read);
    if (engine == Engine::MsSql)
        return QStringLiteral("(select %1 %2) o").arg(columns, waiting);
    return QStringLiteral("(select %1 %2 order by y.id%3) o").arg(columns, waiting, keyOrderWindow(engine, paged));
}

// The waiting requests in key order, as o (id, 工作流, Ygh, 环节), followed
// by the rest of the select naming o. PostgreSQL sorts the keys alone, a
// sort half as heavy, and fetches each row by its key afterwards. `paged`:
// only the page's rows (:first, :count).
QString orderedRequests(Engine engine, const PendingFor &who, PendingRead read, bool paged)
{
    if (!who.standIns.isEmpty())
        return orderedWithStandIns(engine, who, read, paged);
    const QString waiting = waitingRequests(engine, who, read);
    switch (engine) {
    case Engine::PostgreSql:
        return QStringLiteral("(select y.id as id %1 order by y.id%2) k cross join lateral "
                              "(select s.id, s.工作流, s.Ygh, s.环节 from 事物 s where s.id = k.id) o")
            .arg(waiting, keyOrderWindow(engine, paged));
    case Engine::Sqlite:
        return QStringLiteral("(select y.id as id, y.工作流 as 工作流, y.Ygh as Ygh, y.环节 as 环节 %1 "
                              "order by y.id%2) o")
            .arg(waiting, keyOrderWindow(engine, paged));
    default:
        return QStringLiteral("(select y.id as id, y.工作流 as 工作流, y.Ygh as Ygh, y.环节 as 环节 %1) o")
            .arg(waiting);
    }
}

// The pending list, whole or one page of it (see pendingStatement).
ParameterisedQuery pendingRows(Engine engine, const PendingFor &who, bool withTrail, PendingRead read,
                               bool withLimits, const PendingPage *page)
{
    const QString waited =
        withTrail ? secondsAtStage(engine, QStringLiteral("o.id")) : QStringLiteral("cast(null as integer)");
    // The requests are put in order first; the name and the time waited are
    // looked up afterwards, row by row as the rows are read, so that the
    // first rows do not wait for the whole list (and a page looks up its
    // own rows only). The outer selects only add columns to each row and
    // keep the order they get: an "order by" there would make SQLite and
    // PostgreSQL sort the whole list again before its first row. SQL Server
    // orders only the outermost select.
    // A substitute's list has the column 代理 as well.
    // With time limits, the overdue requests come first: that needs every
    // row's waited time before the first row (and before a page), so only then.
    const QString mark = who.standIns.isEmpty() ? QString() : QStringLiteral(", 代理");
    const QString markOfRow = who.standIns.isEmpty() ? QString() : QStringLiteral(", o.代理 as 代理");
    const bool overdueFirst = withTrail && withLimits;
    const QString overdue = overdueFirst
                                ? QStringLiteral(", case when %1 then 1 else 0 end as 超时")
                                      .arg(overdueCondition(QStringLiteral("x.工作流"), QStringLiteral("x.环节"),
                                                            QStringLiteral("x.等待秒")))
                                : QString();
    const bool pagedInKeyOrder = page && !overdueFirst && engine != Engine::MsSql;
    ParameterisedQuery statement;
    statement.lines = {
        QStringLiteral("select id, 工作流, Ygh, Xm, 环节, %1 as 等待%2%3 from (")
            .arg(waitedText(engine, QStringLiteral("等待秒")), mark, overdue),
        QStringLiteral(
            "select o.id as id, o.工作流 as 工作流, o.Ygh as Ygh, "
            "(select min(e.Xm) from ygzlb e where e.Ygh = %1) as Xm, o.环节 as 环节, %2 as 等待秒%3 from")
            .arg(trimmed(engine, QStringLiteral("o.Ygh")), waited, markOfRow),
        orderedRequests(engine, who, read, pagedInKeyOrder) + computedOnce(engine) + QStringLiteral(") x"),
    };
    if (overdueFirst)
        statement.lines.append(QStringLiteral("order by 超时 desc, id"));
    else if (engine == Engine::MsSql)
        statement.lines.append(QStringLiteral("order by id"));
    if (page && !pagedInKeyOrder)
        statement.lines.append(engine == Engine::MsSql
                                   ? QStringLiteral("offset :first rows fetch next :count rows only")
                                   : QStringLiteral("limit :count offset :first"));
    bindPending(statement, who);
    if (page) {
        statement.values.emplace_back(QStringLiteral("first"), qMax(0, page->first));
        statement.values.emplace_back(QStringLiteral("count"), qMax(0, page->count));
    }
    return statement;
}

} // namespace

ParameterisedQuery pendingStatement(Engine engine, const PendingFor &who, bool withTrail, PendingRead read,
                                    bool withLimits)
{
    return pendingRows(engine, who, withTrail, read, withLimits, nullptr);
}

ParameterisedQuery pendingStatementOn(Connection &connection, const PendingFor &who)
{
    return pendingStatement(connection.engine(), who, hasTrailTable(connection), pendingReadFor(connection, who),
                            anyStageLimit(connection));
}

ParameterisedQuery pendingPageStatement(Connection &connection, const PendingFor &who, const PendingPage &page)
{
    return pendingRows(connection.engine(), who, hasTrailTable(connection), pendingReadFor(connection, who),
                       anyStageLimit(connection), &page);
}

ParameterisedQuery pendingCountStatement(Engine engine, const PendingFor &who)
{
    ParameterisedQuery statement;
    const QString waiting = who.standIns.isEmpty() ? waitingRequests(engine, who)
                                                   : waitingWithStandIns(engine, who, PendingRead::ByStage);
    statement.lines = {QStringLiteral("select count(*) as n from (select y.id as id %1) c").arg(waiting)};
    bindPending(statement, who);
    return statement;
}

int pendingCount(Connection &connection, const PendingFor &who)
{
    DataSet count(connection);
    applyQuery(count, pendingCountStatement(connection.engine(), who));
    count.open();
    return int(count.number(QStringLiteral("n")));
}

TrailExtent trailExtentOf(Connection &connection)
{
    TrailExtent extent;
    extent.actedFor = hasColumn(connection, QStringLiteral("审批记录"), QStringLiteral("被代理人"));
    extent.stageLimits = hasStageLimitsTable(connection);
    return extent;
}

ParameterisedQuery trailStatement(Engine engine, const TrailFilter &filter, const TrailExtent &extent)
{
    ParameterisedQuery statement;
    const QString previousEvent =
        QStringLiteral("(select max(p.时间) from 审批记录 p where p.事物id = r.事物id and p.id < r.id)");
    const QString conditions = trailConditions(engine, filter, extent, statement);
    const QString order = filter.requestKey.isValid() ? QStringLiteral("order by 时间, id")
                                                      : QStringLiteral("order by 时间 desc, id desc");
    statement.lines = {
        QStringLiteral("select id, 事物id, 工作流, Ygh, 环节, 动作, 内容, 原因, 操作人, 操作人类别, 时间, "
                       "%1 as 等待%2 from (")
            .arg(waitedText(engine, QStringLiteral("等待秒")),
                 extent.actedFor ? QStringLiteral(", 被代理人") : QString()),
        QStringLiteral("select r.id as id, r.事物id as 事物id, r.工作流 as 工作流, r.Ygh as Ygh, r.环节 as 环节, "
                       "r.动作 as 动作, r.内容 as 内容, r.原因 as 原因, r.操作人 as 操作人, "
                       "r.操作人类别 as 操作人类别, %1 as 时间, %2 as 等待秒%3")
            .arg(shownTime(engine, QStringLiteral("r.时间")),
                 secondsBetween(engine, previousEvent, QStringLiteral("r.时间")),
                 extent.actedFor ? QStringLiteral(", r.被代理人 as 被代理人") : QString()),
        QStringLiteral("from 审批记录 r where %1%2").arg(conditions, computedOnce(engine)),
        QStringLiteral(") x ") + order,
    };
    return statement;
}

ParameterisedQuery settingsTrailStatement(Engine engine, const SettingsTrailFilter &filter)
{
    ParameterisedQuery statement;
    QStringList conditions{QStringLiteral("1 = 1")};
    const auto equal = [&](const QString &column, const QString &parameter, const QString &value) {
        if (value.trimmed().isEmpty())
            return;
        conditions.append(QStringLiteral("%1 = :%2").arg(column, parameter));
        statement.values.emplace_back(parameter, value.trimmed());
    };
    equal(QStringLiteral("对象"), QStringLiteral("object"), filter.object);
    equal(QStringLiteral("键"), QStringLiteral("settingKey"), filter.key);
    equal(QStringLiteral("操作人"), QStringLiteral("actor"), filter.actor);
    const QString dayStart = QStringLiteral("yyyy-MM-dd 00:00:00");
    if (filter.from.isValid()) {
        conditions.append(
            timeCompared(engine, QStringLiteral("时间"), QStringLiteral(">="), QStringLiteral("fromTime")));
        statement.values.emplace_back(QStringLiteral("fromTime"), filter.from.toString(dayStart));
    }
    if (filter.to.isValid()) {
        conditions.append(
            timeCompared(engine, QStringLiteral("时间"), QStringLiteral("<"), QStringLiteral("untilTime")));
        statement.values.emplace_back(QStringLiteral("untilTime"), filter.to.addDays(1).toString(dayStart));
    }
    statement.lines = {
        QStringLiteral("select id, 对象, 键, 动作, 修改前, 修改后, 操作人, 操作人类别, %1 as 时间 from 设置记录")
            .arg(shownTime(engine, QStringLiteral("时间"))),
        QStringLiteral("where ") + conditions.join(QStringLiteral(" and ")),
        QStringLiteral("order by id desc"),
    };
    return statement;
}

QString trailTimeMinutesAgo(Engine engine)
{
    switch (engine) {
    case Engine::Sqlite: return QStringLiteral("datetime('now', '-' || cast(:minutes as integer) || ' minutes')");
    case Engine::PostgreSql: return QStringLiteral("now() - cast(:minutes as integer) * interval '1 minute'");
    default: return QStringLiteral("dateadd(minute, -cast(:minutes as int), sysdatetime())");
    }
}
