// 待我处理 and 审批记录 on a real database: whose requests wait, what 处理
// hands on, the trail with its filters and a request's road, whom a
// substitute acted for, the overdue requests only, the export, and
// an older database without the trail; decisions in 工作流处理 with their
// trail row under the rules of [workflow]; the trail's chain checked on the
// screen; 待我处理 opening 工作流处理 from the main menu, and the status
// bar's count following the decision.

#include <memory>
#include <optional>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include "app/main_window.h"
#include "core/config_fixtures.h"
#include "core/dataset.h"
#include "core/login_context.h"
#include "core/stage_limits.h"
#include "core/trail_chain.h"
#include "core/workflow_rules.h"
#include "support/screen_driver.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "widgets/screen_openers.h"
#include "workflow/approval_trail.h"
#include "workflow/pending_requests.h"
#include "workflow/request_processing.h"

// The tests open the approval screens against a seeded database and compare what their data sets,
// grids, labels and stored rows hold. A test first builds an Office, then sets rules and login
// where it needs them, and then constructs a screen, because these are meant to be in place before
// the screen reads. Clicks go through the real widgets, while message boxes, text questions and
// opened files are recorded by the module's toolkit and checked afterwards. The login is global
// and outlives a test, so a test that depends on the user sets it itself.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

using Kind = RecordingToolkit::Kind;

// Two workflows, requests at several stages, and the road of two of them.
struct Office {
    // The seeding order is part of the fixture. The three events become trail rows 1, 2 and 3, and
    // the chain test later expects the confirmation under id 3. The expense request gets no trail
    // row at all.
    explicit Office(TestEngine engine) : db(engine), module(db)
    {
        db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd) values ('E01', '张三', '职员', '')"));
        db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd) values ('E02', '李四', '经理', '')"));
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2) values ('请假', '经理', '')"));
        // The trailing blank in the position is deliberate. It makes this workflow wait for a
        // different position than the other one, so a comparison that trims or pads would show the
        // wrong requests.
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1) values ('报销', '经理 ')"));
        leave = request(QStringLiteral("请假"), 1);    // waits for 经理
        approved = request(QStringLiteral("请假"), 2); // waits for an empty position
        expense = request(QStringLiteral("报销"), 1);  // waits for "经理 "
        event(leave, 0, QStringLiteral("提交"), QStringLiteral("E01"), QStringLiteral("2026-12-01 09:00:00"));
        event(approved, 0, QStringLiteral("提交"), QStringLiteral("E01"), QStringLiteral("2026-12-02 09:00:00"));
        event(approved, 1, QStringLiteral("确认"), QStringLiteral("E02"), QStringLiteral("2026-12-03 11:00:00"));
    }

    // Adds a request of E01 at the given stage and returns its id. It writes no trail row, so a
    // test that needs a submission time has to call event() as well.
    int request(const QString &workflow, int stage)
    {
        db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values (:w, 'E01', '申请', :s)"),
                {{"w", workflow}, {"s", stage}});
        // The largest id is the new row as long as ids grow and nothing else inserts between the
        // two statements.
        return db.scalar(QStringLiteral("select max(id) from 事物")).toInt();
    }

    // Inserts a trail row directly, without going through a decision on a screen. Workflow and
    // applicant are fixed to 请假 and E01, so it fits the leave requests and not the expense one.
    void event(int request, int stage, const QString &action, const QString &actor, const QString &localTime)
    {
        // SQLite gets the local time converted to UTC, the other engine gets the text cast as it
        // stands. The trail test expects the same local times back on both. The expression is SQL
        // text and goes in through arg(), while the time itself stays a bound value.
        const QString time = db.engine() == TestEngine::Sqlite ? QStringLiteral("datetime(:t, 'utc')")
                                                               : QStringLiteral("cast(:t as timestamp)");
        db.exec(QStringLiteral(
                    "insert into 审批记录 (事物id, 工作流, Ygh, 环节, 动作, 内容, 操作人, 操作人类别, 时间) "
                    "values (:r, '请假', 'E01', :s, :a, '申请', :o, '0', %1)")
                    .arg(time),
                {{"r", request}, {"s", stage}, {"a", action}, {"o", actor}, {"t", localTime}});
    }

    // The database has to be declared before the module: members are built in this order and the
    // module is constructed from db. They are destroyed in reverse, so the module goes first.
    TestDatabase db;
    TestDataModule module;
    // These ids stay 0 until the constructor body has inserted the requests. Tests use them
    // instead of literal keys.
    int leave = 0;
    int approved = 0;
    int expense = 0;
};

// Works only inside a running test function, because the engine comes from the global data row
// that initTestCase_data() adds. Each caller gets its own Office and may drop tables or columns in
// it.
std::unique_ptr<Office> makeOffice()
{
    QFETCH_GLOBAL(TestEngine, engine);
    return std::make_unique<Office>(engine);
}

// One field of every row of a data set.
QStringList fieldOfRows(DataSet &rows, const QString &field)
{
    // Values keep the order of the rows, so comparing the list also checks the sorting. The field
    // is found by name, which leaves the tests independent of the column order in the statement.
    QStringList values;
    for (int row = 0; row < rows.recordCount(); ++row)
        values.append(rows.textAt(row, rows.fieldIndex(field)));
    return values;
}

// The column titles of a grid, as its header, its export and its print show them.
QStringList titlesOf(const DataGrid &grid)
{
    QStringList titles;
    for (const GridColumn &column : grid.columns())
        titles.append(column.caption());
    return titles;
}

// The cells of one column of a grid, as the grid shows them.
QStringList cellsOf(const DataGrid &grid, const QString &title)
{
    // The position of the title among the grid's columns is used as the model's column, so both
    // have to be in the same order.
    const int column = int(titlesOf(grid).indexOf(title));
    QStringList cells;
    for (int row = 0; row < grid.model()->rowCount(); ++row)
        cells.append(grid.model()->index(row, column).data().toString());
    return cells;
}

// SysConfig.ini with the rules of the case, read afresh.
struct Rules {
    // The file is written first and the remembered rules are dropped after it, so the next
    // question about a rule reads the new text. An empty section leaves the heading without keys,
    // which is how the cases with rules off are set up.
    explicit Rules(const QByteArray &workflowSection)
    {
        config.write("[workflow]\n" + workflowSection);
        forgetWorkflowRules();
    }
    // Drops the rules again so that they do not reach the next test. This body runs before the
    // member config is destroyed, so nothing should ask for a rule in between.
    ~Rules() { forgetWorkflowRules(); }
    ConfigFile config;
};

// The processing screen with the request clicked, 确认操作 pressed and the
// decision chosen; whether 确认操作 was offered.
bool prepareDecision(RequestProcessingDialog &screen, int request, const QString &decision)
{
    screen.show();
    const int key = screen.requests.fieldIndex(QStringLiteral("id"));
    // Finds the request by its id and clicks the grid row with the same number, which relies on
    // grid and data set sharing their order. If the request is not listed, nothing is clicked.
    for (int row = 0; row < screen.requests.recordCount(); ++row) {
        if (screen.requests.valueAt(row, key).toInt() == request)
            clickCell(control<DataGrid>(screen, QStringLiteral("requestGrid")), row, 1);
    }
    // The button is looked at after the click because whether it is offered depends on the chosen
    // request. When it is hidden the function stops here, with no decision begun.
    auto *confirm = control<QPushButton>(screen, QStringLiteral("confirmButton"));
    if (!confirm->isVisible())
        return false;
    confirm->click();
    // The text is typed in rather than picked, so a test can use a decision without knowing its
    // place in the list. Saving is left to the caller.
    control<QComboBox>(screen, QStringLiteral("decisionBox"))->setEditText(decision);
    return true;
}

// A null position logs in the administrator, who has no employee number. Any other value logs in
// E02 with that position, even if the employee's own row says something else, as with "经理 " and
// its blank. The test is isNull(), so an empty but non-null string would still count as an
// employee.
void logInAs(const QString &position)
{
    LoginKind = position.isNull() ? QStringLiteral("1") : QStringLiteral("0");
    LoginName = position.isNull() ? QStringLiteral("admin") : QStringLiteral("E02");
    LoginEmployeeNumber = position.isNull() ? QString() : QStringLiteral("E02");
    LoginPosition = position;
}

} // namespace

// A slot with a partner ending in _data runs once for each of its rows, and the whole set is
// repeated for each engine row.
class TestTrailScreens : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Rows added here are global data, so every test below is repeated for each engine without
    // naming it.
    void initTestCase_data() { addEngineRows(); }

    // The expected lists name workflows, not requests. 请假 stands for the leave request at stage 1
    // in the employee's row, but for the approved one at stage 2 in the administrator's.
    void pendingListShowsWhatTheStageTestLetsTheUserDecide_data()
    {
        QTest::addColumn<QString>("position");
        QTest::addColumn<QStringList>("workflows");
        QTest::newRow("an employee's position") << QStringLiteral("经理") << QStringList{"请假"};
        QTest::newRow("a trailing blank matches only itself") << QStringLiteral("经理 ") << QStringList{"报销"};
        QTest::newRow("an administrator: the stage without a position") << QString() << QStringList{"请假"};
        QTest::newRow("a position without requests") << QStringLiteral("组长") << QStringList{};
    }
    void pendingListShowsWhatTheStageTestLetsTheUserDecide()
    {
        QFETCH(QString, position);
        QFETCH(QStringList, workflows);
        auto office = makeOffice();
        logInAs(position);

        PendingRequestsDialog screen;
        screen.show();
        QCOMPARE(fieldOfRows(*screen.pendingRequests(), QStringLiteral("工作流")), workflows);
        // Button and summary are derived from the same expected list, so the empty case also
        // checks the disabled button and the other sentence.
        QCOMPARE(control<QPushButton>(screen, QStringLiteral("processButton"))->isEnabled(), !workflows.isEmpty());
        QCOMPARE(control<QLabel>(screen, QStringLiteral("summaryLabel"))->text(),
                 workflows.isEmpty() ? QStringLiteral("没有等待您处理的申请。")
                                     : QStringLiteral("共 %1 条申请等待您处理。").arg(workflows.size()));
        QCOMPARE(office->module.toolkit.boxes.size(), 0);
    }

    // 经理's list holds three 请假 requests at stage 1 that have waited 5, 30
    // and 1 hours; only a limit of their workflow and stage puts the overdue
    // first, their waited time in red and marked.
    void overdueRequestsComeFirstInRed_data()
    {
        // The limits are five numbers, one per stage from stage 1 on. The names in order and
        // overdue are the hours waited, because the request ids are not known before the Office
        // exists.
        QTest::addColumn<QString>("workflow");
        QTest::addColumn<QList<int>>("limits");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("overdue");
        // This is the order in which the requests were created, not the order of their waiting
        // times.
        const QStringList asToday{"5h", "30h", "1h"};
        QTest::newRow("no limit") << QString() << QList<int>{} << asToday << QStringList{};
        QTest::newRow("a day: the one past it first") << QStringLiteral("请假") << QList<int>{24, 0, 0, 0, 0}
                                                      << QStringList{"30h", "5h", "1h"} << QStringList{"30h"};
        // Both 5h and 30h are past four hours, yet 5h stays ahead: among the overdue, the earlier
        // request comes first and not the one that has waited longer.
        QTest::newRow("four hours: both past it first, oldest first")
            << QStringLiteral("请假") << QList<int>{4, 0, 0, 0, 0} << asToday << QStringList{"5h", "30h"};
        QTest::newRow("a limit of another stage")
            << QStringLiteral("请假") << QList<int>{0, 1, 0, 0, 0} << asToday << QStringList{};
        QTest::newRow("a limit of another workflow")
            << QStringLiteral("报销") << QList<int>{1, 0, 0, 0, 0} << asToday << QStringList{};
    }
    void overdueRequestsComeFirstInRed()
    {
        QFETCH(QString, workflow);
        QFETCH(QList<int>, limits);
        QFETCH(QStringList, order);
        QFETCH(QStringList, overdue);
        auto office = makeOffice();
        // The first map leads from a request id to its short name, the second from that name to
        // the waiting time the grid should show.
        QHash<QString, QString> nameOfKey, waitedOfName;
        // Gives a request exactly one trail row, a submission the given number of hours ago. The
        // delete matters for the seeded leave request, whose fixed submission date would otherwise
        // remain beside the new one.
        const auto waiting = [&](int request, int hours, const QString &waited) {
            office->db.exec(QStringLiteral("delete from 审批记录 where 事物id = :r"), {{"r", request}});
            // The extra minute puts the wait safely past the full hour. For 5 hours this goes back
            // 18060 seconds, which is 5 hours and 1 minute and reads as 5小时.
            const QDateTime submitted = QDateTime::currentDateTime().addSecs(-hours * 3600 - 60);
            office->event(request, 0, QStringLiteral("提交"), QStringLiteral("E01"),
                          submitted.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
            nameOfKey.insert(QString::number(request), QStringLiteral("%1h").arg(hours));
            waitedOfName.insert(QStringLiteral("%1h").arg(hours), waited);
        };
        waiting(office->leave, 5, QStringLiteral("5小时"));
        // 30 hours are one full day and 6 hours, hence the expected text in days and hours.
        waiting(office->request(QStringLiteral("请假"), 1), 30, QStringLiteral("1天6小时"));
        waiting(office->request(QStringLiteral("请假"), 1), 1, QStringLiteral("1小时"));
        if (!workflow.isEmpty())
            storeStageLimits(office->db.connection(), workflow, limits);
        logInAs(QStringLiteral("经理"));

        PendingRequestsDialog screen;
        screen.show();
        auto *grid = control<DataGrid>(screen, QStringLiteral("pendingGrid"));
        // The column is searched by its heading, and -1 makes the check below fail when the
        // heading is missing.
        int waitedColumn = -1;
        for (int column = 0; column < grid->model()->columnCount(); ++column) {
            if (grid->model()->headerData(column, Qt::Horizontal).toString() == u"已等待")
                waitedColumn = column;
        }
        QVERIFY(waitedColumn >= 0);
        QStringList shown, marked;
        for (int row = 0; row < grid->model()->rowCount(); ++row) {
            // The grid does not need to show the id, so it is taken from the data set at the same
            // row number.
            const QString name = nameOfKey.value(
                screen.pendingRequests()->textAt(row, screen.pendingRequests()->fieldIndex(QStringLiteral("id"))));
            shown.append(name);
            const QModelIndex cell = grid->model()->index(row, waitedColumn);
            const QString text = cell.data().toString();
            const bool red = cell.data(Qt::ForegroundRole).value<QColor>() == QColor(Qt::red);
            // Colour and suffix have to agree in both directions: red without the mark fails, and
            // so does the mark without red.
            QCOMPARE(text.endsWith(QStringLiteral(" 已超时")), red);
            // Only the start is compared because an overdue cell goes on after the time, as in
            // "1天6小时 已超时".
            QVERIFY2(text.startsWith(waitedOfName.value(name)), qPrintable(text));
            if (red)
                marked.append(name);
        }
        QCOMPARE(shown, order);
        QCOMPARE(marked, overdue);
        // Without any limit the statement is the one of old.
        QCOMPARE(screen.pendingRequests()->fieldIndex(QStringLiteral("超时")) >= 0, !workflow.isEmpty());
    }

    void processingHandsOnTheChosenRequestAndReadsAgain_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("处理") << false;
        QTest::newRow("a double click on the request") << true;
    }
    void processingHandsOnTheChosenRequestAndReadsAgain()
    {
        QFETCH(bool, doubleClick);
        auto office = makeOffice();
        // The administrator's list holds just the approved request, so row 0 and the expected key
        // are known.
        logInAs(QString());
        PendingRequestsDialog screen;
        QVariantList handedOn;
        // The processor stands in for the processing screen: it records the key it is given and
        // moves the request to stage 6. It has to be set before the button or the double click
        // uses it.
        screen.setProcessor([&](const QVariant &key) {
            handedOn.append(key);
            // Decided meanwhile: the request leaves the list.
            office->db.exec(QStringLiteral("update 事物 set 环节 = 6 where id = :id"), {{"id", key}});
        });
        screen.show();
        QCOMPARE(screen.pendingRequests()->recordCount(), 1);
        QCOMPARE(fieldOfRows(*screen.pendingRequests(), QStringLiteral("等待")).size(), 1);

        if (doubleClick) {
            // The mouse positions below come from the grid's layout, so the window has to be on
            // the screen first.
            QVERIFY(QTest::qWaitForWindowExposed(&screen));
            auto *grid = control<DataGrid>(screen, QStringLiteral("pendingGrid"));
            // A double click as the mouse makes it: a click, then the second press.
            clickCell(grid, 0, 1);
            // visualRect() answers in viewport coordinates, which is why the mouse events go to
            // the viewport and not to the grid.
            const QRect cell = grid->visualRect(grid->model()->index(0, 1));
            QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        } else {
            control<QPushButton>(screen, QStringLiteral("processButton"))->click();
        }
        // Comparing the whole list also catches a double click that hands the request on twice.
        // The empty list after it shows that the screen read its rows again once the processor had
        // returned.
        QCOMPARE(handedOn, QVariantList{office->approved});
        QCOMPARE(screen.pendingRequests()->recordCount(), 0);
        QVERIFY(!control<QPushButton>(screen, QStringLiteral("processButton"))->isEnabled());
    }

    void trailShowsNewestFirstWithFiltersAndTheRoad()
    {
        auto office = makeOffice();
        logInAs(QString());
        ApprovalTrailDialog screen;
        screen.show();
        QCOMPARE(fieldOfRows(*screen.trail(), QStringLiteral("时间")),
                 (QStringList{"2026-12-03 11:00:00", "2026-12-02 09:00:00", "2026-12-01 09:00:00"}));
        // The confirmation came 26 hours after the submission, from 12-02 09:00 to 12-03 11:00,
        // which gives 1天2小时. A submission has no earlier event to wait for and stays blank.
        QCOMPARE(fieldOfRows(*screen.trail(), QStringLiteral("等待")), (QStringList{"1天2小时", "", ""}));
        // The first row is chosen: its request's road, oldest first.
        QCOMPARE(fieldOfRows(*screen.road(), QStringLiteral("动作")), (QStringList{"提交", "确认"}));

        // Row 2 is the oldest entry and belongs to the leave request, which has only been
        // submitted, so the road shrinks to one step.
        clickCell(control<DataGrid>(screen, QStringLiteral("trailGrid")), 2);
        QCOMPARE(fieldOfRows(*screen.road(), QStringLiteral("动作")), QStringList{"提交"});

        // Blanks around the number and lower case are typed on purpose: the filter still has to
        // find E02.
        control<QLineEdit>(screen, QStringLiteral("actorEdit"))->setText(QStringLiteral(" e02 "));
        control<QPushButton>(screen, QStringLiteral("searchButton"))->click();
        QCOMPARE(fieldOfRows(*screen.trail(), QStringLiteral("操作人")), QStringList{"E02"});
        QCOMPARE(office->module.toolkit.boxes.size(), 0);
    }

    // A substitute's decision shows both names: 操作人 the substitute, 被代理人
    // the employee he acted for; a database without the column shows the
    // trail as before.
    void trailShowsWhomASubstituteActedFor_data()
    {
        QTest::addColumn<bool>("upgraded");
        QTest::newRow("upgraded for substitutes") << true;
        QTest::newRow("without the column 被代理人") << false;
    }
    void trailShowsWhomASubstituteActedFor()
    {
        QFETCH(bool, upgraded);
        auto office = makeOffice();
        // The seeded trail has a single 确认 row, so one decision gets a represented employee. The
        // other branch removes the column before the screen is built, which is how the older
        // layout is set up.
        if (upgraded)
            office->db.exec(QStringLiteral("update 审批记录 set 被代理人 = 'E03' where 动作 = '确认'"));
        else
            office->db.exec(QStringLiteral("alter table 审批记录 drop column 被代理人"));
        logInAs(QString());
        ApprovalTrailDialog screen;
        screen.show();

        const QStringList before{"时间", "工作流", "员工工号", "环节",    "动作",
                                 "内容", "原因",   "操作人",   "等待时间"};
        QStringList titles = before;
        // The extra column belongs directly behind 操作人 and before 等待时间, in both grids.
        if (upgraded)
            titles.insert(titles.indexOf(QStringLiteral("操作人")) + 1, QStringLiteral("被代理人"));
        auto *trailGrid = control<DataGrid>(screen, QStringLiteral("trailGrid"));
        auto *roadGrid = control<DataGrid>(screen, QStringLiteral("roadGrid"));
        QCOMPARE(titlesOf(*trailGrid), titles);
        QCOMPARE(titlesOf(*roadGrid), titles);
        QCOMPARE(cellsOf(*trailGrid, QStringLiteral("操作人")), (QStringList{"E02", "E01", "E01"}));
        if (upgraded) {
            // The same decision stands first in the trail, which is newest first, and last in the
            // road, which is oldest first.
            QCOMPARE(cellsOf(*trailGrid, QStringLiteral("被代理人")), (QStringList{"E03", "", ""}));
            QCOMPARE(cellsOf(*roadGrid, QStringLiteral("被代理人")), (QStringList{"", "E03"}));
        }
        // The export is tried with and without the extra column, since both sets of columns have
        // to yield a file.
        control<QPushButton>(screen, QStringLiteral("exportButton"))->click();
        QCOMPARE(office->module.toolkit.openedFiles.size(), 1);
        QCOMPARE(office->module.toolkit.boxes.size(), 0);
    }

    // 只看超时 keeps the rows of the requests now waiting at a stage past its
    // limit: the leave request waits at stage 1 since 12-01, the approved one
    // at stage 2 since 12-03.
    void trailShowsOverdueRequestsOnly_data()
    {
        QTest::addColumn<QString>("limits"); // workflow:stage=hours, or "no table"
        QTest::addColumn<QStringList>("overdue");
        QTest::newRow("no limits") << QString() << QStringList{};
        QTest::newRow("an older database without limits") << QStringLiteral("no table") << QStringList{};
        QTest::newRow("past the limit of its stage") << QStringLiteral("请假:1=24") << QStringList{"leave"};
        QTest::newRow("a limit not reached yet") << QStringLiteral("请假:1=99999") << QStringList{};
        // The approved request is late at stage 2 only, but both of its trail rows are expected,
        // because the filter keeps requests and not single events.
        QTest::newRow("a limit of another stage") << QStringLiteral("请假:2=1") << QStringList{"approved"};
    }
    void trailShowsOverdueRequestsOnly()
    {
        QFETCH(QString, limits);
        QFETCH(QStringList, overdue);
        auto office = makeOffice();
        Connection &connection = office->db.connection();
        // The missing table has to read as no limits: ticking the box then gives an empty list and
        // no message.
        if (limits == u"no table") {
            office->db.exec(QStringLiteral("drop table 环节时限"));
        } else if (!limits.isEmpty()) {
            // "请假:1=24" splits into 请假, 1 and 24. Stages count from 1 and the list from 0, so
            // hours[0] becomes 24 and the other four stay 0.
            const QStringList parts = limits.split(QRegularExpression(QStringLiteral("[:=]")));
            QList<int> hours(5, 0);
            hours[parts.at(1).toInt() - 1] = parts.at(2).toInt();
            storeStageLimits(connection, parts.at(0), hours);
        }
        const QHash<QString, int> keys{{"leave", office->leave}, {"approved", office->approved}};
        QStringList overdueRows;
        // The expected ids are read from the database newest first, as the trail lists them. For
        // the approved request that is 3, then 2.
        for (const QString &name : overdue)
            overdueRows += office->db.rows(
                QStringLiteral("select id from 审批记录 where 事物id = :r order by id desc"), {{"r", keys[name]}});
        logInAs(QString());
        ApprovalTrailDialog screen;
        screen.show();
        auto *overdueOnly = control<QCheckBox>(screen, QStringLiteral("overdueOnlyBox"));
        QCOMPARE(overdueOnly->accessibleName(), QStringLiteral("只看超时"));

        // The tick alone has to read the trail again, without the search button. The second click
        // takes it away and all three seeded rows return.
        overdueOnly->click();
        QCOMPARE(fieldOfRows(*screen.trail(), QStringLiteral("id")), overdueRows);
        overdueOnly->click();
        QCOMPARE(screen.trail()->recordCount(), 3);
        QCOMPARE(office->module.toolkit.boxes.size(), 0);
    }

    void trailExportsItsGrid()
    {
        auto office = makeOffice();
        ApprovalTrailDialog screen;
        screen.show();
        // No login is set here, so the export is expected to work for whichever user is current.
        control<QPushButton>(screen, QStringLiteral("exportButton"))->click();
        QCOMPARE(office->module.toolkit.openedFiles.size(), 1);
        QVERIFY(office->module.toolkit.openedFiles.first().endsWith(QStringLiteral(".xlsx")));
    }

    // 校验记录链 walks the chain and says whether it is whole, and where not.
    void trailShowsWhetherItsChainIsWhole()
    {
        auto office = makeOffice();
        // event() inserts rows without chain values, so the chain is laid over them afterwards, in
        // one transaction.
        office->db.connection().transaction(
            [&] { chainEarlierRows(office->db.connection(), decisionChain(), QByteArray()); });
        ApprovalTrailDialog screen;
        screen.show();
        auto *check = control<QPushButton>(screen, QStringLiteral("checkChainButton"));
        auto *state = control<QLabel>(screen, QStringLiteral("chainStateLabel"));
        check->click();
        // Only the beginning is compared because the hash that ends the sentence is not fixed in
        // the test.
        QVERIFY2(state->text().startsWith(QStringLiteral("记录链完整，共 3 行，最后一行的哈希 ")),
                 qPrintable(state->text()));

        // Changes a stored field without renewing its hash. The row hit is the confirmation by
        // E02, the third event, and the message has to name exactly that one.
        office->db.exec(QStringLiteral("update 审批记录 set 操作人 = 'E01' where 操作人 = 'E02'"));
        check->click();
        QVERIFY2(state->text().contains(QStringLiteral("审批记录 id 3（序号 3）：内容与哈希不符")),
                 qPrintable(state->text()));
        QCOMPARE(office->module.toolkit.boxes.size(), 0);
    }

    void decisionsWriteTheirTrailUnderTheRules_data()
    {
        // An expected request reads 状态|环节|zt1, and an expected trail row 环节|动作|内容|原因|操作人|操作人类别.
        // The fields are joined by bars and a database null is written as <null>.
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<QString>("decision");
        QTest::addColumn<std::optional<QString>>("reasonTyped");
        QTest::addColumn<QStringList>("request");
        QTest::addColumn<QStringList>("trail");
        QTest::addColumn<QString>("told");
        // An empty optional means that no answer is prepared, because the case should not ask for
        // a reason.
        const std::optional<QString> noQuestion;
        const QString movedOn = QStringLiteral("确认成功,进入下一环节!");
        QTest::newRow("rules off: a rejection moves on")
            << QByteArray() << "经理驳回" << noQuestion << QStringList{"申请|2|经理驳回"}
            << QStringList{"1|驳回|经理驳回|<null>|E02|0"} << movedOn;
        // Under this rule the request goes from stage 1 straight to 6 with the status 驳回, while
        // the trail row is the same as with the rules off.
        QTest::newRow("a rejection ends the request")
            << QByteArray("reject_ends=1\n") << "经理驳回" << noQuestion << QStringList{"驳回|6|经理驳回"}
            << QStringList{"1|驳回|经理驳回|<null>|E02|0"} << QStringLiteral("驳回成功,该申请已结束!");
        QTest::newRow("a confirmation moves on where a rejection ends")
            << QByteArray("reject_ends=1\n") << "经理确认" << noQuestion << QStringList{"申请|2|经理确认"}
            << QStringList{"1|确认|经理确认|<null>|E02|0"} << movedOn;
        QTest::newRow("a rejection with its reason")
            << QByteArray("reject_reason=1\n") << "经理驳回" << std::optional<QString>(QStringLiteral("材料不全"))
            << QStringList{"申请|2|经理驳回"} << QStringList{"1|驳回|经理驳回|材料不全|E02|0"} << movedOn;
        QTest::newRow("a confirmation needs no reason")
            << QByteArray("reject_reason=1\n") << "经理确认" << noQuestion << QStringList{"申请|2|经理确认"}
            << QStringList{"1|确认|经理确认|<null>|E02|0"} << movedOn;
    }
    void decisionsWriteTheirTrailUnderTheRules()
    {
        QFETCH(QByteArray, rules);
        QFETCH(QString, decision);
        QFETCH(std::optional<QString>, reasonTyped);
        QFETCH(QStringList, request);
        QFETCH(QStringList, trail);
        QFETCH(QString, told);
        auto office = makeOffice();
        Rules config(rules);
        logInAs(QStringLiteral("经理"));
        // An answer is prepared only where a question is due. Handing on an empty optional would
        // mean a cancelled question, which is the next test's case.
        if (reasonTyped)
            office->module.toolkit.setNextText(reasonTyped);

        RequestProcessingDialog screen;
        QVERIFY(prepareDecision(screen, office->leave, decision));
        control<QPushButton>(screen, QStringLiteral("saveButton"))->click();

        QCOMPARE(office->db.rows(QStringLiteral("select 状态, 环节, zt1 from 事物 where id = :id"),
                                 {{"id", office->leave}}),
                 request);
        // mid(1) skips the seeded submission, so what remains is what the decision wrote. A second
        // row written by mistake would fail the comparison too.
        QCOMPARE(office->db
                     .rows(QStringLiteral("select 环节, 动作, 内容, 原因, 操作人, 操作人类别 from 审批记录 "
                                          "where 事物id = :id order by id"),
                           {{"id", office->leave}})
                     .mid(1),
                 trail);
        QCOMPARE(office->module.toolkit.last().text, told);
    }

    void aRejectionWhoseReasonIsCancelledStoresNothing()
    {
        auto office = makeOffice();
        Rules config("reject_reason=1\n");
        logInAs(QStringLiteral("经理"));
        // std::nullopt plays the user who cancels the question, as opposed to one who enters an
        // empty text.
        office->module.toolkit.setNextText(std::nullopt);

        RequestProcessingDialog screen;
        QVERIFY(prepareDecision(screen, office->leave, QStringLiteral("经理驳回")));
        control<QPushButton>(screen, QStringLiteral("saveButton"))->click();

        // The stage and the decision field are read from the database, so an update made before
        // the question was answered would show here.
        QCOMPARE(
            office->db.rows(QStringLiteral("select 环节, zt1 from 事物 where id = :id"), {{"id", office->leave}}),
            QStringList{"1|<null>"});
        QCOMPARE(office->db.scalar(QStringLiteral("select count(*) from 审批记录")).toInt(), 3);
        // The question is the only text recorded, so no success message followed the cancelled
        // save.
        QCOMPARE(office->module.toolkit.texts(), QStringList{"请输入驳回的原因："});
        // The decision can still be saved.
        QVERIFY(control<QPushButton>(screen, QStringLiteral("saveButton"))->isEnabled());
        // The data set stays in edit state, so the decision typed before the question is not
        // thrown away.
        QCOMPARE(screen.requests.state(), DataSet::State::Edit);
    }

    void ownRequestsUnderTheRule_data()
    {
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<bool>("offered");
        QTest::newRow("rule off: his own request is his to decide") << QByteArray() << true;
        QTest::newRow("rule on: not his own") << QByteArray("self_approval=0\n") << false;
    }
    void ownRequestsUnderTheRule()
    {
        QFETCH(QByteArray, rules);
        QFETCH(bool, offered);
        auto office = makeOffice();
        Rules config(rules);
        logInAs(QStringLiteral("经理"));
        // The leave request is moved from E01 to E02, the employee who is logged in and whose
        // position decides its stage. Only the rule can then keep him from it.
        office->db.exec(QStringLiteral("update 事物 set Ygh = 'E02' where id = :id"), {{"id", office->leave}});

        RequestProcessingDialog screen;
        // prepareDecision() stops short of saving, so the request still waits at stage 1 when the
        // pending list is opened below.
        QCOMPARE(prepareDecision(screen, office->leave, QStringLiteral("经理确认")), offered);
        QCOMPARE(office->module.toolkit.texts(), offered ? QStringList() : QStringList{"不能审批自己的申请。"});

        PendingRequestsDialog pending;
        pending.show();
        // The pending list follows the same rule as the processing screen: a request he may not
        // decide is not counted as waiting for him.
        QCOMPARE(pending.pendingRequests()->recordCount(), offered ? 1 : 0);
    }

    // 待我处理 from the main menu, 处理 on the request, the decision in
    // 工作流处理, and the status bar's count before and after.
    void pendingListOpensProcessingOnTheRequest()
    {
        auto office = makeOffice();
        // "经理 " decides the third request of the list only.
        logInAs(QStringLiteral("经理 "));
        MainWindow window(nullptr);
        window.show();
        auto *count = control<QLabel>(window, QStringLiteral("pendingCountLabel"));
        QCOMPARE(count->text(), QStringLiteral("待我处理：1 条"));

        // Results are collected here and compared after the dialogs have closed. A failing check
        // inside a timer function would return from that function alone and leave a modal dialog
        // open, with the test stuck behind it.
        QVariant opened;
        bool offered = false;
        QString countAfterDecision;
        int pendingAfterDecision = -1;
        // The timer has to be set before the menu entry is triggered, because trigger() does not
        // return while the modal list is open. The dialog's own event loop then runs this
        // function.
        QTimer::singleShot(0, &window, [&] {
            PendingRequestsDialog *pending = modalInstance<PendingRequestsDialog>();
            // The same pattern one level deeper: the click on 处理 blocks until the processing
            // screen closes, so its steps are queued beforehand.
            QTimer::singleShot(0, &window, [&] {
                RequestProcessingDialog *processing = modalInstance<RequestProcessingDialog>();
                opened = processing->requests.value(QStringLiteral("id"));
                auto *confirm = control<QPushButton>(*processing, QStringLiteral("confirmButton"));
                offered = confirm->isVisible();
                confirm->click();
                // The first entry of the list is taken this time, and the last comparison shows
                // that it was the confirmation.
                control<QComboBox>(*processing, QStringLiteral("decisionBox"))->setCurrentIndex(0);
                control<QPushButton>(*processing, QStringLiteral("saveButton"))->click();
                // The count is read while both dialogs are still open, so it has to follow the
                // save itself and not the closing of a screen.
                countAfterDecision = count->text();
                processing->close();
            });
            control<QPushButton>(*pending, QStringLiteral("processButton"))->click();
            pendingAfterDecision = pending->pendingRequests()->recordCount();
            pending->close();
        });
        window.entry(QStringLiteral("actionPendingRequests"))->trigger();

        QCOMPARE(opened, QVariant(office->expense));
        QVERIFY(offered);
        // With nothing left to do the label is blank and does not say 0.
        QCOMPARE(countAfterDecision, QString());
        QCOMPARE(pendingAfterDecision, 0);
        // The stored decision is the position followed by 确认, with the blank of "经理 " kept between
        // them.
        QCOMPARE(
            office->db.scalar(QStringLiteral("select zt1 from 事物 where id = :id"), {{"id", office->expense}}),
            QVariant(QStringLiteral("经理 确认")));
    }

    void anOlderDatabaseSaysItNeedsTheUpgrade()
    {
        auto office = makeOffice();
        office->db.exec(QStringLiteral("drop table 审批记录"));
        logInAs(QStringLiteral("经理"));

        PendingRequestsDialog pending;
        pending.show();
        // The pending list still works without the trail table: the request is shown, and only its
        // waiting time is blank.
        QCOMPARE(fieldOfRows(*pending.pendingRequests(), QStringLiteral("工作流")), QStringList{"请假"});
        QCOMPARE(fieldOfRows(*pending.pendingRequests(), QStringLiteral("等待")), QStringList{""});

        ApprovalTrailDialog trail;
        trail.show();
        // The trail screen has nothing to read, so its data set stays closed and the export is
        // switched off.
        QVERIFY(!trail.trail()->isActive());
        QVERIFY(!control<QPushButton>(trail, QStringLiteral("exportButton"))->isEnabled());

        const QStringList told = office->module.toolkit.texts();
        // One message from each of the two screens. Both have to name the upgrade command, so the
        // user learns what to run.
        QCOMPARE(told.size(), 2);
        for (const QString &text : told)
            QVERIFY2(text.contains(QStringLiteral("quorix-admin upgrade")), qPrintable(text));
    }
};

// The class is declared in a source file, so the generated moc code has to be included after it
// for its slots to be found.
QTEST_MAIN(TestTrailScreens)
#include "test_trail_screens.moc"
