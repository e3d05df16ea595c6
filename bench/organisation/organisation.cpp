/*
 * Computes a whole organisation from row numbers alone, with no random source, and writes it
 * through one batching helper, so each value can be worked out again wherever it is needed.
 * fillOrganisation runs the fill steps in one transaction; each hands insertRows a row count and a
 * callback that appends the values of one row. The requests and their trail are written separately
 * but agree because both derive stage, requester and decision from the request's number through
 * the same small functions. The trail also computes the requests' keys, so the requests must go
 * first, in order, into an empty table. organisationFaults then checks the result with queries of
 * its own.
 */
#include "organisation.h"

#include <functional>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "core/errors.h"

namespace {

// Salary rows per employee. 50,000 rows cover employees 0 to 4165 for a full year and employee
// 4166 for the first 8 months.
constexpr int kMonths = 12;

// The order and length of these lists are part of the data: entries are picked by index modulo the
// list's size, so adding or moving one changes rows in several tables.
const QStringList kDepartments{QStringLiteral("总经理办公室"), QStringLiteral("销售部"), QStringLiteral("市场部"),
                               QStringLiteral("财务部"),       QStringLiteral("人事部"), QStringLiteral("技术部"),
                               QStringLiteral("生产部"),       QStringLiteral("采购部"), QStringLiteral("质量部"),
                               QStringLiteral("客服部")};
const QStringList kRoles{QStringLiteral("经理"), QStringLiteral("副经理"), QStringLiteral("主管"),
                         QStringLiteral("专员"), QStringLiteral("职员")};
const QStringList kTitles{QStringLiteral("高级工程师"), QStringLiteral("工程师"), QStringLiteral("助理工程师"),
                          QStringLiteral("会计师"), QStringLiteral("经济师")};
const QStringList kAccounts{QStringLiteral("基本工资"), QStringLiteral("岗位补贴"), QStringLiteral("住房补贴"),
                            QStringLiteral("加班补贴"), QStringLiteral("扣除工资")};
const QStringList kSurnames{QStringLiteral("王"), QStringLiteral("李"), QStringLiteral("张"), QStringLiteral("刘"),
                            QStringLiteral("陈"), QStringLiteral("杨"), QStringLiteral("赵"), QStringLiteral("黄"),
                            QStringLiteral("周"), QStringLiteral("吴")};
// Used with e / 10 while the surnames use e % 10, so the ten surnames pass before the given name
// changes. That makes 120 different names, which then repeat; only the employee number tells
// people apart.
const QStringList kGivenNames{QStringLiteral("伟"),   QStringLiteral("芳"),   QStringLiteral("娜"),
                              QStringLiteral("敏"),   QStringLiteral("静"),   QStringLiteral("强"),
                              QStringLiteral("磊"),   QStringLiteral("洋"),   QStringLiteral("建国"),
                              QStringLiteral("晓明"), QStringLiteral("海燕"), QStringLiteral("志强")};
const QStringList kEducation{QStringLiteral("博研"), QStringLiteral("硕研"), QStringLiteral("大本"),
                             QStringLiteral("大专"), QStringLiteral("高中")};
const QStringList kPolitics{QStringLiteral("党员"), QStringLiteral("团员"), QStringLiteral("群众")};

// Every department has every role: 50 positions.
QString position(int index)
{
    // The role changes fastest: index 7 is department 7 / 5 = 1 and role 7 % 5 = 2, 销售部主管. Indexes
    // from 50 on start again at the first department.
    return kDepartments[index / int(kRoles.size()) % kDepartments.size()] + kRoles[index % kRoles.size()];
}
int positionCount() { return int(kDepartments.size() * kRoles.size()); }

// Six digits for every employee, 100000 to 199999.
QString employeeNumber(int employee) { return QString::number(100000 + employee); }

// The employee of a request: requests go round the employees in steps of a
// prime, so that neighbouring requests belong to employees far apart. The
// product is taken in 64 bits: in int it overflows from request 271,183 on.
int requester(int request) { return int(qint64(request) * 7919 % kEmployees); }

// The position deciding a stage (counted from 0) of a workflow.
int stagePosition(int workflow, int stage) { return (workflow * 7 + stage * 11) % positionCount(); }

// The positions deciding the stages of a workflow: three to five stages.
QStringList workflowStages(int workflow)
{
    // Workflow 0 has three stages at positions 0, 11 and 22: 总经理办公室经理, 市场部副经理 and 人事部主管. Steps of
    // 11 among 50 positions never meet the same position twice within five stages.
    QStringList stages;
    const int count = 3 + workflow % 3;
    for (int stage = 0; stage < count; ++stage)
        stages.append(position(stagePosition(workflow, stage)));
    return stages;
}

// Counted from 001 to 200; the requests and the trail name their workflow by this text, so all of
// them must build it here.
QString workflowName(int workflow) { return QStringLiteral("审批流程%1").arg(workflow + 1, 3, 10, QChar(u'0')); }

// A null that still carries the text type, for columns that are to have no value.
QVariant nullText() { return QVariant(QMetaType::fromType<QString>()); }

// Inserts rows in multi-row statements: one round trip per batch.
void insertRows(Connection &connection, const QString &table, const QStringList &columns, int rows,
                const std::function<void(int row, QVariantList &values)> &fill)
{
    // A statement binds rows times columns values: 500 employees of 17 columns are 8,500.
    // Databases limit the parameters of one statement, so check the widest table before raising
    // this.
    constexpr int kBatch = 500;
    const QString marks = u'(' + QStringList(columns.size(), QStringLiteral("?")).join(u',') + u')';
    auto statement = [&](int count) {
        // The three texts go into one arg call, which replaces all markers in a single pass; a
        // percent sign inside a name is not taken for another marker.
        return QStringLiteral("insert into %1 (%2) values %3")
            .arg(table, columns.join(u','), QStringList(count, marks).join(u','));
    };
    QSqlQuery query(connection.database());
    int prepared = 0;
    QVariantList values;
    for (int first = 0; first < rows; first += kBatch) {
        const int count = std::min(kBatch, rows - first);
        // Prepared again only when the batch size changes: 1,200 rows go as 500, 500 and 200, with
        // two prepares. With no rows the loop does not run and nothing is sent.
        if (count != prepared) {
            if (!query.prepare(statement(count)))
                throw DatabaseError(query.lastError().text());
            prepared = count;
        }
        for (int row = first; row < first + count; ++row) {
            values.clear();
            // The callback gets the row's number in the whole table, not in the batch. It must
            // append exactly one value per column, in the order of the columns: values are bound
            // by position, so one too many or too few shifts all that follow in the statement.
            fill(row, values);
            for (const QVariant &value : values)
                query.addBindValue(value);
        }
        if (!query.exec())
            throw DatabaseError(QStringLiteral("%1: %2").arg(table, query.lastError().text()));
    }
}

void fillLists(Connection &connection)
{
    struct Entry {
        int lx;
        QString mc;
    };
    // The lx value tells the four lists apart within one table. They make 5 + 10 + 50 + 5 = 70
    // entries, and the order of these loops decides the ids: accounts 1 to 5, departments 6 to 15,
    // positions 16 to 65, titles 66 to 70.
    QList<Entry> entries;
    for (const QString &account : kAccounts)
        entries.append({1, account});
    for (const QString &department : kDepartments)
        entries.append({2, department});
    for (int index = 0; index < positionCount(); ++index)
        entries.append({3, position(index)});
    for (const QString &title : kTitles)
        entries.append({4, title});
    insertRows(connection, QStringLiteral("jbcsb"),
               {QStringLiteral("id"), QStringLiteral("mc"), QStringLiteral("lx"), QStringLiteral("czy"),
                QStringLiteral("czsj"), QStringLiteral("rela")},
               int(entries.size()), [&](int row, QVariantList &values) {
                   const Entry &entry = entries[row];
                   // The id is written explicitly, from 1. Only the accounts (lx 1) get a rela
                   // value.
                   values << row + 1 << entry.mc << entry.lx << QStringLiteral("admin")
                          << QStringLiteral("2024-01-02 09:00:00")
                          << (entry.lx == 1 ? QVariant(QStringLiteral("1")) : nullText());
               });
}

// Employee e holds position e % 50, so 2,000 employees share each position. fillTrail counts on
// this to find a holder without a query; change both together.
void fillEmployees(Connection &connection)
{
    insertRows(connection, QStringLiteral("ygzlb"),
               {QStringLiteral("Ygh"), QStringLiteral("Xm"), QStringLiteral("Zw"), QStringLiteral("pswd"),
                QStringLiteral("Xb"), QStringLiteral("Zzmm"), QStringLiteral("Xl"), QStringLiteral("Qsrq"),
                QStringLiteral("Ssbm"), QStringLiteral("Sfzh"), QStringLiteral("Rzsj"), QStringLiteral("Zc"),
                QStringLiteral("Email"), QStringLiteral("Sjhm"), QStringLiteral("Gdlxdh"), QStringLiteral("Jtzz"),
                QStringLiteral("yxbz")},
               kEmployees, [](int e, QVariantList &values) {
                   // Birth dates run from 1960-01-01 over 14,000 days. The product is taken in
                   // int, which is enough here: the largest is 99,999 * 37 = 3,699,963.
                   const QDate born = QDate(1960, 1, 1).addDays(e * 37 % 14000);
                   const QString department = kDepartments[e % kDepartments.size()];
                   values << employeeNumber(e)
                          << kSurnames[e % kSurnames.size()] + kGivenNames[e / 10 % kGivenNames.size()]
                          << position(e % positionCount()) << QString()
                          << (e % 2 ? QStringLiteral("女") : QStringLiteral("男"))
                          << kPolitics[e % kPolitics.size()] << kEducation[e % kEducation.size()] << born
                          << department
                          << QStringLiteral("1101%1%2")
                                 .arg(born.toString(QStringLiteral("yyyyMMdd")))
                                 .arg(e % 10000, 4, 10, QChar(u'0'))
                          << QDate(2000, 1, 1).addDays(e * 13 % 8000) << kTitles[e % kTitles.size()]
                          << QStringLiteral("e%1@example.com").arg(e)
                          << QStringLiteral("139%1").arg(e, 8, 10, QChar(u'0'))
                          << QStringLiteral("010-6%1").arg(e % 10000000, 7, 10, QChar(u'0'))
                          << QStringLiteral("北京市海淀区中关村大街%1号").arg(e % 500 + 1)
                          << (e % 20 == 0 ? 0 : 1);
               });
}

void fillWorkflows(Connection &connection)
{
    insertRows(connection, QStringLiteral("工作流设置"),
               {QStringLiteral("名称"), QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3"),
                QStringLiteral("t4"), QStringLiteral("t5")},
               kWorkflows, [](int w, QVariantList &values) {
                   const QStringList stages = workflowStages(w);
                   values << workflowName(w);
                   // All five stage columns get a value, as insertRows needs a full row. A
                   // workflow of three stages has an empty text in t4 and t5.
                   for (int stage = 0; stage < 5; ++stage)
                       values << (stage < stages.size() ? QVariant(stages[stage]) : QVariant(QString()));
               });
}

// Requests stand at every stage from 1 to 6; decided stages carry a decision.
int requestStage(int request) { return 1 + (request / kWorkflows) % 6; }

// The text of one decision, with decided counted from 1. Past the workflow's last stage no
// position is named and the verdict stands alone. Request 1000 belongs to workflow 0 with three
// stages: its first decision is 总经理办公室经理确认 (1001 % 5 is 1), its fifth just 驳回 (1005 % 5 is 0). A
// 驳回 does not hold a request back, since its stage comes from its number alone.
QString decisionText(int request, int decided)
{
    const QStringList stages = workflowStages(request % kWorkflows);
    const QString holder = decided <= stages.size() ? stages[decided - 1] : QString();
    return holder + ((request + decided) % 5 ? QStringLiteral("确认") : QStringLiteral("驳回"));
}

void fillRequests(Connection &connection, const OrganisationPart &part)
{
    insertRows(connection, QStringLiteral("事物"),
               {QStringLiteral("工作流"), QStringLiteral("Ygh"), QStringLiteral("状态"), QStringLiteral("环节"),
                QStringLiteral("zt1"), QStringLiteral("zt2"), QStringLiteral("zt3"), QStringLiteral("zt4"),
                QStringLiteral("zt5")},
               part.requestCount, [&](int row, QVariantList &values) {
                   // Everything is derived from the number in the whole organisation, so a part
                   // holds the same requests the full fill would write at those numbers.
                   const int r = part.firstRequest + row;
                   const int workflow = r % kWorkflows;
                   const int stage = requestStage(r);
                   values << workflowName(workflow) << employeeNumber(requester(r)) << QStringLiteral("申请")
                          << stage;
                   // Only stages before the current one are decided: at stage 1 all five columns
                   // are null, at stage 6 all are filled, even when the workflow has three stages.
                   for (int decided = 1; decided <= 5; ++decided)
                       values << (decided < stage ? QVariant(decisionText(r, decided)) : nullText());
               });
}

// The road of every request: its submission, then a decision per decided
// stage, hours or days apart, each by a holder of the stage's position.
void fillTrail(Connection &connection, const OrganisationPart &part)
{
    struct Event {
        int request;
        int stage; // 0: the submission
    };
    // A request at stage s has s events, its submission and s - 1 decisions, so a row number does
    // not lead straight to its request. The list is laid out first to give insertRows a count and
    // a lookup by row; for all 1,000,000 requests it holds 3,499,200 events.
    std::vector<Event> events;
    for (int r = part.firstRequest; r < part.firstRequest + part.requestCount; ++r) {
        for (int stage = 0; stage < requestStage(r); ++stage)
            events.push_back({r, stage});
    }
    // Fixed in UTC, so that neither the machine's time zone nor a change to summer time alters the
    // rows.
    const QDateTime start(QDate(2024, 1, 2), QTime(8, 0), Qt::UTC);
    // PostgreSQL gets the offset written out, so that the session's time zone is not assumed for a
    // column that keeps one; SQLite gets the bare text.
    const QString zone = connection.engine() == Engine::PostgreSql ? QStringLiteral("+00") : QString();
    insertRows(connection, QStringLiteral("审批记录"),
               {QStringLiteral("事物id"), QStringLiteral("工作流"), QStringLiteral("Ygh"), QStringLiteral("环节"),
                QStringLiteral("动作"), QStringLiteral("内容"), QStringLiteral("操作人"),
                QStringLiteral("操作人类别"), QStringLiteral("时间")},
               int(events.size()), [&](int e, QVariantList &values) {
                   const int r = events[std::size_t(e)].request;
                   const int stage = events[std::size_t(e)].stage;
                   const int workflow = r % kWorkflows;
                   const QString employee = employeeNumber(requester(r));
                   // Submissions follow each other by 17 seconds, and a request's decisions by a
                   // fixed gap of 3 to 42 hours, so its trail is in order of time. Request 1000 is
                   // submitted at 12:43:20 on the first day and decided every 3 hours from
                   // 15:43:20 on.
                   const QDateTime when = start.addSecs(qint64(r) * 17 + stage * (3 + r % 40) * 3600);
                   // The requests' keys count from 1 in the order they were written.
                   values << r - part.firstRequest + 1 << workflowName(workflow) << employee << stage;
                   if (stage == 0) {
                       // The submission is the requester's own act, so the employee is also the
                       // operator.
                       values << QStringLiteral("提交") << QStringLiteral("申请") << employee
                              << QStringLiteral("0");
                   } else {
                       // The same text as in the request's zt column. The action is read from its
                       // ending, because a position may stand before the verdict; the two columns
                       // therefore cannot disagree.
                       const QString decision = decisionText(r, stage);
                       values << (decision.endsWith(QStringLiteral("驳回")) ? QStringLiteral("驳回")
                                                                            : QStringLiteral("确认"))
                              << decision;
                       // Stages without a position are decided by an administrator.
                       if (stage > workflowStages(workflow).size()) {
                           values << QStringLiteral("admin") << QStringLiteral("1");
                       } else {
                           // Adding multiples of 50 picks another employee of the same position.
                           // Request 203 in workflow 3 has its first stage at position 21: 21 + 50
                           // * 203 = 10171, and 10171 % 50 is 21 again. Wrapping at kEmployees
                           // would keep the position too, as long as that is a multiple of 50.
                           const int holder = stagePosition(workflow, stage - 1) + positionCount() * (r % 1000);
                           values << employeeNumber(holder % kEmployees) << QStringLiteral("0");
                       }
                   }
                   values << when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + zone;
               });
}

void fillSalaries(Connection &connection)
{
    insertRows(connection, QStringLiteral("Ygxjjgb"),
               {QStringLiteral("yf"), QStringLiteral("ygh"), QStringLiteral("Xszmid"), QStringLiteral("jbgz"),
                QStringLiteral("gwbt"), QStringLiteral("zfbt"), QStringLiteral("glbt"), QStringLiteral("kcgz"),
                QStringLiteral("sm"), QStringLiteral("tax"), QStringLiteral("sjsm")},
               kSalaryRows, [](int s, QVariantList &values) {
                   // Twelve rows in a run belong to one employee, one for each month, so no
                   // employee has a month twice.
                   const int employee = s / kMonths;
                   const double base = 4000 + employee % 40 * 250;
                   const double post = 500 + employee % 7 * 100;
                   const double housing = 800;
                   const double overtime = s % 5 * 120;
                   const double deduction = 300 + s % 3 * 50;
                   const double gross = base + post + housing + overtime - deduction;
                   // Only the part of the gross above 5000 is taxed, at a tenth. Row 13 (employee
                   // 1, February) has 4250 + 600 + 800 + 360 - 350 = 5660 gross, 66 tax and 5594
                   // net; row 0 comes to exactly 5000 and pays none.
                   const double tax = gross > 5000 ? (gross - 5000) * 0.1 : 0;
                   values << QStringLiteral("2024-%1").arg(s % kMonths + 1, 2, 10, QChar(u'0'))
                          << employeeNumber(employee) << kAccounts[s % kAccounts.size()] << base << post << housing
                          << overtime << deduction << gross << tax << gross - tax;
               });
}

// One number of a query's first row.
qint64 number(Connection &connection, const QString &statement)
{
    QSqlQuery query(connection.database());
    if (!query.exec(statement) || !query.next())
        throw DatabaseError(query.lastError().text());
    // A null result, such as min or max over no rows, reads as 0.
    return query.value(0).toLongLong();
}

} // namespace

void fillOrganisation(Connection &connection, const OrganisationPart &part)
{
    // insertRows throws at the first batch that fails, which leaves the lambda before the later
    // steps run.
    connection.transaction([&] {
        fillLists(connection);
        fillEmployees(connection);
        fillWorkflows(connection);
        fillRequests(connection, part);
        // Must get the same part as fillRequests: the keys and the number of decisions are
        // computed from it, not read back from the table.
        fillTrail(connection, part);
        fillSalaries(connection);
    });
}

QStringList organisationFaults(Connection &connection)
{
    QStringList faults;
    // Compares the numbers themselves, so it also catches a requester computed outside the range
    // fillEmployees wrote.
    const qint64 orphans = number(connection, QStringLiteral("select count(*) from 事物 r where not exists "
                                                             "(select 1 from ygzlb e where e.Ygh = r.Ygh)"));
    if (orphans > 0)
        faults << QStringLiteral("%1 requests belong to no employee").arg(orphans);
    // Every workflow has requests at every stage from 1 to 6, as many at each
    // as at any other, give or take one.
    const QString perStage = QStringLiteral("select count(*) as n from 事物 where 环节 between 1 and 6 "
                                            "group by 工作流, 环节");
    // A pair without requests forms no group, so the smallest count cannot reveal it; the number
    // of groups does.
    const qint64 pairs = number(connection, QStringLiteral("select count(*) from (%1) s").arg(perStage));
    const qint64 fewest = number(connection, QStringLiteral("select min(n) from (%1) s").arg(perStage));
    const qint64 most = number(connection, QStringLiteral("select max(n) from (%1) s").arg(perStage));
    // Requests with a null or foreign stage are filtered out of the grouped query and would go
    // unnoticed without this count.
    const qint64 outside = number(
        connection, QStringLiteral("select count(*) from 事物 where 环节 is null or 环节 not between 1 and 6"));
    // 200 workflows at 6 stages make 1,200 pairs, and any 1,200 consecutive requests meet each
    // pair once. The full 1,000,000 give 400 pairs 834 requests and the other 800 pairs 833, a
    // difference of one. A part of fewer than 1,200 requests misses some pairs and is reported
    // here.
    if (pairs != qint64(kWorkflows) * 6 || most - fewest > 1 || outside > 0)
        faults << QStringLiteral("the stages are not spread evenly: %1 pairs of workflow and stage, %2 to %3 "
                                 "requests each, %4 requests outside stages 1 to 6")
                      .arg(pairs)
                      .arg(fewest)
                      .arg(most)
                      .arg(outside);
    return faults;
}
