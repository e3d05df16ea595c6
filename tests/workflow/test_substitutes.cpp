// Substitutes on a real database: what 代理设置 stores and refuses, ending
// one early, the stage test of 工作流处理 for a substitute inside and outside
// his dates (with its notices and the trail's two names), the substitute's
// 待我处理 and the status bar's count, and the stage's mail to him.

#include <memory>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "app/main_window.h"
#include "core/config_fixtures.h"
#include "core/connection.h"
#include "core/data_module.h"
#include "core/dataset.h"
#include "core/login_context.h"
#include "core/mail_outbox.h"
#include "core/mail_settings.h"
#include "core/substitutes.h"
#include "core/trail_queries.h"
#include "core/workflow_rules.h"
#include "support/screen_driver.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "workflow/pending_requests.h"
#include "workflow/request_processing.h"
#include "workflow/substitutes_settings.h"

namespace {

using Kind = RecordingToolkit::Kind;

// E02 李四 (经理) is away; E03 王五 (职员) stands in for him. 请假 waits
// for 经理 at stage 1; 报销 for 职员, E03's own position.
struct Office {
    // The settings are written before the caches are forgotten, so rules and mail settings are
    // read from this case's file. Today is taken from the database server, since substitution
    // dates are counted from the server's day and the local clock could differ around midnight.
    explicit Office(TestEngine engine, const QByteArray &settings = {}) : db(engine), module(db)
    {
        config.write(settings);
        forgetWorkflowRules();
        forgetMailSettings();
        employee(QStringLiteral("E01"), QStringLiteral("张三"), QStringLiteral("职员"));
        employee(QStringLiteral("E02"), QStringLiteral("李四"), QStringLiteral("经理"));
        employee(QStringLiteral("E03"), QStringLiteral("王五"), QStringLiteral("职员"));
        employee(QStringLiteral("E04"), QStringLiteral("赵六"), QStringLiteral("经理"));
        // A second valid 经理 beside E02, which lets the mail test show that all holders of a stage
        // are told.
        employee(QStringLiteral("E05"), QStringLiteral("钱七"), QStringLiteral("职员"), 0);
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2) values ('请假', '经理', '总监')"));
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1) values ('报销', '职员')"));
        today = serverToday(db.connection());
    }
    // The login and both caches are process-wide, so they are reset here; otherwise the next case
    // would start as the last user under the last rules.
    ~Office()
    {
        forgetWorkflowRules();
        forgetMailSettings();
        resetLoginContext();
    }

    // The number also forms the mail address, so every employee has one of his own. A valid of 0
    // goes to yxbz and makes the employee unusable as a substitute, as with E05.
    void employee(const QString &number, const QString &name, const QString &position, int valid = 1)
    {
        db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd, Email, yxbz) "
                               "values (:n, :x, :z, '', :m, :v)"),
                {{"n", number}, {"x", name}, {"z", position}, {"m", number + "@example.com"}, {"v", valid}});
    }

    // Returns the id of the row just inserted by taking the highest one, which holds as long as
    // nobody else inserts at the same time. At the default stage 1 the request waits for the
    // position in t1.
    int request(const QString &workflow, const QString &employee, int stage = 1)
    {
        db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values (:w, :e, '申请', :s)"),
                {{"w", workflow}, {"e", employee}, {"s", stage}});
        return db.scalar(QStringLiteral("select max(id) from 事物")).toInt();
    }

    // A substitution as 代理设置 holds it, its days counted from today.
    void substitution(const QString &absent, const QString &substitute, int fromDay, int toDay,
                      bool endedEarly = false)
    {
        // Dates are bound as ISO text. PostgreSQL does not take text for a date column without a
        // cast, while SQLite gets the plain placeholder.
        const QString day =
            db.engine() == TestEngine::Sqlite ? QStringLiteral(":%1") : QStringLiteral("cast(:%1 as date)");
        // The row is inserted directly and not through setSubstitution(), so tests can store
        // ranges it would refuse, such as one already past. The inner arg calls build the
        // placeholders first: f becomes :f, or cast(:f as date) on PostgreSQL.
        db.exec(QStringLiteral("insert into 代理设置 (Ygh, 代理人, 开始日期, 结束日期, 设置人, 提前结束时间) "
                               "values (:a, :s, %1, %2, 'admin', %3)")
                    .arg(day.arg("f"), day.arg("t"),
                         endedEarly ? QStringLiteral("current_timestamp") : QStringLiteral("null")),
                {{"a", absent},
                 {"s", substitute},
                 {"f", today.addDays(fromDay).toString(Qt::ISODate)},
                 {"t", today.addDays(toDay).toString(Qt::ISODate)}});
    }

    // Sets the globals that screens and queries read, so call it before constructing a dialog.
    // Kind 0 is an ordinary employee, against 1 for an administrator in the tests below.
    static void logInAs(const QString &number, const QString &position)
    {
        LoginKind = QStringLiteral("0");
        LoginName = number;
        LoginEmployeeNumber = number;
        LoginPosition = position;
    }

    // Declared first and therefore destroyed last, after the module and the database.
    ConfigFile config;
    TestDatabase db;
    TestDataModule module;
    QDate today;
};

std::unique_ptr<Office> makeOffice(const QByteArray &settings = {})
{
    QFETCH_GLOBAL(TestEngine, engine);
    return std::make_unique<Office>(engine, settings);
}

// Whole file content for makeOffice(), with the section header included.
const QByteArray selfApprovalOff("[workflow]\nself_approval=0\n");

// Clicks the request in 工作流处理; whether 确认操作 is offered.
bool offersDecision(RequestProcessingDialog &screen, int request)
{
    // The dialog has to be shown first, because isVisible() is false for a button inside a hidden
    // window.
    screen.show();
    const int key = screen.requests.fieldIndex(QStringLiteral("id"));
    for (int row = 0; row < screen.requests.recordCount(); ++row) {
        // The row is found by id, so the answer does not depend on the list's order. The click
        // triggers the stage test, which may leave a notice in the toolkit for the caller to
        // check.
        if (screen.requests.valueAt(row, key).toInt() == request)
            clickCell(control<DataGrid>(screen, QStringLiteral("requestGrid")), row, 1);
    }
    return control<QPushButton>(screen, QStringLiteral("confirmButton"))->isVisible();
}

QStringList itemsOf(const QComboBox &box)
{
    QStringList items;
    for (int index = 0; index < box.count(); ++index)
        items.append(box.itemText(index));
    return items;
}

// Collects the text of all recorded boxes whatever their kind, so an unexpected question also
// shows up in a comparison.
QStringList noticesOf(const RecordingToolkit &toolkit)
{
    QStringList texts;
    for (const RecordingToolkit::Box &box : toolkit.boxes)
        texts.append(box.text);
    return texts;
}

} // namespace

class TestSubstitutes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }

    // Days are offsets from the server's today. The refusal column holds a fragment of the
    // expected message, and an empty one means the substitution must be stored.
    void settingAndItsRefusals_data()
    {
        QTest::addColumn<QString>("actorKind");
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("absent");
        QTest::addColumn<QString>("substitute");
        QTest::addColumn<int>("fromDay");
        QTest::addColumn<int>("toDay");
        QTest::addColumn<QString>("refusal");
        // Days 0 to 3 end just before the existing absence from day 4, so this row also checks the
        // near edge of the overlap rule.
        QTest::newRow("an employee for himself") << "0"
                                                 << "E02"
                                                 << "E02"
                                                 << "E03" << 0 << 3 << "";
        // The number is given with blanks and in lower case but must be stored as E02. The range
        // is a single day, tomorrow, which is valid and has not started.
        QTest::newRow("an administrator for anyone") << "1"
                                                     << "admin"
                                                     << " e02 "
                                                     << "E03" << 1 << 1 << "";
        QTest::newRow("an employee for another") << "0"
                                                 << "E01"
                                                 << "E02"
                                                 << "E03" << 0 << 3 << "只能为自己";
        QTest::newRow("unknown absent employee") << "1"
                                                 << "admin"
                                                 << "E99"
                                                 << "E03" << 0 << 3 << "不存在";
        // E05 exists but is marked invalid, and E98 in the next row does not exist; both get the
        // same refusal.
        QTest::newRow("invalid substitute") << "1"
                                            << "admin"
                                            << "E02"
                                            << "E05" << 0 << 3 << "不是有效的员工";
        QTest::newRow("unknown substitute") << "1"
                                            << "admin"
                                            << "E02"
                                            << "E98" << 0 << 3 << "不是有效的员工";
        // The absent employee and the substitute are compared regardless of case, so e02 counts as
        // E02 himself.
        QTest::newRow("himself") << "0"
                                 << "E02"
                                 << "E02"
                                 << "e02" << 0 << 3 << "不能指定本人";
        QTest::newRow("dates reversed") << "0"
                                        << "E02"
                                        << "E02"
                                        << "E03" << 3 << 0 << "不能早于开始日期";
        QTest::newRow("already past") << "0"
                                      << "E02"
                                      << "E02"
                                      << "E03" << -3 << -1 << "已经过去";
        // Days 5 to 6 lie inside the stored range of 4 to 10, so the overlap is refused although
        // the dates are valid in themselves.
        QTest::newRow("overlapping another") << "0"
                                             << "E02"
                                             << "E02"
                                             << "E04" << 5 << 6 << "日期不能重叠";
    }
    void settingAndItsRefusals()
    {
        QFETCH(QString, actorKind);
        QFETCH(QString, actor);
        QFETCH(QString, absent);
        QFETCH(QString, substitute);
        QFETCH(int, fromDay);
        QFETCH(int, toDay);
        QFETCH(QString, refusal);
        auto office = makeOffice();
        // E02 is already away from day 4 to day 10; a range ending before
        // it does not overlap.
        office->substitution(QStringLiteral("E02"), QStringLiteral("E04"), 4, 10);
        const int before = office->db.scalar(QStringLiteral("select count(*) from 代理设置")).toInt();
        // An empty result means success; otherwise it holds the message for the user. The counts
        // before and after show whether a row was written.
        const std::optional<QString> refused =
            setSubstitution(office->db.connection(),
                            {absent, substitute, office->today.addDays(fromDay), office->today.addDays(toDay)},
                            {actor, actorKind});
        const int after = office->db.scalar(QStringLiteral("select count(*) from 代理设置")).toInt();
        if (refusal.isEmpty()) {
            QVERIFY2(!refused, qPrintable(refused.value_or(QString())));
            QCOMPARE(after, before + 1);
            // Checks the cleaned numbers in the newest row, together with the person who set it,
            // who may be an administrator and not the absent employee.
            QCOMPARE(office->db.rows(QStringLiteral("select Ygh, 代理人, 设置人 from 代理设置 where id = "
                                                    "(select max(id) from 代理设置)")),
                     QStringList{"E02|E03|" + actor});
            // The new substitution is expected at the head of the list, ahead of the seeded one.
            const QList<Substitution> listed = substitutionsFor(office->db.connection(), {actor, actorKind});
            QVERIFY(!listed.first().setAt.isEmpty());
            // The state follows from the first day: an offset of 0 is already running, while 1 has
            // not started.
            QCOMPARE(listed.first().state, fromDay > 0 ? QStringLiteral("未开始") : QStringLiteral("进行中"));
        } else {
            QVERIFY(refused);
            QVERIFY2(refused->contains(refusal), qPrintable(*refused));
            // A refusal must leave the table as it was, with just the seeded row.
            QCOMPARE(after, before);
        }
    }

    // Ending early: the absent employee or an administrator, once; it then
    // lets the substitute decide nothing.
    void endingEarly()
    {
        auto office = makeOffice();
        // Days -1 to 3 include today, so the substitution is running and its dates alone would
        // keep it so after the early end.
        office->substitution(QStringLiteral("E02"), QStringLiteral("E03"), -1, 3);
        Connection &connection = office->db.connection();
        const QVariant key = office->db.scalar(QStringLiteral("select id from 代理设置"));
        QCOMPARE(runningStandIns(connection, QStringLiteral("E03")).size(), 1);
        // The substitute may not end it himself. This attempt comes first, while the row is still
        // running, so the refusal can only be about who asks.
        const std::optional<QString> byOther = endSubstitutionEarly(connection, key, {"E03", "0"});
        QVERIFY(byOther && byOther->contains(QStringLiteral("被代理的员工本人或管理员")));
        QCOMPARE(endSubstitutionEarly(connection, key, {"E02", "0"}), std::nullopt);
        // An administrator would be entitled to end it, so the refusal here comes from the
        // substitution having ended already.
        const std::optional<QString> again = endSubstitutionEarly(connection, key, {"admin", "1"});
        QVERIFY(again && again->contains(QStringLiteral("已经结束")));
        // The ended substitution stays in the substitute's list, naming E02 as the one who ended
        // it and not the administrator whose attempt failed.
        const QList<Substitution> listed = substitutionsFor(connection, {"E03", "0"});
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed.first().state, QStringLiteral("已提前结束"));
        QCOMPARE(listed.first().endedBy, QStringLiteral("E02"));
        QVERIFY(!listed.first().endedAt.isEmpty());
        // An early end outweighs the dates, which still cover today.
        QVERIFY(runningStandIns(connection, QStringLiteral("E03")).isEmpty());
    }

    // The screen as an employee uses it: his own number fixed, a substitute
    // set, the list showing it, and ending it early from the list.
    void screenSetsAndEndsOwnSubstitution()
    {
        auto office = makeOffice();
        // The login must be in place before the dialog is built, because the dialog fills in the
        // user's own number.
        Office::logInAs(QStringLiteral("E02"), QStringLiteral("经理"));
        SubstitutesSettingsDialog screen;
        QCOMPARE(screen.objectName(), QStringLiteral("dlsz"));
        screen.show();
        auto *absent = control<QLineEdit>(screen, QStringLiteral("absentEdit"));
        QCOMPARE(absent->text(), QStringLiteral("E02"));
        QVERIFY(absent->isReadOnly());
        control<QLineEdit>(screen, QStringLiteral("substituteEdit"))->setText(QStringLiteral("E03"));
        // No dates are entered here, so the dialog's own defaults are saved; the state 进行中 checked
        // below shows that they include today.
        control<QPushButton>(screen, QStringLiteral("setButton"))->click();
        QCOMPARE(noticesOf(office->module.toolkit), QStringList{"代理设置已保存。"});
        auto *table = control<QTableWidget>(screen, QStringLiteral("substitutionsTable"));
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 1)->text(), QStringLiteral("E03 王五"));
        QCOMPARE(table->item(0, 4)->text(), QStringLiteral("进行中"));
        auto *end = control<QPushButton>(screen, QStringLiteral("endButton"));
        // Ending needs a selected row, so the button stays disabled until one is chosen, even
        // though the list has a single entry.
        QVERIFY(!end->isEnabled());
        table->selectRow(0);
        QVERIFY(end->isEnabled());
        end->click();
        QCOMPARE(table->item(0, 4)->text(), QStringLiteral("已提前结束"));
        // The database must name the logged-in user as the one who ended it, since the table on
        // the screen shows only the state.
        QCOMPARE(office->db.scalar(QStringLiteral("select 提前结束人 from 代理设置")).toString(),
                 QStringLiteral("E02"));
    }

    // The stage test of 工作流处理 for E03 at 请假's stage 1 (经理's), with
    // the notice that says why a substitution decides nothing.
    void stageTestOfASubstitute_data()
    {
        QTest::addColumn<int>("fromDay");
        QTest::addColumn<int>("toDay");
        QTest::addColumn<bool>("endedEarly");
        QTest::addColumn<QString>("requester");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("decides");
        QTest::addColumn<QString>("notice");
        const QByteArray none;
        QTest::newRow("inside the dates") << -1 << 1 << false << "E01" << none << "" << true << "";
        // The last day still counts: with an end offset of 0 the substitute decides today, while
        // -1 two rows below is too late.
        QTest::newRow("on its last day") << -3 << 0 << false << "E01" << none << "" << true << "";
        QTest::newRow("before its first day") << 1 << 3 << false << "E01" << none << "" << false << "今天不在其中";
        QTest::newRow("after its last day") << -5 << -1 << false << "E01" << none << "" << false << "今天不在其中";
        // An early end gives no notice, unlike dates that merely miss today.
        QTest::newRow("ended early") << -1 << 1 << true << "E01" << none << "" << false << "";
        // The substitute's right depends on the absent employee still being valid, so marking E02
        // invalid stops E03 although the dates fit.
        QTest::newRow("absent made invalid")
            << -1 << 1 << false << "E01" << none << "update ygzlb set yxbz = 0 where Ygh = 'E02'" << false
            << "已不是有效员工";
        // Someone who is himself away cannot decide for another, so substitutions do not form a
        // chain.
        QTest::newRow("substitute away himself")
            << -1 << 1 << false << "E01" << none << "away" << false << "您本人正由他人代理";
        QTest::newRow("the absent's own request") << -1 << 1 << false << "E02" << none << "" << true << "";
        // With self-approval off, the substitute is also barred from requests of the person he
        // stands in for; otherwise E02 could have his own request approved through E03.
        QTest::newRow("the absent's own request, self approval off")
            << -1 << 1 << false << "E02" << selfApprovalOff << "" << false << "被代理人";
        QTest::newRow("his own request, self approval off")
            << -1 << 1 << false << "E03" << selfApprovalOff << "" << false << "不能审批自己的申请。";
    }
    void stageTestOfASubstitute()
    {
        QFETCH(int, fromDay);
        QFETCH(int, toDay);
        QFETCH(bool, endedEarly);
        QFETCH(QString, requester);
        QFETCH(QByteArray, settings);
        QFETCH(QString, change);
        QFETCH(bool, decides);
        QFETCH(QString, notice);
        auto office = makeOffice(settings);
        office->substitution(QStringLiteral("E02"), QStringLiteral("E03"), fromDay, toDay, endedEarly);
        // The state of the employees and substitutions has to be complete before the dialog is
        // opened and the row clicked.
        if (change == u"away")
            office->substitution(QStringLiteral("E03"), QStringLiteral("E01"), -1, 1);
        else if (!change.isEmpty())
            office->db.exec(change);
        const int leave = office->request(QStringLiteral("请假"), requester);
        Office::logInAs(QStringLiteral("E03"), QStringLiteral("职员"));
        RequestProcessingDialog screen;
        QCOMPARE(offersDecision(screen, leave), decides);
        // Filtering by an empty fragment keeps every text, so a row without an expected notice
        // demands that no box was shown at all.
        QCOMPARE(noticesOf(office->module.toolkit).filter(notice).size(), notice.isEmpty() ? 0 : 1);
        // Where a notice is expected it must also be the only box, so that the user is not given
        // two reasons for one refusal.
        if (!notice.isEmpty())
            QCOMPARE(office->module.toolkit.boxes.size(), 1);
        if (!decides)
            return;
        // Drops what the click recorded, so the comparison after saving sees only the notice of
        // the save.
        office->module.toolkit.boxes.clear();
        control<QPushButton>(screen, QStringLiteral("confirmButton"))->click();
        // He decides in the name of the stage's position, not his own.
        auto *decisions = control<QComboBox>(screen, QStringLiteral("decisionBox"));
        QCOMPARE(itemsOf(*decisions), (QStringList{"经理确认", "经理驳回"}));
        decisions->setCurrentIndex(0);
        control<QPushButton>(screen, QStringLiteral("saveButton"))->click();
        QCOMPARE(noticesOf(office->module.toolkit), QStringList{"确认成功,进入下一环节!"});
        // Stage 1 gives way to 2, and the decision lands in zt1, the column of the stage that was
        // decided.
        QCOMPARE(office->db.rows(QStringLiteral("select 环节, zt1 from 事物 where id = :id"), {{"id", leave}}),
                 QStringList{"2|经理确认"});
        // The trail names both people: E03 acted, and E02 is the one he acted for.
        QCOMPARE(office->db.rows(QStringLiteral("select 动作, 操作人, 被代理人 from 审批记录 where 事物id = :id"),
                                 {{"id", leave}}),
                 QStringList{"确认|E03|E02"});
    }

    // A decision at the user's own position names nobody he decided for,
    // whether or not he stands in for someone else.
    void ownPositionDecisionNamesNobodyElse()
    {
        auto office = makeOffice();
        office->substitution(QStringLiteral("E02"), QStringLiteral("E03"), -1, 1);
        const int expense = office->request(QStringLiteral("报销"), QStringLiteral("E01"));
        Office::logInAs(QStringLiteral("E03"), QStringLiteral("职员"));
        RequestProcessingDialog screen;
        QVERIFY(offersDecision(screen, expense));
        control<QPushButton>(screen, QStringLiteral("confirmButton"))->click();
        QCOMPARE(itemsOf(*control<QComboBox>(screen, QStringLiteral("decisionBox"))),
                 (QStringList{"职员确认", "职员驳回"}));
        // The text is typed into the box instead of picked, which the previous test did by index;
        // both ways must lead to a saved decision.
        control<QComboBox>(screen, QStringLiteral("decisionBox"))->setEditText(QStringLiteral("职员确认"));
        control<QPushButton>(screen, QStringLiteral("saveButton"))->click();
        // Coalesce turns the missing name into a dash, so the result shows plainly that no absent
        // employee was recorded.
        QCOMPARE(office->db.rows(QStringLiteral("select 操作人, coalesce(被代理人, '-') from 审批记录")),
                 QStringList{"E03|-"});
    }

    // E03's 待我处理: his own position's requests unmarked, those of 经理
    // marked 代 李四 while the substitution runs, own and the absent's own
    // requests left out under self_approval=0; the status bar counts the same.
    void pendingListOfASubstitute_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("running") << QByteArray() << true
                                 << QStringList{"报销|E01|", "请假|E01|代 李四", "请假|E02|代 李四",
                                                "请假|E03|代 李四"};
        // Of the four rows above, the requests of E02 and E03 themselves drop out, which leaves
        // two.
        QTest::newRow("running, self approval off")
            << selfApprovalOff << true << QStringList{"报销|E01|", "请假|E01|代 李四"};
        QTest::newRow("not running") << QByteArray() << false << QStringList{"报销|E01"};
    }
    void pendingListOfASubstitute()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, running);
        QFETCH(QStringList, rows);
        auto office = makeOffice(settings);
        // The range is days 0 to 2, or 1 to 2 for a substitution that starts tomorrow and must not
        // count yet.
        office->substitution(QStringLiteral("E02"), QStringLiteral("E03"), running ? 0 : 1, 2);
        office->request(QStringLiteral("报销"), QStringLiteral("E01"));
        office->request(QStringLiteral("请假"), QStringLiteral("E01"));
        office->request(QStringLiteral("请假"), QStringLiteral("E02"));
        office->request(QStringLiteral("请假"), QStringLiteral("E03"));
        // At stage 2 this request belongs to a position that E03 neither has nor stands in for, so
        // it must be missing in all cases.
        office->request(QStringLiteral("请假"), QStringLiteral("E01"), 2); // 总监's
        Office::logInAs(QStringLiteral("E03"), QStringLiteral("职员"));
        PendingRequestsDialog screen;
        screen.show();
        DataSet &pending = *screen.pendingRequests();
        // The list is read in the background. QTRY_VERIFY keeps the event loop running until the
        // reading is over; counting rows earlier could see an incomplete list.
        QTRY_VERIFY(!pending.isReading());
        QStringList listed;
        for (int row = 0; row < pending.recordCount(); ++row) {
            QStringList cells{pending.textAt(row, pending.fieldIndex(QStringLiteral("工作流"))),
                              pending.textAt(row, pending.fieldIndex(QStringLiteral("Ygh")))};
            // The field is read only while a substitution runs, because otherwise the list has no
            // such column.
            if (running)
                cells.append(pending.textAt(row, pending.fieldIndex(QStringLiteral("代理"))));
            listed.append(cells.join(u'|'));
        }
        QCOMPARE(listed, rows);
        const QList<GridColumn> columns = control<DataGrid>(screen, QStringLiteral("pendingGrid"))->columns();
        // The grid must follow the query: the mark is the last column exactly when a substitution
        // is running.
        QCOMPARE(columns.last().field == u"代理", running);
        // The count comes from a separate query, so this guards against the list and the status
        // bar drifting apart when one of their conditions is changed.
        QCOMPARE(pendingCount(office->db.connection(), pendingForLogin()), rows.size());
        MainWindow main(nullptr);
        // Refreshes the label directly, without showing the window. The figure must equal the
        // number of listed rows, for instance 4 while the substitution runs.
        main.showPendingCount();
        QCOMPARE(control<QLabel>(main, QStringLiteral("pendingCountLabel"))->text(),
                 QStringLiteral("待我处理：%1 条").arg(rows.size()));
    }

    // The stage's notice goes to its holder and to his substitute of today.
    void stageNoticeReachesTheSubstitute()
    {
        auto office = makeOffice("[mail]\nserver=sink\nsecurity=none\nfrom=quorix@example.com\n");
        // A substitution for today alone, with the same first and last day, is enough to bring E03
        // into the notices.
        office->substitution(QStringLiteral("E02"), QStringLiteral("E03"), 0, 0);
        // E04 also holds the stage, but his substitute starts tomorrow, so E01 must be absent from
        // the result.
        office->substitution(QStringLiteral("E04"), QStringLiteral("E01"), 1, 2); // not yet
        const int leave = office->request(QStringLiteral("请假"), QStringLiteral("E05"));
        Connection &connection = office->db.connection();
        // The notices are written as rows of the queue table inside the transaction, so the test
        // can read the recipients from there without any mail being sent.
        connection.transaction([&] { queueNoticesFor(connection, leave); });
        // Sorted by recipient, so the comparison does not depend on the order of queueing. E02 and
        // E04 hold the position, E03 comes through E02, and the requester E05 gets nothing.
        QCOMPARE(office->db.rows(QStringLiteral("select 收件人工号 from 邮件队列 order by 收件人工号")),
                 (QStringList{"E02", "E03", "E04"}));
    }
};

QTEST_MAIN(TestSubstitutes)
#include "test_substitutes.moc"
