/*
 * Stores who stands in for an absent employee and answers who may decide for him today. Reads of
 * substitutions share one select and one row reader, and "today" comes from the database server,
 * not from this machine's clock. The two writing functions do their checks and their write inside
 * one transaction and hand back a refusal text, or nothing on success. The deciding functions
 * share the same helpers for "running" and "away", so the list of stages a substitute is offered
 * and the test of a single stage follow the same date rules.
 */
#include "core/substitutes.h"

#include <algorithm>

#include "core/bound_statement.h"
#include "core/connection.h"
#include "core/schema.h"
#include "core/stored_times.h"
#include "core/workflow_rules.h"

namespace {

using Row = QVariantList;

// A date parameter as the engine compares it with a date column.
QString dateParameter(Engine engine, const QString &name)
{
    // On SQLite the bound ISO text is compared as it is, which works because yyyy-mm-dd text sorts
    // in date order; the other engines get an explicit cast from text to date.
    return engine == Engine::Sqlite ? u':' + name : QStringLiteral("cast(:%1 as date)").arg(name);
}

QString dayText(const QDate &day) { return day.toString(Qt::ISODate); }

// The first ten characters are enough even when the driver returns a time part:
// "2024-03-05T00:00:00" gives 5 March 2024. Null or empty gives an invalid date.
QDate dayOf(const QVariant &stored) { return QDate::fromString(stored.toString().left(10), Qt::ISODate); }

// The substitutions with both names, as the columns of substitutionOf read them.
QString substitutionSelect(Engine engine)
{
    // The column order is a contract with substitutionOf, which reads by position. min() keeps
    // each name subquery to one value when ygzlb has several rows for a number, and gives null
    // when it has none. The trailing blank lets callers append their where or order by directly.
    return QStringLiteral("select d.id, d.Ygh, (select min(a.Xm) from ygzlb a where a.Ygh = d.Ygh), d.代理人, "
                          "(select min(s.Xm) from ygzlb s where s.Ygh = d.代理人), d.开始日期, d.结束日期, "
                          "d.设置人, %1, d.提前结束人, %2 from 代理设置 d ")
        .arg(shownTime(engine, QStringLiteral("d.设置时间")), shownTime(engine, QStringLiteral("d.提前结束时间")));
}

QString stateOf(const Substitution &substitution, const QDate &today)
{
    // The early end is tested first because it outranks the dates: a substitution ended before its
    // first day shows 已提前结束, not 未开始.
    if (!substitution.endedAt.isEmpty())
        return QStringLiteral("已提前结束");
    if (substitution.from > today)
        return QStringLiteral("未开始");
    if (substitution.to < today)
        return QStringLiteral("已结束");
    return QStringLiteral("进行中");
}

Substitution substitutionOf(const Row &row, const QDate &today)
{
    Substitution substitution{row.at(0),
                              row.at(1).toString(),
                              row.at(2).toString(),
                              row.at(3).toString(),
                              row.at(4).toString(),
                              dayOf(row.at(5)),
                              dayOf(row.at(6)),
                              row.at(7).toString(),
                              row.at(8).toString(),
                              row.at(9).toString(),
                              row.at(10).toString(),
                              {}};
    substitution.state = stateOf(substitution, today);
    return substitution;
}

// Both boundary days count, so a substitution from the 3rd to the 3rd runs for one day.
bool isRunning(const Substitution &substitution, const QDate &today)
{
    return substitution.endedAt.isEmpty() && substitution.from <= today && today <= substitution.to;
}

bool isAdministrator(const TrailActor &actor) { return actor.kind == u"1"; }

struct Employee {
    QString number;
    QString name;
    QString position;
    bool valid = false;
};

// The employee of a number as the database compares numbers.
std::optional<Employee> employeeOf(Connection &connection, const QString &number)
{
    // The database does the comparing, so the number may be typed in another spelling that the
    // column treats as equal. With several matching rows the lowest id wins. The result carries
    // the number as stored, which is why callers go on with that one instead of their input.
    const QList<Row> rows =
        rowsOfKept(connection, QStringLiteral("select Ygh, Xm, Zw, yxbz from ygzlb where Ygh = :ygh order by id"),
                   {{QStringLiteral("ygh"), number.trimmed()}});
    if (rows.isEmpty())
        return std::nullopt;
    const Row &row = rows.first();
    return Employee{row.at(0).toString().trimmed(), row.at(1).toString(), row.at(2).toString(),
                    row.at(3).toInt() == 1};
}

// The substitutions of `column` (Ygh or 代理人) = number that do not end
// before today, or, with `pastToo`, every one; the latest to end first.
QList<Substitution> currentOf(Connection &connection, const QString &column, const QString &number,
                              const QDate &today, bool pastToo = false)
{
    // The date condition and its bound value below depend on the same flag and must stay together,
    // or the statement and its parameters no longer match.
    const Engine engine = connection.engine();
    // The column is one of two fixed names, never from input.
    const QString notPast =
        pastToo ? QString()
                : QStringLiteral(" and d.结束日期 >= %1").arg(dateParameter(engine, QStringLiteral("today")));
    QVariantMap values{{QStringLiteral("number"), number.trimmed()}};
    if (!pastToo)
        values.insert(QStringLiteral("today"), dayText(today));
    // Run for every pending list (the substitute's and his own): kept prepared.
    const QList<Row> rows = rowsOfKept(
        connection,
        substitutionSelect(engine)
            + QStringLiteral("where d.%1 = :number%2 order by d.结束日期 desc, d.id desc").arg(column, notPast),
        values);
    QList<Substitution> substitutions;
    for (const Row &row : rows)
        substitutions.append(substitutionOf(row, today));
    return substitutions;
}

// Away means that somebody stands in for him today. currentOf also returns substitutions that
// start later or were ended early, so isRunning has to sort those out.
bool isAway(Connection &connection, const QString &number, const QDate &today)
{
    const QList<Substitution> own = currentOf(connection, QStringLiteral("Ygh"), number, today);
    return std::any_of(own.cbegin(), own.cend(), [&](const Substitution &s) { return isRunning(s, today); });
}

// Returns the first reason against the request, or nothing when it may be stored. The order
// matters: the later checks use the employees found by the earlier ones, and the overlap test
// needs valid dates in the right order.
std::optional<QString> refusalOf(Connection &connection, const SubstitutionRequest &request,
                                 const TrailActor &actor, const QDate &today)
{
    // For an employee who is no administrator, actor.name is matched against an employee number,
    // so it has to hold his number.
    if (!isAdministrator(actor) && !isOwnRequest(request.absent, actor.name))
        return QStringLiteral("只能为自己指定代理人。");
    const std::optional<Employee> absent = employeeOf(connection, request.absent);
    if (!absent)
        return QStringLiteral("员工 %1 不存在。").arg(request.absent.trimmed());
    const std::optional<Employee> substitute = employeeOf(connection, request.substitute);
    // The substitute must be valid, whereas the absent employee need only exist here; his validity
    // is tested when a decision is due.
    if (!substitute || !substitute->valid)
        return QStringLiteral("代理人不是有效的员工。");
    // Compares the numbers as stored, not as typed.
    if (isOwnRequest(substitute->number, absent->number))
        return QStringLiteral("不能指定本人为自己的代理人。");
    if (!request.from.isValid() || !request.to.isValid())
        return QStringLiteral("请填写代理的开始日期和结束日期。");
    if (request.to < request.from)
        return QStringLiteral("结束日期不能早于开始日期。");
    if (request.to < today)
        return QStringLiteral("结束日期已经过去，请重新选择。");
    const QList<Substitution> current = currentOf(connection, QStringLiteral("Ygh"), absent->number, today);
    for (const Substitution &other : current) {
        // Two inclusive ranges overlap when each starts no later than the other ends. With 1 to 5
        // taken, 5 to 9 is refused because both contain the 5th, while 6 to 9 passes. A
        // substitution ended early no longer blocks its days.
        if (other.endedAt.isEmpty() && other.from <= request.to && request.from <= other.to) {
            return QStringLiteral("%1 在 %2 至 %3 已由 %4 代理，日期不能重叠。")
                .arg(absent->number, dayText(other.from), dayText(other.to), other.substitute);
        }
    }
    return std::nullopt;
}

} // namespace

bool hasSubstitutesTable(Connection &connection) { return hasTable(connection, substitutesTable); }

QDate serverToday(Connection &connection)
{
    const QList<Row> rows =
        rowsOfBound(connection, QStringLiteral("select %1").arg(databaseToday(connection.engine())));
    // No row gives an invalid date.
    return rows.isEmpty() ? QDate() : dayOf(rows.first().at(0));
}

QList<Substitution> substitutionsFor(Connection &connection, const TrailActor &actor)
{
    const QDate today = serverToday(connection);
    QString sql = substitutionSelect(connection.engine());
    QVariantMap values;
    // An employee's list is narrowed to rows naming him on either side; an administrator's query
    // gets no condition. There is no date filter, so finished substitutions are listed too.
    if (!isAdministrator(actor)) {
        sql += QStringLiteral("where d.Ygh = :number or d.代理人 = :number ");
        values.insert(QStringLiteral("number"), actor.name.trimmed());
    }
    QList<Substitution> substitutions;
    for (const Row &row : rowsOfBound(connection, sql + QStringLiteral("order by d.id desc"), values))
        substitutions.append(substitutionOf(row, today));
    return substitutions;
}

std::optional<QString> setSubstitution(Connection &connection, const SubstitutionRequest &request,
                                       const TrailActor &actor)
{
    std::optional<QString> refusal;
    // A return inside the lambda leaves just the transaction body, so the reason travels out
    // through the captured refusal.
    connection.transaction([&] {
        const QDate today = serverToday(connection);
        refusal = refusalOf(connection, request, actor, today);
        if (refusal)
            return;
        const Engine engine = connection.engine();
        // The subqueries store both numbers in the spelling of ygzlb rather than as typed, and
        // min() keeps each to a single value.
        execBound(connection,
                  QStringLiteral("insert into 代理设置 (Ygh, 代理人, 开始日期, 结束日期, 设置人) "
                                 "values ((select min(Ygh) from ygzlb where Ygh = :absent), "
                                 "(select min(Ygh) from ygzlb where Ygh = :substitute), %1, %2, :actor)")
                      .arg(dateParameter(engine, QStringLiteral("first")),
                           dateParameter(engine, QStringLiteral("last"))),
                  {{QStringLiteral("absent"), request.absent.trimmed()},
                   {QStringLiteral("substitute"), request.substitute.trimmed()},
                   {QStringLiteral("first"), dayText(request.from)},
                   {QStringLiteral("last"), dayText(request.to)},
                   {QStringLiteral("actor"), actor.name}});
    });
    return refusal;
}

std::optional<QString> endSubstitutionEarly(Connection &connection, const QVariant &key, const TrailActor &actor)
{
    std::optional<QString> refusal;
    connection.transaction([&] {
        const QDate today = serverToday(connection);
        const QList<Row> rows =
            rowsOfBound(connection, substitutionSelect(connection.engine()) + QStringLiteral("where d.id = :key"),
                        {{QStringLiteral("key"), key}});
        // The row may have gone since the screen listed it.
        if (rows.isEmpty()) {
            refusal = QStringLiteral("这条代理设置已不存在。");
            return;
        }
        const Substitution substitution = substitutionOf(rows.first(), today);
        // The substitute himself is refused here too unless he is an administrator.
        if (!isAdministrator(actor) && !isOwnRequest(substitution.absent, actor.name)) {
            refusal = QStringLiteral("只有被代理的员工本人或管理员可以结束这项代理。");
            return;
        }
        // Tests the last day alone, so a substitution that has not begun can still be ended, and
        // so can one on its last day.
        if (!substitution.endedAt.isEmpty() || substitution.to < today) {
            refusal = QStringLiteral("这项代理已经结束。");
            return;
        }
        // The "is null" condition repeats the check within the update itself, so a second ending
        // cannot overwrite who ended it first and when.
        execBound(connection,
                  QStringLiteral("update 代理设置 set 提前结束人 = :actor, 提前结束时间 = %1 "
                                 "where id = :key and 提前结束时间 is null")
                      .arg(databaseNow(connection.engine())),
                  {{QStringLiteral("actor"), actor.name}, {QStringLiteral("key"), key}});
    });
    return refusal;
}

QList<StandIn> runningStandIns(Connection &connection, const QString &substitute)
{
    // The table is checked before any query names it, so a database without it yields an empty
    // list instead of an SQL error.
    if (substitute.trimmed().isEmpty() || !hasSubstitutesTable(connection))
        return {};
    const QDate today = serverToday(connection);
    // Substitution does not chain. If B stands in for A while C stands in for B, B gets nothing
    // here, and C gets B's position but not A's.
    if (isAway(connection, substitute, today))
        return {};
    QList<StandIn> standIns;
    for (const Substitution &substitution : currentOf(connection, QStringLiteral("代理人"), substitute, today)) {
        // Drops those that start later or were ended early, which currentOf still returns.
        if (!isRunning(substitution, today))
            continue;
        // The position is read from the employee table now, not kept with the substitution, so a
        // change of post takes effect at once. An invalid employee or one without a position
        // contributes nothing.
        const std::optional<Employee> absent = employeeOf(connection, substitution.absent);
        if (absent && absent->valid && !absent->position.isEmpty())
            standIns.append({absent->number, absent->name, absent->position});
    }
    return standIns;
}

// Goes through his substitutions, the latest to end first. The first that passes each test settles
// the answer; failing that, the first reason noted is returned.
StandInStanding standInStanding(Connection &connection, const QString &substitute, const QString &position,
                                const QString &requestEmployee)
{
    if (substitute.trimmed().isEmpty() || !hasSubstitutesTable(connection))
        return {};
    const QDate today = serverToday(connection);
    QString refusal;
    // Keeps the first reason and ignores later ones. If one substitution ends on the 30th but has
    // not begun and another ended on the 5th, the notice speaks of the one ending on the 30th.
    const auto refuse = [&](const QString &reason) {
        if (refusal.isEmpty())
            refusal = reason;
    };
    // When self-approval is allowed, both own-request tests below are switched off.
    const bool ownExcluded = !workflowRules().selfApprovalAllowed;
    // Past substitutions too: the notice then says they are over.
    for (const Substitution &substitution :
         currentOf(connection, QStringLiteral("代理人"), substitute, today, true)) {
        const std::optional<Employee> absent = employeeOf(connection, substitution.absent);
        // Exact comparison, as the stage test compares its own position.
        // An absent employee without a position holds no stage.
        if (!absent || absent->position.isEmpty() || absent->position != position
            || !substitution.endedAt.isEmpty())
            continue;
        const QString who = QStringLiteral("%1（%2）").arg(absent->number, absent->name);
        // Substitutions ended early were skipped above without a reason, so failing here can only
        // be a matter of the dates, which the notice then quotes.
        if (!isRunning(substitution, today)) {
            refuse(QStringLiteral("您代理%1的日期是 %2 至 %3，今天不在其中，不能代为审批。")
                       .arg(who, dayText(substitution.from), dayText(substitution.to)));
        } else if (!absent->valid) {
            refuse(QStringLiteral("%1已不是有效员工，对他的代理不再有效。").arg(who));
        } else if (isAway(connection, substitute, today)) {
            refuse(QStringLiteral("您本人正由他人代理，不能代为审批。"));
        } else if (ownExcluded && isOwnRequest(requestEmployee, substitute)) {
            refuse(QStringLiteral("不能审批自己的申请。"));
        } else if (ownExcluded && isOwnRequest(requestEmployee, absent->number)) {
            refuse(QStringLiteral("不能代为审批被代理人%1自己的申请。").arg(who));
        } else {
            // Success drops any reason noted from an earlier substitution.
            return {true, absent->number, {}};
        }
    }
    // The refusal stays empty when no substitution reached the tests, which tells the caller that
    // none applied to this position.
    return {false, {}, refusal};
}

QStringList substitutesDeciding(Connection &connection, const QString &position, const QString &requestEmployee)
{
    if (position.isEmpty() || !hasSubstitutesTable(connection))
        return {};
    const Engine engine = connection.engine();
    // The query merely narrows the candidates by date and position. "distinct" keeps a substitute
    // of two holders of the position from appearing twice. Today is bound once although the
    // statement uses it twice.
    const QList<Row> rows = rowsOfBound(
        connection,
        QStringLiteral(
            "select distinct d.代理人 from 代理设置 d where d.提前结束时间 is null and d.开始日期 <= %1 "
            "and d.结束日期 >= %1 and exists (select 1 from ygzlb a where a.Ygh = d.Ygh and a.Zw = :position)")
            .arg(dateParameter(engine, QStringLiteral("today"))),
        {{QStringLiteral("today"), dayText(serverToday(connection))}, {QStringLiteral("position"), position}});
    QStringList deciding;
    for (const Row &row : rows) {
        const QString substitute = row.at(0).toString();
        // The final word belongs to the same test that judges a single decision, which adds the
        // exact position comparison, the validity of the absent employee, the substitute's own
        // absence and the self-approval rule.
        if (standInStanding(connection, substitute, position, requestEmployee).holds)
            deciding.append(substitute);
    }
    return deciding;
}
