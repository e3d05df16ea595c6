/*
 * Fills a database with a small, consistent company: lists, employees, workflows, requests and
 * salaries, taken from the constant tables below. insertDemoData() runs the insert functions one
 * after another on the caller's connection and passes on the one password that is shown. The
 * tables refer to each other by plain text: requests name employees and workflows, and employees
 * name departments and positions from the lists, so a changed key must be changed in each place.
 * Passwords are random, and request times and salary months are counted back from the present, so
 * two runs give different rows.
 */
#include "demo_data.h"

#include <cmath>

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>

#include "core/bound_statement.h"
#include "core/decision_trail.h"
#include "core/password.h"
#include "core/trail_queries.h"

namespace {

// One row of jbcsb. Only the entries of type 1 carry a rela; the others hold a null pointer, which
// is stored as NULL.
struct ListEntry {
    int lx;
    const char *mc;
    const char *rela;
};

// Salary accounts (1), departments (2), positions (3), professional titles (4).
const ListEntry listEntries[] = {
    {1, "基本工资", "1"},   {1, "岗位补贴", "1"},       {1, "住房补贴", "1"},     {1, "加班补贴", "1"},
    {1, "扣除工资", "-1"},  {1, "个人所得税", "-1"},    {1, "通讯补助", "0"},     {2, "总经理办公室", nullptr},
    {2, "销售部", nullptr}, {2, "财务部", nullptr},     {2, "人事部", nullptr},   {2, "技术部", nullptr},
    {3, "总经理", nullptr}, {3, "部门经理", nullptr},   {3, "财务主管", nullptr}, {3, "人事专员", nullptr},
    {3, "职员", nullptr},   {4, "高级工程师", nullptr}, {4, "工程师", nullptr},   {4, "助理工程师", nullptr},
    {4, "会计师", nullptr}, {4, "经济师", nullptr},
};

// One row of ygzlb without the values insertEmployees() makes up. Dates are kept as yyyy-MM-dd
// text and passed on that way.
struct Employee {
    const char *ygh;
    const char *xm;
    const char *zw;
    const char *xb;
    const char *zzmm;
    const char *xl;
    const char *qsrq;
    const char *ssbm;
    const char *rzsj;
    const char *zc;
    int yxbz;
    double baseWage;
    double postAllowance;
};

// The order matters: an employee's position in the table, counted from 1, goes into the generated
// numbers of insertEmployees() and into the overtime and deductions of insertSalaryResults().
// Moving a row changes those values.
const Employee employees[] = {
    {"1001", "王建国", "总经理", "男", "党员", "硕研", "1968-03-12", "总经理办公室", "1998-07-01", "高级工程师", 1,
     15000, 3000},
    {"1002", "李明", "部门经理", "男", "党员", "大本", "1975-07-08", "销售部", "2001-03-15", "经济师", 1, 9000,
     1500},
    {"1003", "张丽", "财务主管", "女", "群众", "大本", "1980-11-23", "财务部", "2005-09-01", "会计师", 1, 8000,
     1200},
    {"1004", "刘芳", "人事专员", "女", "团员", "大专", "1990-02-14", "人事部", "2013-04-08", "经济师", 1, 6000,
     800},
    {"1005", "陈伟", "职员", "男", "群众", "大本", "1988-09-30", "技术部", "2012-06-18", "工程师", 1, 5500, 600},
    {"1006", "赵敏", "职员", "女", "团员", "硕研", "1993-05-17", "技术部", "2018-07-02", "助理工程师", 1, 5500,
     600},
    {"1007", "孙强", "部门经理", "男", "党员", "博研", "1979-12-01", "技术部", "2006-02-20", "高级工程师", 1, 9000,
     1500},
    {"1008", "周洁", "职员", "女", "群众", "高中", "1995-08-09", "销售部", "2016-10-10", "助理工程师", 0, 5500,
     600},
};

// The employee whose login the tool prints: he decides the first stage of
// both workflows and has requests of his own.
const char *const shownEmployee = "1002";

// stages[0] to stages[4] go to the columns t1 to t5, so stage n of a request is decided by
// stages[n - 1].
struct Workflow {
    const char *name;
    const char *stages[5];
};

const Workflow workflows[] = {
    {"请假审批", {"部门经理", "人事专员", "总经理", "", ""}},
    {"费用报销", {"部门经理", "人事专员", "财务主管", "总经理", "财务主管"}},
};

// One event of a request's road: who acted, how long ago.
struct Step {
    const char *actor;
    // Must fall from one step to the next, or a later decision would be dated before an earlier
    // one. The third request runs 240, 219, 197 and 170 hours ago.
    int hoursAgo;
};

// The stage is one more than the number of decisions, and a rejection counts as a decision like a
// confirmation: the fourth request has one of each and stands at stage 3. insertRoad() relies on
// this when it takes the stage as the number of steps to write.
struct Request {
    const char *workflow;
    const char *ygh;
    int stage;
    // Left-out entries become null pointers and so NULL in zt1 to zt5. A decision's text is the
    // position of its stage followed by 确认 or 驳回.
    const char *decisions[5];
    /// The submission, then one step per decision above.
    Step road[6];
};

// Requests at every stage, decided by different employees on different days.
// 1002 (部门经理, the employee whose login the tool prints) finds the first
// and the fifth waiting for him; the third waits for an administrator.
const Request requests[] = {
    {"请假审批", "1005", 1, {}, {{"1005", 3 * 24 + 2}}},
    {"请假审批", "1006", 2, {"部门经理确认"}, {{"1006", 5 * 24 + 6}, {"1007", 4 * 24 + 1}}},
    {"请假审批",
     "1004",
     4,
     {"部门经理确认", "人事专员确认", "总经理确认"},
     {{"1004", 10 * 24}, {"1002", 9 * 24 + 3}, {"1004", 8 * 24 + 5}, {"1001", 7 * 24 + 2}}},
    {"费用报销",
     "1002",
     3,
     {"部门经理确认", "人事专员驳回"},
     {{"1002", 6 * 24 + 4}, {"1007", 5 * 24 + 7}, {"1004", 2 * 24 + 3}}},
    {"费用报销", "1007", 1, {}, {{"1007", 20}}},
    {"费用报销",
     "1008",
     6,
     {"部门经理确认", "人事专员确认", "财务主管确认", "总经理驳回", "财务主管确认"},
     {{"1008", 20 * 24},
      {"1002", 19 * 24 + 2},
      {"1004", 18 * 24 + 4},
      {"1003", 16 * 24 + 1},
      {"1001", 14 * 24 + 6},
      {"1003", 12 * 24 + 3}}},
};

QString text(const char *utf8) { return utf8 ? QString::fromUtf8(utf8) : QString(); }

// For columns where a missing value has to be stored as NULL; text() gives a string in the same
// case.
QVariant textOrNull(const char *utf8) { return utf8 ? QVariant(QString::fromUtf8(utf8)) : QVariant(); }

// Letters and digits without the look-alikes 0/O and 1/l/I.
QString randomPassword()
{
    // 57 characters. bounded() leaves its upper limit out, so it returns an index from 0 to 56.
    static const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789");
    QString password;
    for (int i = 0; i < 8; ++i)
        password.append(alphabet.at(QRandomGenerator::system()->bounded(int(alphabet.size()))));
    return password;
}

// Amounts are rounded to two decimals before they are stored, so that a product such as taxable
// times rate leaves no stray binary fraction.
double cents(double amount) { return std::round(amount * 100.0) / 100.0; }

// Monthly individual income tax on the gross amount (allowance 5000).
double incomeTax(double gross)
{
    struct Bracket {
        double upTo;
        double rate;
        double deduction;
    };
    // Each rate applies to the whole taxable amount, and the deduction takes back what the lower
    // brackets would have charged less. The brackets therefore meet at their limits: 3000 gives 90
    // by the first row (3000 × 0.03) and by the second (3000 × 0.10 - 210). A changed rate needs
    // its deduction worked out anew.
    static const Bracket brackets[] = {
        {3000, 0.03, 0},     {12000, 0.10, 210},  {25000, 0.20, 1410}, {35000, 0.25, 2660},
        {55000, 0.30, 4410}, {80000, 0.35, 7160}, {1e12, 0.45, 15160},
    };
    const double taxable = gross - 5000;
    if (taxable <= 0)
        return 0;
    // The rows must stay in rising order, as the first limit that is not exceeded wins. A gross of
    // 19250 leaves 14250 taxable, which passes 3000 and 12000 and stops at 25000: 14250 × 0.20 -
    // 1410 = 1440.
    for (const Bracket &bracket : brackets) {
        if (taxable <= bracket.upTo)
            return cents(taxable * bracket.rate - bracket.deduction);
    }
    return 0;
}

void insertLists(Connection &connection)
{
    // Taken once, so that the whole set of lists carries the same time.
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    for (const ListEntry &entry : listEntries) {
        execBound(
            connection,
            QStringLiteral("insert into jbcsb (mc, lx, czy, czsj, rela) values (:mc, :lx, :czy, :czsj, :rela)"),
            {{QStringLiteral("mc"), text(entry.mc)},
             {QStringLiteral("lx"), entry.lx},
             {QStringLiteral("czy"), QStringLiteral("system")},
             {QStringLiteral("czsj"), now},
             {QStringLiteral("rela"), textOrNull(entry.rela)}});
    }
}

// Returns the password given to the shown employee.
QString insertEmployees(Connection &connection)
{
    // The only plain password that leaves the function. The others exist just long enough to be
    // hashed, so nobody can log in with them until they are set anew.
    QString shownPassword;
    int number = 0;
    for (const Employee &employee : employees) {
        // Makes the invented values distinct. For the first employee, sfzh is 110105, then the
        // birth date without dashes (19680312), then 1 × 111 padded to four digits (0111), 18
        // characters in all; jtzz gets the house number 3.
        ++number;
        const QString password = randomPassword();
        if (qstrcmp(employee.ygh, shownEmployee) == 0)
            shownPassword = password;
        const QString ygh = text(employee.ygh);
        execBound(connection,
                  QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd, Xb, Zzmm, Xl, Qsrq, Ssbm, Sfzh, Rzsj, Zc, "
                                 "Email, Sjhm, Gdlxdh, Jtzz, yxbz) values (:ygh, :xm, :zw, :pswd, :xb, :zzmm, "
                                 ":xl, :qsrq, :ssbm, :sfzh, :rzsj, :zc, :email, :sjhm, :gdlxdh, :jtzz, :yxbz)"),
                  {{QStringLiteral("ygh"), ygh},
                   {QStringLiteral("xm"), text(employee.xm)},
                   {QStringLiteral("zw"), text(employee.zw)},
                   {QStringLiteral("pswd"), hashPassword(password)},
                   {QStringLiteral("xb"), text(employee.xb)},
                   {QStringLiteral("zzmm"), text(employee.zzmm)},
                   {QStringLiteral("xl"), text(employee.xl)},
                   {QStringLiteral("qsrq"), text(employee.qsrq)},
                   {QStringLiteral("ssbm"), text(employee.ssbm)},
                   {QStringLiteral("sfzh"), QStringLiteral("110105%1%2")
                                                .arg(text(employee.qsrq).remove(QLatin1Char('-')))
                                                .arg(number * 111, 4, 10, QLatin1Char('0'))},
                   {QStringLiteral("rzsj"), text(employee.rzsj)},
                   {QStringLiteral("zc"), text(employee.zc)},
                   {QStringLiteral("email"), ygh + QStringLiteral("@example.com")},
                   {QStringLiteral("sjhm"), QStringLiteral("1380000%1").arg(ygh)},
                   {QStringLiteral("gdlxdh"), QStringLiteral("010-6500%1").arg(ygh)},
                   {QStringLiteral("jtzz"), QStringLiteral("北京市朝阳区示范路%1号").arg(number * 3)},
                   {QStringLiteral("yxbz"), employee.yxbz}});
    }
    return shownPassword;
}

void insertWorkflows(Connection &connection)
{
    for (const Workflow &workflow : workflows) {
        execBound(connection,
                  QStringLiteral(
                      "insert into 工作流设置 (名称, t1, t2, t3, t4, t5) values (:name, :t1, :t2, :t3, :t4, :t5)"),
                  {{QStringLiteral("name"), text(workflow.name)},
                   {QStringLiteral("t1"), text(workflow.stages[0])},
                   {QStringLiteral("t2"), text(workflow.stages[1])},
                   {QStringLiteral("t3"), text(workflow.stages[2])},
                   {QStringLiteral("t4"), text(workflow.stages[3])},
                   {QStringLiteral("t5"), text(workflow.stages[4])}});
    }
}

// Writes one trail row per step under the request's id. Row 0 is the submission, row n the
// decision taken at stage n.
void insertRoad(Connection &connection, const Request &request, const QVariant &key)
{
    // A request at stage 4 has four steps, the submission and three decisions. One at stage 1 has
    // the submission alone, and one at stage 6 uses the whole road.
    for (int stage = 0; stage < request.stage; ++stage) {
        const Step &step = request.road[stage];
        const QString content = stage == 0 ? QStringLiteral("申请") : text(request.decisions[stage - 1]);
        // The action is derived from the decision's own text, so the trail cannot disagree with
        // the zt column that holds the same text.
        const TrailAction action = stage == 0 ? TrailAction::Submission : decisionAction(content);
        // The time is an SQL expression that depends on the engine and is put in for %1. It takes
        // the bound :minutes, which is why that value is in the list below but not in the
        // statement's text.
        execBound(connection,
                  QStringLiteral(
                      "insert into 审批记录 (事物id, 工作流, Ygh, 环节, 动作, 内容, 操作人, 操作人类别, 时间) "
                      "values (:key, :workflow, :ygh, :stage, :action, :content, :actor, '0', %1)")
                      .arg(trailTimeMinutesAgo(connection.engine())),
                  {{QStringLiteral("key"), key},
                   {QStringLiteral("workflow"), text(request.workflow)},
                   {QStringLiteral("ygh"), text(request.ygh)},
                   {QStringLiteral("stage"), stage},
                   {QStringLiteral("action"), trailActionText(action)},
                   {QStringLiteral("content"), content},
                   {QStringLiteral("actor"), text(step.actor)},
                   {QStringLiteral("minutes"), step.hoursAgo * 60}});
    }
}

// The requests, with their road in the decision trail when the database has one.
void insertRequests(Connection &connection)
{
    // Asked once before the loop; without the table the requests are inserted all the same.
    const bool withTrail = hasTrailTable(connection);
    for (const Request &request : requests) {
        execBound(connection,
                  QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节, zt1, zt2, zt3, zt4, zt5) "
                                 "values (:workflow, :ygh, :state, :stage, :zt1, :zt2, :zt3, :zt4, :zt5)"),
                  {{QStringLiteral("workflow"), text(request.workflow)},
                   {QStringLiteral("ygh"), text(request.ygh)},
                   {QStringLiteral("state"), QStringLiteral("申请")},
                   {QStringLiteral("stage"), request.stage},
                   {QStringLiteral("zt1"), textOrNull(request.decisions[0])},
                   {QStringLiteral("zt2"), textOrNull(request.decisions[1])},
                   {QStringLiteral("zt3"), textOrNull(request.decisions[2])},
                   {QStringLiteral("zt4"), textOrNull(request.decisions[3])},
                   {QStringLiteral("zt5"), textOrNull(request.decisions[4])}});
        if (withTrail) {
            // Finds the id of the request just inserted as the highest one, so this has to follow
            // its insert directly, before another request is added.
            QSqlQuery key = execBound(connection, QStringLiteral("select max(id) as id from 事物"));
            key.next();
            insertRoad(connection, request, key.value(QStringLiteral("id")));
        }
    }
}

// The three months before the current one, for every valid employee.
void insertSalaryResults(Connection &connection)
{
    const QDate today = QDate::currentDate();
    // Oldest month first. A run in March writes December of the year before, January and February.
    for (int monthsBack = 3; monthsBack >= 1; --monthsBack) {
        // addMonths() falls back to the last day of a shorter month, so the 31st cannot slip into
        // a neighbouring month. Only year and month are used.
        const QDate month = today.addMonths(-monthsBack);
        int index = 0;
        for (const Employee &employee : employees) {
            // Counted before the skip, so an employee switched off does not shift the figures of
            // those behind.
            ++index;
            if (employee.yxbz != 1)
                continue;
            const double housing = 1000;
            // Whole-number arithmetic that varies the amount by person and month and keeps it
            // below 600: the first employee in March gets (150 + 300) % 600 = 450, the fifth in
            // December (750 + 1200) % 600 = 150.
            const double overtime = (index * 150 + month.month() * 100) % 600;
            const double deductions = index % 3 == 0 ? 0 : 200;
            // For the first employee in March: 15000 + 3000 + 1000 + 450 - 200 = 19250. The tax on
            // that is 1440, which leaves 17810 as the last value of the row.
            const double gross = employee.baseWage + employee.postAllowance + housing + overtime - deductions;
            const double tax = incomeTax(gross);
            execBound(connection,
                      QStringLiteral(
                          "insert into Ygxjjgb (yf, ygh, Xszmid, jbgz, gwbt, zfbt, glbt, kcgz, sm, tax, sjsm) "
                          "values (:yf, :ygh, :item, :jbgz, :gwbt, :zfbt, :glbt, :kcgz, :sm, :tax, :sjsm)"),
                      {{QStringLiteral("yf"), month.toString(QStringLiteral("yyyy-MM"))},
                       {QStringLiteral("ygh"), text(employee.ygh)},
                       {QStringLiteral("item"), QStringLiteral("工资、薪金所得")},
                       {QStringLiteral("jbgz"), employee.baseWage},
                       {QStringLiteral("gwbt"), employee.postAllowance},
                       {QStringLiteral("zfbt"), housing},
                       {QStringLiteral("glbt"), overtime},
                       {QStringLiteral("kcgz"), deductions},
                       {QStringLiteral("sm"), gross},
                       {QStringLiteral("tax"), tax},
                       {QStringLiteral("sjsm"), cents(gross - tax)}});
        }
    }
}

} // namespace

QString insertDemoData(Connection &connection)
{
    insertLists(connection);
    // Kept from here for the login line at the end, as the database receives only its hash.
    const QString password = insertEmployees(connection);
    insertWorkflows(connection);
    insertRequests(connection);
    insertSalaryResults(connection);
    return QStringLiteral("员工登录：工号 %1，密码 %2").arg(text(shownEmployee), password);
}
