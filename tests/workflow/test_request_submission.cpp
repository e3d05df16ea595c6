// The request submission screen driven like a user, for an administrator
// and for an employee, on both engines.

#include <algorithm>
#include <memory>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include "core/errors.h"
#include "core/login_context.h"
#include "recording/recording_toolkit.h"
#include "support/screen_driver.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "widgets/db_lookup_combo_box.h"
#include "workflow/request_submission.h"

namespace {

using Kind = RecordingToolkit::Kind;

// Ordering by id gives insertion order, so a test can find a request by position: the fixture's
// three come first and an added one is last. Rows are compared as text, with the columns joined by
// a bar and nulls written as <null>.
const QString requests =
    QStringLiteral("select 工作流, Ygh, 状态, 环节, zt1, zt2, zt3, zt4, zt5 from 事物 order by id");
// The three constants mirror the inserts in Fixture column by column, in id order 1, 2, 3.
// Changing an insert there means changing its constant here, or comparisons fail in tests that
// have nothing to do with it.
const QString firstRequest = QStringLiteral("请假|1001|申请|1|<null>|<null>|<null>|<null>|<null>");
const QString decidedRequest = QStringLiteral("报销|1002|审核中|3|部门经理确认|总经理驳回|<null>|<null>|<null>");
// The workflow 旧流程 has no row in 工作流设置, so the workflow box can't match it and shows nothing,
// although the request itself still appears in the list.
const QString orphanRequest = QStringLiteral("旧流程|1001|申请|1|<null>|<null>|<null>|<null>|<null>");

enum class Login { Administrator, Employee, EmployeeWithoutRequests };

// Three employees, three workflows (one with quotes in its name) and three
// requests: one decided up to stage 3, one on a workflow since removed.
struct Fixture {
    // Fills the database and then sets the login globals. A Screen has to be built after this,
    // because its caption, its list and its number box all depend on the login and on these rows.
    Fixture(TestEngine engine, Login login) : db(engine), module(db)
    {
        const QStringList employees{QStringLiteral("1001|张三|部门经理"), QStringLiteral("1002|李四|总经理"),
                                    QStringLiteral("1003|王五|财务")};
        // Splits entries such as 1001|张三|部门经理 at the bars: section 0 is the number, 1 the name and
        // 2 the position.
        for (const QString &employee : employees)
            db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd) values (:ygh, :xm, :zw, '')"),
                    {{QStringLiteral("ygh"), employee.section(u'|', 0, 0)},
                     {QStringLiteral("xm"), employee.section(u'|', 1, 1)},
                     {QStringLiteral("zw"), employee.section(u'|', 2, 2)}});
        // The names are bound rather than written into the statement, so the one with quotes is
        // stored exactly as quotedWorkflow returns it.
        for (const QString &workflow : {QStringLiteral("请假"), QStringLiteral("报销"), quotedWorkflow()})
            db.exec(QStringLiteral("insert into 工作流设置 (名称, t1) values (:name, '部门经理')"),
                    {{QStringLiteral("name"), workflow}});
        // The order of these three inserts fixes the ids. Tests that run updates with id = 2 rely
        // on the decided request being the second one.
        db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('请假', '1001', '申请', 1)"));
        db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节, zt1, zt2) "
                               "values ('报销', '1002', '审核中', 3, '部门经理确认', '总经理驳回')"));
        db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('旧流程', '1001', '申请', 1)"));

        // The login is held in globals, not passed to the dialog, so a test that wants another
        // login has to overwrite them before it builds its Screen.
        switch (login) {
        case Login::Administrator:
            LoginKind = QStringLiteral("1");
            LoginName = QStringLiteral("system");
            break;
        // LoginName keeps the blanks and LoginEmployeeNumber doesn't, which lets tests tell which
        // of the two the screen uses: the caption shows the first, while the list and stored
        // requests go by the second.
        case Login::Employee: // typed with blanks around the number
            LoginKind = QStringLiteral("0");
            LoginName = QStringLiteral(" 1001 ");
            LoginEmployeeNumber = QStringLiteral("1001");
            LoginPosition = QStringLiteral("部门经理");
            break;
        // Number 1003 is an existing employee who owns none of the three requests, which gives the
        // empty list.
        case Login::EmployeeWithoutRequests:
            LoginKind = QStringLiteral("0");
            LoginName = QStringLiteral("1003");
            LoginEmployeeNumber = QStringLiteral("1003");
            LoginPosition = QStringLiteral("财务");
            break;
        }
    }

    // Holds a single quote, a double quote, a semicolon and a comment mark, so a statement built
    // by pasting the name in would break or change its meaning.
    static QString quotedWorkflow() { return QStringLiteral("引号'流程\"; --"); }

    // Declared before module, because members are built in declaration order and module takes db
    // in its constructor. They are destroyed in reverse, so module goes before the database.
    TestDatabase db;
    TestDataModule module;
};

// The screen, shown modeless, found by object name.
struct Screen {
    // Tests declare their Screen after their Fixture, so the form is built on a filled database
    // and destroyed before the database is.
    Screen()
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }

    // The names passed in are the object names of the dialog's widgets, so renaming a widget there
    // breaks the lookup at run time, not at compile time.
    template <class Widget> Widget *get(const char *name) const
    {
        return control<Widget>(form, QString::fromLatin1(name));
    }
    DataGrid *grid() const { return get<DataGrid>("requestGrid"); }
    DBLookupComboBox *workflow() const { return get<DBLookupComboBox>("workflowBox"); }
    QComboBox *number() const { return get<QComboBox>("employeeNumberBox"); }
    QLineEdit *name() const { return get<QLineEdit>("employeeNameEdit"); }
    QComboBox *status() const { return get<QComboBox>("statusBox"); }
    QPushButton *save() const { return get<QPushButton>("saveButton"); }
    void click(const char *button) const { get<QPushButton>(button)->click(); }
    void clickRow(int row) const { clickCell(grid(), row); }
    // Reads what the grid displays, in its current row order, not what the database holds. Column
    // 1 is the employee number and column 2 the status.
    QStringList gridColumn(int column) const
    {
        QStringList cells;
        for (int row = 0; row < grid()->model()->rowCount(); ++row)
            cells.append(grid()->model()->index(row, column).data().toString());
        return cells;
    }
    static void choose(QComboBox *box, const QString &text) { chooseEntry(box, text); }
    // Types into the box key by key; Chinese included, which keyClicks refuses.
    static void type(QComboBox *box, const QString &text)
    {
        // Clears the old text first, so the typed text replaces it instead of being appended. The
        // box must be editable, since lineEdit() is null otherwise; that is why tests use choose
        // for the number box of an employee. Handlers see each partial text, for example 1, 10,
        // 100 and then 1002.
        box->clearEditText();
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, box->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    RequestSubmissionDialog form;
};

// Returns the entries offered in the drop-down list. Text typed into the edit field is not among
// them unless the box has added it.
QStringList items(const QComboBox *box)
{
    QStringList texts;
    for (int index = 0; index < box->count(); ++index)
        texts.append(box->itemText(index));
    return texts;
}

} // namespace

// Qt Test runs the private slots as tests and takes the rows of a test from the slot of the same
// name ending in _data. Tests share no data, because each builds its own Fixture.
class TestRequestSubmission : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Global rows make the whole set of tests run once per engine. A test reads the current one
    // with QFETCH_GLOBAL, and its own data rows are multiplied by the engines.
    void initTestCase_data() { addEngineRows(); }

    void opensOnTheRequestsAndNumbersOfTheLogin_data()
    {
        QTest::addColumn<Login>("login");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("numbers");
        // The administrator sees the requests of all employees, so 1001 is listed twice, the
        // second time for the orphan request. The number box offers the three employees once each,
        // including 1003, who has no request.
        QTest::newRow("administrator") << Login::Administrator << QStringLiteral("员工申请system")
                                       << QStringList{QStringLiteral("1001"), QStringLiteral("1002"),
                                                      QStringLiteral("1001")}
                                       << QStringList{QStringLiteral("1001"), QStringLiteral("1002"),
                                                      QStringLiteral("1003")};
        // The caption repeats the name with its blanks, yet both requests of 1001 are found, so
        // the list can't be filtering on the name as typed.
        QTest::newRow("employee typed with blanks")
            << Login::Employee << QStringLiteral("员工申请 1001 ")
            << QStringList{QStringLiteral("1001"), QStringLiteral("1001")} << QStringList{QStringLiteral("1001")};
        QTest::newRow("employee without requests")
            << Login::EmployeeWithoutRequests << QStringLiteral("员工申请1003") << QStringList{}
            << QStringList{QStringLiteral("1003")};
    }
    void opensOnTheRequestsAndNumbersOfTheLogin()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(Login, login);
        QFETCH(QString, caption);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, numbers);
        Fixture f(engine, login);
        Screen s;
        QCOMPARE(s.form.windowTitle(), caption);
        // An exact comparison, so a request of another employee showing up in an employee's list
        // fails here, as does a missing one.
        QCOMPARE(s.gridColumn(1), listed);
        QCOMPARE(items(s.number()), numbers);
        QCOMPARE(s.number()->isEditable(), login == Login::Administrator);
        // The first request is current as soon as the screen opens, and the workflow box follows
        // the current row without a click. With an empty list there is no row to follow.
        QCOMPARE(s.workflow()->shownText(), listed.isEmpty() ? QString() : QStringLiteral("请假"));

        QCOMPARE(s.grid()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("员工工号"));
        QVERIFY(s.number()->isEnabled());
        // Unlike the workflow box, the number box starts empty even though a row is current,
        // because it is filled by a click on the grid.
        QCOMPARE(s.number()->currentText(), QString());
        QVERIFY(!s.name()->isEnabled());
        QCOMPARE(s.name()->text(), QString());
        QCOMPARE(items(s.status()), QStringList{QStringLiteral("申请")});
        // 申请 is offered but not selected beforehand, so the user has to pick or type a status
        // before adding or saving.
        QCOMPARE(s.status()->currentText(), QString());
        // Saving becomes possible after the change button has been pressed.
        QVERIFY(!s.save()->isEnabled());
        QVERIFY(f.module.toolkit.boxes.isEmpty());
    }

    // An employee's list is found through the index of 事物 on Ygh, not by a
    // pass over every request of the organisation.
    void anEmployeesListIsFoundThroughAnIndex()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, Login::Employee);
        Screen s;
        // The plan is asked for outside the screen's own query, where nothing would supply the
        // bound value, so a literal takes the place of the parameter.
        const QString statement =
            s.grid()->dataSet()->sql().replace(QStringLiteral(":ygh"), QStringLiteral("'1001'"));
        // Guards the replacement: if the parameter had another name, nothing would be replaced and
        // the plan would not be that of an employee's list.
        QVERIFY2(statement.contains(QStringLiteral("'1001'")), qPrintable(statement));
        // PostgreSQL reads a table this small whole unless told not to.
        if (engine == TestEngine::PostgreSql)
            f.db.exec(QStringLiteral("set enable_seqscan = off"));
        // Both forms describe the plan without running the select. The lines are joined because
        // the index may be named on a line other than the first.
        const QString plan = f.db.rows((engine == TestEngine::Sqlite ? QStringLiteral("explain query plan ")
                                                                     : QStringLiteral("explain "))
                                       + statement)
                                 .join(u'\n');
        // Case is ignored because PostgreSQL folds unquoted names to lower case, so the same index
        // can be reported as 事物_ygh there.
        QVERIFY2(plan.contains(QStringLiteral("事物_Ygh"), Qt::CaseInsensitive), qPrintable(plan));
    }

    void clickingARequestShowsItsNumberAndName_data()
    {
        QTest::addColumn<Login>("login");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        // Row numbers count within the list of the login: row 1 is the decided request of 1002 for
        // the administrator, but the orphan request of 1001 for the employee.
        QTest::newRow("administrator") << Login::Administrator << 1 << QStringLiteral("1002")
                                       << QStringLiteral("李四");
        QTest::newRow("employee") << Login::Employee << 1 << QStringLiteral("1001") << QStringLiteral("张三");
    }
    void clickingARequestShowsItsNumberAndName()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(Login, login);
        QFETCH(int, row);
        QFETCH(QString, number);
        QFETCH(QString, name);
        Fixture f(engine, login);
        Screen s;
        s.grid()->setFocus();
        // Moves the current row without a mouse click. The number box must stay empty here, which
        // shows that it reacts to the click below and not to the change of row.
        QTest::keyClick(s.grid()->viewport(), Qt::Key_Down);
        QCOMPARE(s.number()->currentText(), QString());
        s.clickRow(row);
        QCOMPARE(s.number()->currentText(), number);
        QCOMPARE(s.name()->text(), name);
    }

    // Typed numbers stay within 20 characters, the width of Ygh on the servers.
    void aTypedNumberIsLookedUpTrimmedAndStoredAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::newRow("known") << QStringLiteral("1002") << QStringLiteral("李四");
        // The lookup trims, so 李四 is found, but the request is stored with the blanks still around
        // the number.
        QTest::newRow("blanks around") << QStringLiteral(" 1002 ") << QStringLiteral("李四");
        QTest::newRow("unknown") << QStringLiteral("9999") << QString();
        // Nineteen characters, so it fits the column whole and a shortened value can't be mistaken
        // for correct handling.
        QTest::newRow("quote and statement") << QStringLiteral("1';delete from 事物--") << QString();
        QTest::newRow("condition") << QStringLiteral("' or '1'='1") << QString();
    }
    void aTypedNumberIsLookedUpTrimmedAndStoredAsTyped()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, typed);
        QFETCH(QString, name);
        Fixture f(engine, Login::Administrator);
        Screen s;
        // Puts 张三 in the name field first. An unknown number then has to clear that name, which an
        // initially empty field could not show.
        s.clickRow(0);
        QCOMPARE(s.name()->text(), QStringLiteral("张三"));
        Screen::type(s.number(), typed);
        QCOMPARE(s.name()->text(), name);
        Screen::choose(s.status(), QStringLiteral("申请"));
        s.click("addButton");
        QVERIFY(f.module.toolkit.boxes.isEmpty());
        // The workflow 请假 comes from the clicked request, since no other was chosen. Typing 9999
        // gives 请假|9999|申请|1 and five nulls: the employee need not exist, and a new request starts
        // at stage 1. The three older rows must be untouched.
        QCOMPARE(f.db.rows(requests),
                 (QStringList{firstRequest, decidedRequest, orphanRequest,
                              QStringLiteral("请假|%1|申请|1|<null>|<null>|<null>|<null>|<null>").arg(typed)}));
    }

    void addTakesTheChosenWorkflowAndDropsItFromTheCurrentRequest()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, Login::Administrator);
        Screen s;
        // The box is tied to the current request, so this choice is at first a pending edit of row
        // 0. Adding has to use it for the new request and cancel it on the old one, otherwise the
        // first request would turn into 报销 too.
        Screen::choose(s.workflow(), QStringLiteral("报销"));
        Screen::type(s.number(), QStringLiteral("1003"));
        // This status is not an entry of the box; free text is accepted and stored.
        Screen::type(s.status(), QStringLiteral("加急"));
        s.click("addButton");
        QVERIFY(f.module.toolkit.boxes.isEmpty());
        QCOMPARE(f.db.rows(requests),
                 (QStringList{firstRequest, decidedRequest, orphanRequest,
                              QStringLiteral("报销|1003|加急|1|<null>|<null>|<null>|<null>|<null>")}));
        QCOMPARE(s.grid()->model()->rowCount(), 4);
        // The new request becomes the current row: with four rows it is index 3.
        QCOMPARE(s.grid()->currentIndex().row(), 3);
        // Going back to the first request checks that the grid's own copy also dropped the choice,
        // not just the database.
        s.clickRow(0);
        QCOMPARE(s.workflow()->shownText(), QStringLiteral("请假"));
    }

    void anEmployeeAddsUnderTheNumberTheLoginFound()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, Login::Employee);
        Screen s;
        // This box is not editable for an employee, so the number is picked from its single entry.
        // Picking it looks up the name just as typing does.
        Screen::choose(s.number(), QStringLiteral("1001"));
        QCOMPARE(s.name()->text(), QStringLiteral("张三"));
        Screen::choose(s.workflow(), QStringLiteral("报销"));
        Screen::choose(s.status(), QStringLiteral("申请"));
        s.click("addButton");
        QVERIFY(f.module.toolkit.boxes.isEmpty());
        // The stored number has no blanks although the login name has them, so it comes from
        // LoginEmployeeNumber.
        QCOMPARE(f.db.rows(requests).last(),
                 QStringLiteral("报销|1001|申请|1|<null>|<null>|<null>|<null>|<null>"));
        // Three copies of 1001: the two earlier requests and the new one, which shows the list was
        // refreshed under the same filter.
        QCOMPARE(s.gridColumn(1), QStringList(3, QStringLiteral("1001")));
    }

    void anIncompleteRequestIsRefused_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::addColumn<QString>("missing");
        // Two buttons times three missing values give six rows, named like addButton without
        // number.
        for (const char *button : {"addButton", "saveButton"}) {
            for (const char *missing : {"workflow", "number", "status"}) {
                QTest::addRow("%s without %s", button, missing)
                    << QByteArray(button) << QString::fromLatin1(missing);
            }
        }
    }
    void anIncompleteRequestIsRefused()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QByteArray, button);
        QFETCH(QString, missing);
        Fixture f(engine, Login::Administrator);
        Screen s;
        // The orphan request names no defined workflow: its box shows nothing.
        s.clickRow(missing == QLatin1String("workflow") ? 2 : 0);
        // Has to happen before the change button is pressed, because that button disables the
        // number box.
        if (missing == QLatin1String("number"))
            s.number()->clearEditText();
        // Clicking a request doesn't fill the status box, so leaving this step out is enough to
        // make the status missing.
        if (missing != QLatin1String("status"))
            Screen::choose(s.status(), QStringLiteral("申请"));
        const bool saving = button == "saveButton";
        // The save button is disabled until a change has been started.
        if (saving)
            s.click("changeButton");
        s.click(button.constData());
        QCOMPARE(f.module.toolkit.texts(), QStringList{QStringLiteral("重要信息不能为空!")});
        QCOMPARE(f.module.toolkit.last().kind, Kind::PlainNotice);
        QCOMPARE(f.db.rows(requests), (QStringList{firstRequest, decidedRequest, orphanRequest}));
        // A refusal leaves the mode as it was. When saving, the screen stays in the change, so the
        // user can fill the gap and save again; when adding, no change was ever started.
        QCOMPARE(s.save()->isEnabled(), saving);
        QCOMPARE(s.number()->isEnabled(), !saving);
    }

    // Starts from a request at stage 3 with two decisions. Saving sets the status to the chosen
    // one and the stage to 1 but leaves zt1 and zt2 in place.
    void aChangedRequestStartsAgainAtStage1KeepingItsDecisions()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, Login::Administrator);
        Screen s;
        s.clickRow(1);
        s.click("changeButton");
        QVERIFY(s.save()->isEnabled());
        // The number can't be edited during a change, because the request keeps its owner.
        QVERIFY(!s.number()->isEnabled());
        Screen::choose(s.status(), QStringLiteral("申请"));
        s.click("saveButton");
        QCOMPARE(f.module.toolkit.texts(), QStringList{QStringLiteral("修改成功!")});
        QCOMPARE(f.module.toolkit.last().kind, Kind::PlainNotice);
        QCOMPARE(f.db.rows(requests),
                 (QStringList{firstRequest,
                              QStringLiteral("报销|1002|申请|1|部门经理确认|总经理驳回|<null>|<null>|<null>"),
                              orphanRequest}));
        QVERIFY(!s.save()->isEnabled());
        QVERIFY(s.number()->isEnabled());
        // After saving, the first row is current, not the changed row 1, so a caller must not
        // assume the selection survives.
        QCOMPARE(s.grid()->currentIndex().row(), 0);
    }

    // Another workstation moves the request on (or changes or deletes it)
    // between 修改 and 保存: the change writes nothing, the user is told once,
    // and a change made on the list read again records the stage the request
    // really left.
    void aChangeOnStaleDataWritesNothing_data()
    {
        QTest::addColumn<QString>("elsewhere");
        QTest::addColumn<QString>("stored");
        // The status stays 审核中 in this row and just the stage and zt3 move, so comparing the
        // status alone would not notice that the request is stale.
        QTest::newRow("decided at a later stage")
            << "update 事物 set zt3 = '财务确认', 环节 = 4 where id = 2"
            << "报销|1002|审核中|4|部门经理确认|总经理驳回|财务确认|<null>|<null>";
        QTest::newRow("changed") << "update 事物 set 状态 = '补充材料' where id = 2"
                                 << "报销|1002|补充材料|3|部门经理确认|总经理驳回|<null>|<null>|<null>";
        // An empty text stands for a request that no longer exists.
        QTest::newRow("deleted") << "delete from 事物 where id = 2"
                                 << "";
    }
    void aChangeOnStaleDataWritesNothing()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, elsewhere);
        QFETCH(QString, stored);
        Fixture f(engine, Login::Administrator);
        Screen s;
        s.clickRow(1);
        s.click("changeButton");
        Screen::choose(s.status(), QStringLiteral("申请"));
        {
            // A second connection makes the change come from outside the screen's own session. The
            // block ends both objects before saving, the query first and then the connection it
            // runs on.
            std::unique_ptr<Connection> workstation = f.db.newConnection(QStringLiteral("other"));
            QSqlQuery change(workstation->database());
            QVERIFY2(change.exec(elsewhere), qPrintable(change.lastError().text()));
        }
        s.click("saveButton");

        // Exactly one box, so the conflict must not be followed by a second message about the same
        // failure.
        QCOMPARE(f.module.toolkit.boxes.size(), 1);
        const RecordingToolkit::Box told = f.module.toolkit.last();
        QCOMPARE(told.kind, Kind::Notice);
        QCOMPARE(told.icon, BoxIcon::Warning);
        QVERIFY2(told.text.contains(QStringLiteral("其他用户已经修改")), qPrintable(told.text));
        const QStringList expected = stored.isEmpty() ? QStringList{firstRequest, orphanRequest}
                                                      : QStringList{firstRequest, stored, orphanRequest};
        QCOMPARE(f.db.rows(requests), expected);
        // 审批记录 is the trail of changes. A change that was not written must leave no entry there
        // either.
        QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from 审批记录")).toInt(), 0);
        // The screen leaves the change, unlike after a refusal for missing values: the user has to
        // start again from the data now stored.
        QVERIFY(!s.save()->isEnabled());
        QVERIFY(s.number()->isEnabled());
        // The list shows what the other workstation left (the engine may list
        // the rows in another order).
        QStringList statuses;
        // Field 2 of a row text is the status, matching grid column 2.
        for (const QString &row : expected)
            statuses.append(row.section(u'|', 2, 2));
        QStringList shown = s.gridColumn(2);
        std::ranges::sort(statuses);
        std::ranges::sort(shown);
        QCOMPARE(shown, statuses);
        // A deleted request can't be changed a second time, so that row ends here.
        if (stored.isEmpty())
            return;

        // Finds the request by its status, 审核中 or 补充材料, which is unique because the other two
        // requests are both 申请.
        s.clickRow(int(s.gridColumn(2).indexOf(stored.section(u'|', 2, 2))));
        s.click("changeButton");
        Screen::choose(s.status(), QStringLiteral("申请"));
        s.click("saveButton");
        QCOMPARE(f.module.toolkit.last().text, QStringLiteral("修改成功!"));
        // Field 3 is the stage before this second change: 4|修改 for the request decided elsewhere
        // and 3|修改 for the one whose status changed. A single trail row also shows that the first
        // attempt left none.
        QCOMPARE(f.db.rows(QStringLiteral("select 环节, 动作 from 审批记录")),
                 QStringList{stored.section(u'|', 3, 3) + QStringLiteral("|修改")});
    }

    // The change is posted, then its trail row fails once: the list is read
    // again, and the 保存 the user retries changes the request he clicked.
    void aRetriedChangeWritesTheClickedRequest()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, Login::Administrator);
        const bool sqlite = engine == TestEngine::Sqlite;
        // Both variants let the update of 事物 through and fail on the insert into the trail. SQLite
        // aborts in a trigger, while the PostgreSQL constraint accepts 提交 alone and so rejects 修改.
        f.db.exec(sqlite ? QStringLiteral("create trigger refused before insert on 审批记录 "
                                          "begin select raise(abort, 'the disk is full'); end")
                         : QStringLiteral("alter table 审批记录 add constraint refused check (动作 = '提交')"));
        Screen s;
        s.clickRow(int(s.gridColumn(2).indexOf(QStringLiteral("审核中"))));
        s.click("changeButton");
        Screen::choose(s.status(), QStringLiteral("申请"));
        s.click("saveButton");
        QCOMPARE(f.module.toolkit.boxes.size(), 1);
        QCOMPARE(f.module.toolkit.last().kind, Kind::ErrorBox);
        // The request is back to its old values, so the change and its trail row are stored
        // together or not at all.
        QCOMPARE(f.db.rows(requests), (QStringList{firstRequest, decidedRequest, orphanRequest}));
        // The change stays open after the error, which lets the second save below work without
        // clicking the row or the change button again.
        QVERIFY(s.save()->isEnabled());

        f.db.exec(sqlite ? QStringLiteral("drop trigger refused")
                         : QStringLiteral("alter table 审批记录 drop constraint refused"));
        s.click("saveButton");
        QCOMPARE(f.module.toolkit.last().text, QStringLiteral("修改成功!"));
        QCOMPARE(f.db.rows(requests),
                 (QStringList{firstRequest,
                              QStringLiteral("报销|1002|申请|1|部门经理确认|总经理驳回|<null>|<null>|<null>"),
                              orphanRequest}));
        // One trail row with stage 3, the stage before the change. Recording 1 would mean the
        // stage was read after the failed attempt had already reset it.
        QCOMPARE(f.db.rows(QStringLiteral("select 环节, 动作 from 审批记录")), QStringList{"3|修改"});
    }

    // The number box follows mouse clicks only, and an administrator may type
    // into it before 修改: 保存 still leaves every request its own number.
    void saveKeepsTheRequestsOwnNumber_data()
    {
        QTest::addColumn<Login>("login");
        QTest::addColumn<int>("clicked"); // -1: none
        QTest::addColumn<bool>("arrowDown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("stored");
        const QString changed = QStringLiteral("报销|1002|申请|1|部门经理确认|总经理驳回|<null>|<null>|<null>");
        // Row 0 is clicked, so the number box shows 1001, and the arrow key then moves to the
        // request of 1002. Taking the number from the box would hand that request to 1001.
        QTest::newRow("reached with the arrow keys after another was clicked")
            << Login::Administrator << 0 << true << QString() << QStringList{firstRequest, changed, orphanRequest};
        // The box says 1003 when the change starts, but the stored request must still belong to
        // 1002.
        QTest::newRow("another number typed before 修改")
            << Login::Administrator << 1 << false << QStringLiteral("1003")
            << QStringList{firstRequest, changed, orphanRequest};
        // With no request at all 修改 begins one: it takes the chosen number.
        QTest::newRow("begun by 修改 on an empty list")
            << Login::EmployeeWithoutRequests << -1 << false << QString()
            << QStringList{firstRequest, decidedRequest, orphanRequest,
                           QStringLiteral("请假|1003|申请|1|<null>|<null>|<null>|<null>|<null>")};
    }
    void saveKeepsTheRequestsOwnNumber()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(Login, login);
        QFETCH(int, clicked);
        QFETCH(bool, arrowDown);
        QFETCH(QString, typed);
        QFETCH(QStringList, stored);
        Fixture f(engine, login);
        Screen s;
        if (clicked >= 0)
            s.clickRow(clicked);
        if (arrowDown) {
            s.grid()->setFocus();
            QTest::keyClick(s.grid()->viewport(), Qt::Key_Down);
            // Confirms the arrow key really moved one row down. Without the move the test would
            // change the clicked request and prove nothing about the box.
            QCOMPARE(s.grid()->currentIndex().row(), clicked + 1);
        }
        if (!typed.isEmpty())
            Screen::type(s.number(), typed);
        // With no row to click the box is empty, so the number is picked here, before the change
        // button disables the box.
        if (login == Login::EmployeeWithoutRequests)
            Screen::choose(s.number(), QStringLiteral("1003"));
        s.click("changeButton");
        // Picked after the change button, because on an empty list it is that button which begins
        // the request the workflow belongs to.
        if (login == Login::EmployeeWithoutRequests)
            Screen::choose(s.workflow(), QStringLiteral("请假"));
        Screen::choose(s.status(), QStringLiteral("申请"));
        s.click("saveButton");
        QCOMPARE(f.module.toolkit.texts(), QStringList{QStringLiteral("修改成功!")});
        QCOMPARE(f.db.rows(requests), stored);
    }

    // The database lists a request under its definition and its employee
    // without regard to letter case; the boxes find both the same way, so
    // such a request can be changed.
    void aRequestMatchedOnlyAsTheDatabaseComparesCanBeChanged_data()
    {
        QTest::addColumn<Login>("login");
        QTest::addColumn<QString>("workflow");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("shownWorkflow");
        QTest::addColumn<QString>("shownNumber");
        QTest::addColumn<QString>("stored");
        // The request says LEAVE and the definition Leave. The box shows the definition's
        // spelling, and saving writes that spelling into the request.
        QTest::newRow("workflow in another letter case")
            << Login::Administrator << QStringLiteral("LEAVE") << QStringLiteral("A1001")
            << QStringLiteral("Leave") << QStringLiteral("A1001")
            << QStringLiteral("Leave|A1001|申请|1|<null>|<null>|<null>|<null>|<null>");
        // The box shows A1001 from the employee table, but the request keeps its own a1001. So
        // saving rewrites the workflow and not the number.
        QTest::newRow("employee number in another letter case")
            << Login::Employee << QStringLiteral("Leave") << QStringLiteral("a1001") << QStringLiteral("Leave")
            << QStringLiteral("A1001") << QStringLiteral("Leave|a1001|申请|1|<null>|<null>|<null>|<null>|<null>");
    }
    void aRequestMatchedOnlyAsTheDatabaseComparesCanBeChanged()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(Login, login);
        QFETCH(QString, workflow);
        QFETCH(QString, number);
        QFETCH(QString, shownWorkflow);
        QFETCH(QString, shownNumber);
        QFETCH(QString, stored);
        Fixture f(engine, login);
        f.db.exec(QStringLiteral("insert into 工作流设置 (名称, t1) values ('Leave', '部门经理')"));
        f.db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd) values ('A1001', '赵六', '职员', '')"));
        f.db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values (:wf, :ygh, '申请', 1)"),
                  {{QStringLiteral("wf"), workflow}, {QStringLiteral("ygh"), number}});
        // Replaces the fixture's login 1001 with the employee added above, before the screen reads
        // it. The typed name and the number found differ in case, as they do in the request.
        if (login == Login::Employee) {
            LoginName = QStringLiteral("a1001");
            LoginEmployeeNumber = QStringLiteral("A1001");
        }
        Screen s;
        // The request added last is at the end of the list: row 3 of four for the administrator,
        // and row 0 for the employee, who owns no other.
        const int row = s.grid()->model()->rowCount() - 1;
        s.clickRow(row);
        QCOMPARE(s.workflow()->shownText(), shownWorkflow);
        QCOMPARE(s.number()->currentText(), shownNumber);
        QCOMPARE(s.name()->text(), QStringLiteral("赵六"));
        s.click("changeButton");
        Screen::choose(s.status(), QStringLiteral("申请"));
        s.click("saveButton");
        QCOMPARE(f.module.toolkit.texts(), QStringList{QStringLiteral("修改成功!")});
        QCOMPARE(f.db.rows(requests).last(), stored);
    }

    // Typed text and Enter do not make the text an entry of the box.
    void typedTextIsNotAddedToTheList_data()
    {
        QTest::addColumn<QByteArray>("box");
        QTest::addColumn<QString>("typed");
        QTest::newRow("status") << QByteArray("statusBox") << QStringLiteral("加急");
        QTest::newRow("number of an administrator") << QByteArray("employeeNumberBox") << QStringLiteral("9999");
    }
    void typedTextIsNotAddedToTheList()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QByteArray, box);
        QFETCH(QString, typed);
        Fixture f(engine, Login::Administrator);
        Screen s;
        auto *typedInto = s.get<QComboBox>(box.constData());
        // Taken before typing, so the comparison covers the whole list, including its order.
        const QStringList offered = items(typedInto);
        Screen::type(typedInto, typed);
        // By default an editable QComboBox inserts the typed text as a new entry on Enter, so this
        // key is the step that would expose it.
        QTest::keyClick(typedInto->lineEdit(), Qt::Key_Return);
        QCOMPARE(items(typedInto), offered);
        QCOMPARE(typedInto->currentText(), typed);
        QVERIFY(f.module.toolkit.boxes.isEmpty());
    }

    void aRequestOnARemovedWorkflowIsSavedOnceOneIsChosen()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, Login::Employee);
        Screen s;
        // Row 1 of this employee's list is the orphan request, the third one in the database.
        s.clickRow(1);
        QCOMPARE(s.workflow()->shownText(), QString());
        s.click("changeButton");
        Screen::choose(s.status(), QStringLiteral("申请"));
        s.click("saveButton");
        QCOMPARE(f.module.toolkit.texts(), QStringList{QStringLiteral("重要信息不能为空!")});
        // The refusal left the change open, so choosing a workflow and saving again is enough; the
        // change button is not pressed a second time.
        Screen::choose(s.workflow(), QStringLiteral("请假"));
        s.click("saveButton");
        QCOMPARE(f.module.toolkit.last().text, QStringLiteral("修改成功!"));
        QCOMPARE(f.db.rows(requests).last(),
                 QStringLiteral("请假|1001|申请|1|<null>|<null>|<null>|<null>|<null>"));
    }

    void saveAfterLeavingTheRowWritesNothing()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, Login::Administrator);
        Screen s;
        s.clickRow(0);
        Screen::choose(s.status(), QStringLiteral("申请"));
        s.click("changeButton");
        // Moving to another row ends the edit that the change button began, while the buttons
        // still show a change in progress.
        s.clickRow(1);
        s.click("saveButton");
        QCOMPARE(f.module.toolkit.last().kind, Kind::ErrorBox);
        // Compares with the text of the error type itself, so rewording the message there needs no
        // change here.
        QCOMPARE(f.module.toolkit.last().text, NotInEditMode().message());
        // The status 申请 was chosen for row 0, which already had it. Row 1 is the telling one: it
        // must keep 审核中 and stage 3.
        QCOMPARE(f.db.rows(requests), (QStringList{firstRequest, decidedRequest, orphanRequest}));
        QVERIFY(s.save()->isEnabled());
        QVERIFY(!s.number()->isEnabled());
    }

    void aWorkflowChoiceIsStoredWhenAnotherRowIsClicked()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, Login::Administrator);
        Screen s;
        s.clickRow(1);
        Screen::choose(s.workflow(), QStringLiteral("请假"));
        // The choice is still an edit in the grid at this point; the database sees it once the row
        // is left.
        QCOMPARE(f.db.rows(requests).at(1), decidedRequest);
        s.clickRow(0);
        // Just the workflow differs. The status and stage 3 stay, because this path doesn't go
        // through the save button, which would reset the stage to 1.
        QCOMPARE(f.db.rows(requests),
                 (QStringList{firstRequest,
                              QStringLiteral("请假|1002|审核中|3|部门经理确认|总经理驳回|<null>|<null>|<null>"),
                              orphanRequest}));
    }

    void closingDropsAPendingChoice()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, Login::Administrator);
        Screen s;
        // Chooses a workflow other than the first request's 请假, so that storing it on closing
        // would be visible below.
        Screen::choose(s.workflow(), QStringLiteral("报销"));
        s.click("exitButton");
        QVERIFY(!s.form.isVisible());
        QCOMPARE(f.db.rows(requests), (QStringList{firstRequest, decidedRequest, orphanRequest}));
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("yes") << true << QStringList{decidedRequest, orphanRequest};
        QTest::newRow("no") << false << QStringList{firstRequest, decidedRequest, orphanRequest};
    }
    void deleteAsksFirst()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(bool, yes);
        QFETCH(QStringList, left);
        Fixture f(engine, Login::Administrator);
        Screen s;
        // Set before the click, because the question is asked and answered while the click is
        // being handled.
        f.module.toolkit.setNextAnswer(yes);
        s.click("deleteButton");
        const RecordingToolkit::Box box = f.module.toolkit.last();
        QCOMPARE(box.kind, Kind::Question);
        QCOMPARE(box.text, QStringLiteral("删除数据将不可恢复!是否继续进行!"));
        QCOMPARE(box.caption, QStringLiteral("警告"));
        QCOMPARE(box.icon, BoxIcon::Warning);
        QCOMPARE(f.db.rows(requests), left);
        QCOMPARE(s.grid()->model()->rowCount(), left.size());
        // The workflow box follows whichever request is first afterwards: 报销 when 请假 was deleted,
        // and 请假 when the user declined.
        QCOMPARE(s.workflow()->shownText(), left.first().section(u'|', 0, 0));
    }

    void deleteOnAnEmptyListReportsThereIsNoRow()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, Login::EmployeeWithoutRequests);
        Screen s;
        // With a no, deletion would stop at the question and the missing row would not be reached.
        f.module.toolkit.setNextAnswer(true);
        s.click("deleteButton");
        // The question comes first and the error second, so the check for a current row happens
        // after the user has agreed.
        QCOMPARE(f.module.toolkit.boxes.size(), 2);
        QCOMPARE(f.module.toolkit.last().kind, Kind::ErrorBox);
        QCOMPARE(f.module.toolkit.last().text, NoCurrentRow().message());
        QCOMPARE(f.db.rows(requests).size(), 3);
    }

    void typedAndChosenTextIsStoredLiterally_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("workflow");
        QTest::newRow("quotes") << QStringLiteral("10'01") << QStringLiteral("O'Brien \"急\"")
                                << QStringLiteral("请假");
        // The number is exactly 20 characters long, the most the column holds. Quotes, a closing
        // bracket and comment marks are spread over all three values, so each of them has to be
        // passed as data.
        QTest::newRow("statements") << QStringLiteral("1');delete from 事物--")
                                    << QStringLiteral("申请'; drop table 事物; --") << Fixture::quotedWorkflow();
        QTest::newRow("conditions") << QStringLiteral("' or '1'='1") << QStringLiteral("1 or 1=1 union select *")
                                    << QStringLiteral("报销");
    }
    void typedAndChosenTextIsStoredLiterally()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, number);
        QFETCH(QString, status);
        QFETCH(QString, workflow);
        Fixture f(engine, Login::Administrator);
        Screen s;
        // Chosen while row 0 is current, so the fixture's first request must also come out
        // unchanged in the comparison below.
        Screen::choose(s.workflow(), workflow);
        Screen::type(s.number(), number);
        Screen::type(s.status(), status);
        s.click("addButton");
        QVERIFY(f.module.toolkit.boxes.isEmpty());
        // The expected row is assembled from the inputs themselves, so a changed, doubled or
        // dropped quote shows up. The last piece already contains bars: it stands for stage 1 and
        // the five empty decisions.
        QCOMPARE(
            f.db.rows(requests),
            (QStringList{
                firstRequest, decidedRequest, orphanRequest,
                QStringList{workflow, number, status, QStringLiteral("1|<null>|<null>|<null>|<null>|<null>")}.join(
                    u'|')}));
    }
};

// Supplies main with the application object that widgets need. The moc output is included after it
// because the class with Q_OBJECT is defined in this source file, not in a header.
QTEST_MAIN(TestRequestSubmission)
#include "test_request_submission.moc"
