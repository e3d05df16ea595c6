// The employee entry window on a real database: the idle and entering
// states, the checks before an insert, the stored row and its password.

#include <memory>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/login_dialog.h"
#include "app/main_window.h"
#include "core/login_context.h"
#include "core/password.h"
#include "employee_screen_support.h"
#include "personnel/employee_entry.h"
#include "recording/recording_toolkit.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "widgets/db_lookup_combo_box.h"
#include "workflow/request_processing.h"

namespace {

using namespace employee_test;

// A submit asks this before anything is written, and asks the next one once the row is stored. The
// tests compare the recorded boxes as described text and in order, so the wording has to match
// exactly, down to the full-width question mark here and the ASCII comma and question mark below.
const Box submitQuestion = prompt(Kind::Confirm, QStringLiteral("您确认要提交吗？"));
const Box continueQuestion = prompt(Kind::Confirm, QStringLiteral("该记录提交成功,继续提交吗?"));

// The window on a database with two positions, one department and the
// employee A01.
struct EntryScreen {
    // The rows go in before the window is created, so the window finds its positions and the taken
    // number A01 at whatever moment it reads them.
    explicit EntryScreen(TestEngine engine) : db(engine), module(db)
    {
        db.exec(QStringLiteral("insert into jbcsb (mc, lx) values ('部门经理', 3)"));
        // This row has lx 2 where the other two have 3. It must not turn up in the position box,
        // so three inserted rows give a list of two.
        db.exec(QStringLiteral("insert into jbcsb (mc, lx) values ('销售部', 2)"));
        db.exec(QStringLiteral("insert into jbcsb (mc, lx) values ('总经理', 3)"));
        db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd) values ('A01', '赵一', '总经理', '')"));
        form = std::make_unique<EmployeeEntryWindow>();
        form->show();
    }

    // The lookups go by object name, and findChild gives null for an unknown one. The callers use
    // the result directly, so renaming a widget in the window means renaming it here too.
    QLineEdit *edit(const char *name) const { return form->findChild<QLineEdit *>(name); }
    QPushButton *button(const char *name) const { return form->findChild<QPushButton *>(name); }
    DBLookupComboBox *positionBox() const { return form->findChild<DBLookupComboBox *>("positionBox"); }

    // QVERIFY leaves the surrounding function with a plain return, so this helper has to return
    // void.
    void choosePosition(const QString &position) const { QVERIFY(choose(positionBox(), position)); }

    void type(const char *name, const QString &text) const { retype(edit(name), text); }

    void fill(const QString &number, const QString &name, const QString &password) const
    {
        type("employeeNumberEdit", number);
        type("nameEdit", name);
        type("passwordEdit", password);
    }

    // Each row comes back as one text with its columns joined by "|", such as "A02|张三|部门经理".
    // Ordering by id puts the newest employee last, which the tests rely on when they call last()
    // or skip the seeded A01 with mid(1).
    QStringList employees() { return db.rows(QStringLiteral("select Ygh, Xm, Zw from ygzlb order by id")); }
    // Returns the QVariant and not a string, because a string can no longer tell a null column
    // from empty text.
    QVariant storedPassword(const QString &number)
    {
        return db.scalar(QStringLiteral("select pswd from ygzlb where Ygh = :ygh"),
                         {{QStringLiteral("ygh"), number}});
    }

    // The order of these three members matters: module is constructed from db, and destruction
    // runs backwards, so the window goes first, then the module, then the database under them
    // both.
    TestDatabase db;
    TestDataModule module;
    std::unique_ptr<EmployeeEntryWindow> form;
};

// One login through the login dialog.
struct Login {
    // The whole login happens inside the constructor, since click() returns only after its
    // handlers have run. Afterwards dialog.mainWindow() tells the outcome: set after a successful
    // login, null after a refused one.
    Login(const QString &name, const QString &password, bool asEmployee)
    {
        dialog.show();
        dialog.findChild<QCheckBox *>("employeeLoginBox")->setChecked(asEmployee);
        dialog.findChild<QLineEdit *>("userNameEdit")->setText(name);
        dialog.findChild<QLineEdit *>("passwordEdit")->setText(password);
        dialog.findChild<QPushButton *>("okButton")->click();
    }

    LoginDialog dialog;
};

} // namespace

// Each test builds its own EntryScreen for the current engine, drives the window through its
// widgets as a user would, and then looks at the recorded message boxes, the rows in the database
// or the state of the widgets. Answers to questions are queued in the toolkit before the click
// that raises them; where none is queued, the submit goes ahead as if answered yes.
class TestEmployeeEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added in this slot are global test data: Qt Test repeats each test function for each of
    // them, on top of the function's own rows. With two engines, a test with three rows of its own
    // runs six times.
    void initTestCase_data() { addEngineRows(); }

    void nothingCanBeTypedOrSubmittedBeforeAdding()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        EntryScreen s(engine);
        QCOMPARE(s.form->windowTitle(), QStringLiteral("员工基本信息输入"));
        for (const char *name : {"employeeNumberEdit", "nameEdit", "passwordEdit"})
            QVERIFY2(!s.edit(name)->isEnabled(), name);
        QVERIFY(!s.positionBox()->isEnabled());
        QVERIFY(!s.button("submitButton")->isEnabled());
        // Typed as key events on purpose: setText() would change the text of a disabled box as
        // well and so prove nothing about user input.
        QTest::keyClicks(s.edit("employeeNumberEdit"), QStringLiteral("A02"));
        QCOMPARE(s.edit("employeeNumberEdit")->text(), QString());

        // Only the positions are offered, in the order the server gives them.
        QCOMPARE(s.positionBox()->count(), 2);
        QCOMPARE(s.positionBox()->itemText(0), QStringLiteral("部门经理"));
        QCOMPARE(s.positionBox()->itemText(1), QStringLiteral("总经理"));

        // The same widgets are checked again in the same window, so it is this click alone that
        // moves it from idle to entering.
        s.button("addButton")->click();
        for (const char *name : {"employeeNumberEdit", "nameEdit", "passwordEdit"})
            QVERIFY2(s.edit(name)->isEnabled(), name);
        QVERIFY(s.positionBox()->isEnabled());
        QVERIFY(s.button("submitButton")->isEnabled());
    }

    // Every row carries its input, the text expected from employees() and a near miss of the
    // password. The near miss differs by letter case or by a blank, so a password that was trimmed
    // or case-folded before hashing would be caught.
    void submitStoresTrimmedNumberAndNameAndHashedPassword_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("wrongPassword");
        QTest::newRow("plain") << "A02"
                               << "张三"
                               << "secret"
                               << "A02|张三|部门经理"
                               << "Secret";
        // "  A02 " and " 张三  " must end up as A02 and 张三. The password has no blanks here, so
        // "secret " with one at the end has to be refused.
        QTest::newRow("blanks around number and name") << "  A02 "
                                                       << " 张三  "
                                                       << "secret"
                                                       << "A02|张三|部门经理"
                                                       << "secret ";
        // The opposite case: " pw 1 " is hashed with its outer blanks, so the trimmed "pw 1" must
        // not match.
        QTest::newRow("password kept as typed, blanks and all") << "A03"
                                                                << "李四"
                                                                << " pw 1 "
                                                                << "A03|李四|部门经理"
                                                                << "pw 1";
    }
    void submitStoresTrimmedNumberAndNameAndHashedPassword()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, stored);
        QFETCH(QString, wrongPassword);
        EntryScreen s(engine);
        s.button("addButton")->click();
        s.fill(number, name, password);
        s.choosePosition(QStringLiteral("部门经理"));
        s.button("submitButton")->click();

        // The complete list is compared, so one box too many, too few or out of order fails the
        // test.
        QCOMPARE(describeAll(s.module.toolkit.boxes), describeAll({submitQuestion, continueQuestion}));
        QCOMPARE(s.employees().last(), stored);
        // The settings trail keeps his position and validity, never the password.
        QCOMPARE(s.db.rows(QStringLiteral("select 对象, 键, 动作, 修改前, 修改后 from 设置记录")),
                 QStringList{QStringLiteral("员工|%1|增加|<null>|Zw=部门经理；yxbz=1").arg(number.trimmed())});
        // section() takes the part before the first "|", which turns "A02|张三|部门经理" into "A02". The
        // typed number would not do for the query, since it may still carry its blanks.
        const QString hash = s.storedPassword(stored.section(u'|', 0, 0)).toString();
        QVERIFY(isPasswordHash(hash));
        QCOMPARE(checkPassword(password, hash), PasswordCheck::Match);
        QCOMPARE(checkPassword(wrongPassword, hash), PasswordCheck::NoMatch);
    }

    // An employee may be entered without a password. The column then gets empty text, neither null
    // nor a hash of the empty string, and checking even an empty password against it gives
    // NoMatch.
    void emptyPasswordIsStoredAsEmptyTextThatNeverMatches()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        EntryScreen s(engine);
        s.button("addButton")->click();
        s.fill(QStringLiteral("A02"), QStringLiteral("张三"), QString());
        s.choosePosition(QStringLiteral("总经理"));
        s.button("submitButton")->click();

        QCOMPARE(s.employees().last(), QStringLiteral("A02|张三|总经理"));
        const QVariant stored = s.storedPassword(QStringLiteral("A02"));
        // Has to be asked of the variant itself: toString() gives an empty string for null too, so
        // the next comparison alone would let a null pass.
        QVERIFY(!stored.isNull());
        QCOMPARE(stored.toString(), QString());
        QCOMPARE(checkPassword(QString(), stored.toString()), PasswordCheck::NoMatch);
    }

    // The box column holds the described refusal expected after the submit question. Each row
    // departs from an acceptable entry in one point only, so the refusal can be put down to that
    // point.
    void refusedEntryWritesNothingAndKeepsTheFields_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("choosePosition");
        QTest::addColumn<QString>("box");
        const QString missing = describe(prompt(Kind::Notice, QStringLiteral("姓名不能为空或员工号不能为空!")));
        const QString taken = describe(plainNotice(QStringLiteral("此员工号已存在，请重新输入员工号")));
        QTest::newRow("empty number") << ""
                                      << "张三" << true << missing;
        QTest::newRow("number of blanks only") << "   "
                                               << "张三" << true << missing;
        QTest::newRow("name of blanks only") << "A02"
                                             << "  " << true << missing;
        // Number and name are fine here and the position box is never touched, which leaves the
        // missing choice as the only reason to refuse.
        QTest::newRow("no position") << "A02"
                                     << "张三" << false << describe(plainNotice(QStringLiteral("请选择职务")));
        QTest::newRow("number taken") << "A01"
                                      << "张三" << true << taken;
        // The number is compared in its trimmed form, so " A01  " collides with the stored A01,
        // while the box must go on showing the blanks as typed.
        QTest::newRow("number taken, typed with blanks") << " A01  "
                                                         << "张三" << true << taken;
        // "a01" counts as the stored A01 on every engine tested, whatever that engine's own text
        // comparison makes of letter case.
        QTest::newRow("number taken, other letter case") << "a01"
                                                         << "张三" << true << taken;
    }
    void refusedEntryWritesNothingAndKeepsTheFields()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(bool, choosePosition);
        QFETCH(QString, box);
        EntryScreen s(engine);
        const QStringList before = s.employees();
        s.button("addButton")->click();
        s.fill(number, name, QStringLiteral("pw"));
        if (choosePosition)
            s.choosePosition(QStringLiteral("部门经理"));
        s.button("submitButton")->click();

        // The submit question comes first and the refusal second, so the entry is judged only
        // after the user has said yes. The question about continuing must not follow.
        QCOMPARE(describeAll(s.module.toolkit.boxes), QStringList({describe(submitQuestion), box}));
        QCOMPARE(s.employees(), before);
        // Compared with the raw input: trimming is for the checks and the stored row, not for what
        // the user sees in the box.
        QCOMPARE(s.edit("employeeNumberEdit")->text(), number);
        QCOMPARE(s.edit("nameEdit")->text(), name);
        QCOMPARE(s.edit("passwordEdit")->text(), QStringLiteral("pw"));
        // Only the message for a taken number contains these words. In that case the whole number
        // is selected as well, blanks included, so the next key typed replaces it.
        if (box.contains(QStringLiteral("已存在")))
            QCOMPARE(s.edit("employeeNumberEdit")->selectedText(), number);
    }

    // A password column narrower than a hash (an older database not yet
    // upgraded) takes no new password: the user is told why and what widens
    // it. An empty password fits; SQLite keeps any length anyway.
    void narrowPasswordColumn_data()
    {
        QTest::addColumn<QString>("password");
        // The clear text has 6 characters and would fit a column of 20 with ease. It is the hash
        // made from it that does not.
        QTest::newRow("a password") << "secret";
        QTest::newRow("no password") << "";
    }
    void narrowPasswordColumn()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, password);
        EntryScreen s(engine);
        // The column shrinks when the window is already open, so a width remembered from its
        // construction would be out of date.
        s.db.narrowPasswordColumns(20);
        const QStringList before = s.employees();
        s.button("addButton")->click();
        s.fill(QStringLiteral("A02"), QStringLiteral("张三"), password);
        s.choosePosition(QStringLiteral("部门经理"));
        s.button("submitButton")->click();

        // These cases end in an ordinary submit and return early. What is left below is the
        // refusal: a real password on an engine that enforces the column width.
        if (engine == TestEngine::Sqlite || password.isEmpty()) {
            QCOMPARE(describeAll(s.module.toolkit.boxes), describeAll({submitQuestion, continueQuestion}));
            QCOMPARE(s.employees().last(), QStringLiteral("A02|张三|部门经理"));
            const QString stored = s.storedPassword(QStringLiteral("A02")).toString();
            QVERIFY(password.isEmpty() ? stored.isEmpty()
                                       : checkPassword(password, stored) == PasswordCheck::Match);
            return;
        }
        // The submit question and the notice. A third box would mean that the question about
        // continuing was asked although nothing was stored.
        QCOMPARE(s.module.toolkit.boxes.size(), 2);
        const Box told = s.module.toolkit.last();
        QCOMPARE(told.kind, Kind::Notice);
        // Only three pieces are required: the table, the words for "too narrow" and the command
        // that widens the column. The rest of the sentence may be reworded freely, and a failure
        // prints the full text.
        QVERIFY2(told.text.contains(QStringLiteral("ygzlb")) && told.text.contains(QStringLiteral("太窄"))
                     && told.text.contains(QStringLiteral("quorix-admin upgrade")),
                 qPrintable(told.text));
        // The refusal leaves the entry open: no row is added, the password stays in its box and
        // the submit button still works, so the user can try again.
        QCOMPARE(s.employees(), before);
        QCOMPARE(s.edit("passwordEdit")->text(), password);
        QVERIFY(s.button("submitButton")->isEnabled());
    }

    void cancellingTheSubmitQuestionWritesNothing()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        EntryScreen s(engine);
        const QStringList before = s.employees();
        s.button("addButton")->click();
        s.fill(QStringLiteral("A02"), QStringLiteral("张三"), QStringLiteral("pw"));
        s.choosePosition(QStringLiteral("部门经理"));
        // Must be queued before the click, because the question is asked and answered before
        // click() returns.
        s.module.toolkit.setNextAnswer(false);
        s.button("submitButton")->click();

        QCOMPARE(describeAll(s.module.toolkit.boxes), describeAll({submitQuestion}));
        QCOMPARE(s.employees(), before);
        QVERIFY(s.button("submitButton")->isEnabled());
    }

    // Nothing is queued, so the question about continuing counts as yes. The window then empties
    // number and name, which belong to one person, and keeps password and position for the next.
    void continuingKeepsPasswordAndPositionForTheNextEmployee()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        EntryScreen s(engine);
        s.button("addButton")->click();
        s.fill(QStringLiteral("A02"), QStringLiteral("张三"), QStringLiteral("pw"));
        s.choosePosition(QStringLiteral("总经理"));
        s.button("submitButton")->click();

        QCOMPARE(s.edit("employeeNumberEdit")->text(), QString());
        QCOMPARE(s.edit("nameEdit")->text(), QString());
        QCOMPARE(s.edit("passwordEdit")->text(), QStringLiteral("pw"));
        QCOMPARE(s.positionBox()->shownText(), QStringLiteral("总经理"));
        QVERIFY(s.button("submitButton")->isEnabled());

        // Only number and name are typed for the second employee. His position and password can
        // come from nowhere but the boxes left filled by the first submit.
        s.type("employeeNumberEdit", QStringLiteral("A03"));
        s.type("nameEdit", QStringLiteral("李四"));
        s.button("submitButton")->click();
        QCOMPARE(s.employees().mid(1),
                 QStringList({QStringLiteral("A02|张三|总经理"), QStringLiteral("A03|李四|总经理")}));
        // The box has kept the clear text, so the second hash is made from "pw" itself and has to
        // match it.
        QCOMPARE(checkPassword(QStringLiteral("pw"), s.storedPassword(QStringLiteral("A03")).toString()),
                 PasswordCheck::Match);
    }

    void stoppingAfterASubmitDisablesOnlyTheSubmitButton()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        EntryScreen s(engine);
        s.button("addButton")->click();
        s.fill(QStringLiteral("A02"), QStringLiteral("张三"), QStringLiteral("pw"));
        s.choosePosition(QStringLiteral("总经理"));
        // Answers are used in the order queued: true lets the submit through, false declines to
        // enter another employee.
        s.module.toolkit.setNextAnswer(true);
        s.module.toolkit.setNextAnswer(false);
        s.button("submitButton")->click();

        QVERIFY(!s.button("submitButton")->isEnabled());
        QCOMPARE(s.edit("employeeNumberEdit")->text(), QStringLiteral("A02"));
        QCOMPARE(s.edit("nameEdit")->text(), QStringLiteral("张三"));
        QVERIFY(s.edit("employeeNumberEdit")->isEnabled());
        QCOMPARE(s.positionBox()->shownText(), QStringLiteral("总经理"));

        // Adding again starts a fresh entry after the stop: the submit button comes back and the
        // old number A02 is gone.
        s.button("addButton")->click();
        QVERIFY(s.button("submitButton")->isEnabled());
        QCOMPARE(s.edit("employeeNumberEdit")->text(), QString());
    }

    void passwordBoxShowsOneStarPerCharacter()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        EntryScreen s(engine);
        s.button("addButton")->click();
        s.type("passwordEdit", QStringLiteral("ab c"));
        // "ab c" has four characters with the blank, so four stars are shown. text() would return
        // the clear text, hence displayText().
        QCOMPARE(s.edit("passwordEdit")->displayText(), QStringLiteral("****"));
    }

    void enterInTheNumberBoxMovesToTheName()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        EntryScreen s(engine);
        // QApplication::focusWidget() is null while none of the application's windows is active,
        // so the focus checks below make sense only after activation has been waited for.
        s.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
        s.button("addButton")->click();
        QCOMPARE(QApplication::focusWidget(), s.edit("employeeNumberEdit"));
        QTest::keyClick(s.edit("employeeNumberEdit"), Qt::Key_Return); // empty: stays
        QCOMPARE(QApplication::focusWidget(), s.edit("employeeNumberEdit"));
        s.type("employeeNumberEdit", QStringLiteral("A02"));
        QTest::keyClick(s.edit("employeeNumberEdit"), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), s.edit("nameEdit"));
    }

    void databaseErrorShowsTheErrorBoxAndNoSuccess()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        EntryScreen s(engine);
        s.button("addButton")->click();
        s.fill(QStringLiteral("A02"), QStringLiteral("张三"), QStringLiteral("pw"));
        s.choosePosition(QStringLiteral("总经理"));
        // Dropped only after the form is filled in. The window opens normally, and the failure
        // strikes during the submit, after the user has confirmed.
        s.db.exec(QStringLiteral("drop table ygzlb"));
        s.button("submitButton")->click();

        QCOMPARE(s.module.toolkit.boxes.size(), 2);
        QCOMPARE(s.module.toolkit.last().kind, Kind::ErrorBox);
        QCOMPARE(s.edit("employeeNumberEdit")->text(), QStringLiteral("A02"));
        QVERIFY(s.button("submitButton")->isEnabled());
    }

    void helpAndExit()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        EntryScreen s(engine);
        s.button("helpButton")->click();
        QCOMPARE(describeAll(s.module.toolkit.boxes),
                 describeAll({plainNotice(QStringLiteral("点击增加按钮,输入员工信息后点击击提交按钮"))}));
        // The window object is still there after the click, which is why it can be asked whether
        // it is visible.
        s.button("exitButton")->click();
        QVERIFY(!s.form->isVisible());
    }

    void menuEntriesOpenANewWindowEachTime_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("员工基本信息输入 under 人员管理") << "actionEmployeeEntry";
        QTest::newRow("its twin under 人事管理") << "actionRecordsEmployeeEntry";
    }
    void menuEntriesOpenANewWindowEachTime()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, entry);
        EntryScreen s(engine);
        // The screen's own window has to go first, or openWindows() would count it along with the
        // two from the menu.
        s.form.reset();
        LoginKind = QStringLiteral("1");
        MainWindow main(nullptr);
        main.entry(entry)->trigger();
        main.entry(entry)->trigger();

        const QList<EmployeeEntryWindow *> windows = openWindows<EmployeeEntryWindow>();
        QCOMPARE(windows.size(), 2);
        for (EmployeeEntryWindow *window : windows) {
            QCOMPARE(window->parentWidget(), nullptr);
            QCOMPARE(window->findChild<DBLookupComboBox *>("positionBox")->count(), 2);
            window->findChild<QPushButton *>("exitButton")->click();
        }
        // Objects given to deleteLater() die only when their DeferredDelete events are handled,
        // and no event loop runs here, so the events are delivered by hand. The pointers in
        // windows must not be used after this, so the list is fetched again.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(openWindows<EmployeeEntryWindow>().isEmpty());
        QVERIFY(s.module.toolkit.boxes.isEmpty());
    }

    // Follows one employee through the whole program: an administrator enters him from the menu,
    // he logs in with the password given there, and his position entitles him to decide the
    // waiting request.
    void addedEmployeeLogsInAndDecidesAStageOfHisPosition()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        EntryScreen s(engine);
        s.form.reset();
        s.db.exec(QStringLiteral("insert into yhklb (dlyh, pswd) values ('system', :pswd)"),
                  {{QStringLiteral("pswd"), hashPassword(QStringLiteral("admin"))}});
        // The first stage belongs to 部门经理 and the second to 总经理. The request inserted next, from
        // A01, waits at stage 1, so it needs the position the new employee is about to get.
        s.db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2) values ('请假', '部门经理', '总经理')"));
        s.db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('请假', 'A01', '申请', 1)"));

        // The administrator enters the new head of department from the menu.
        Login administrator(QStringLiteral("system"), QStringLiteral("admin"), false);
        QVERIFY(administrator.dialog.mainWindow());
        administrator.dialog.mainWindow()->entry(QStringLiteral("actionEmployeeEntry"))->trigger();
        QCOMPARE(openWindows<EmployeeEntryWindow>().size(), 1);
        // The window opened from the menu takes the place of the one released above, so the
        // helpers that go through form now work on it, and it is deleted with the screen.
        s.form.reset(openWindows<EmployeeEntryWindow>().first());
        s.button("addButton")->click();
        s.fill(QStringLiteral(" A05 "), QStringLiteral("孙七"), QStringLiteral("pw5"));
        s.choosePosition(QStringLiteral("部门经理"));
        s.module.toolkit.setNextAnswer(true);
        s.module.toolkit.setNextAnswer(false);
        s.button("submitButton")->click();
        QCOMPARE(s.employees().last(), QStringLiteral("A05|孙七|部门经理"));

        // He logs in with his number and password and holds the first stage.
        Login employee(QStringLiteral("A05"), QStringLiteral("pw5"), true);
        QVERIFY(employee.dialog.mainWindow());
        QCOMPARE(LoginKind, QStringLiteral("0"));
        QCOMPARE(LoginPosition, QStringLiteral("部门经理"));

        RequestProcessingDialog processing;
        processing.show();
        // The click below is aimed at the rectangle of a row, so the dialog has to be on screen
        // and laid out first.
        QVERIFY(QTest::qWaitForWindowExposed(&processing));
        auto *requests = processing.findChild<DataGrid *>("requestGrid");
        // Item views receive mouse input through their viewport, and visualRect() is in viewport
        // coordinates, so the click goes there and not to the grid itself.
        QTest::mouseClick(requests->viewport(), Qt::LeftButton, {},
                          requests->visualRect(requests->model()->index(0, 0)).center());
        auto *confirm = processing.findChild<QPushButton *>("confirmButton");
        QVERIFY(confirm->isVisible());
        confirm->click();
        auto *decision = processing.findChild<QComboBox *>("decisionBox");
        // findText() gives -1 for a missing entry, and setting -1 leaves the box without a choice.
        // The comparison after it catches that before anything is saved.
        decision->setCurrentIndex(decision->findText(QStringLiteral("部门经理确认")));
        QCOMPARE(decision->currentText(), QStringLiteral("部门经理确认"));
        processing.findChild<QPushButton *>("saveButton")->click();

        // The decision moves the request from stage 1 to 2 and fills zt1. zt2 stays null, since
        // the second stage is still undecided.
        QCOMPARE(s.db.rows(QStringLiteral("select Ygh, 环节, zt1, zt2 from 事物")),
                 QStringList(QStringLiteral("A01|2|部门经理确认|<null>")));
    }

    void employeeEnteredWithoutPasswordCannotLogIn_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty password") << "";
        QTest::newRow("any password") << "x";
        // Typing stars is no way in either: the stored text is empty, and an empty one matches no
        // input.
        QTest::newRow("the mask") << "******";
    }
    void employeeEnteredWithoutPasswordCannotLogIn()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, typed);
        EntryScreen s(engine);
        s.button("addButton")->click();
        s.fill(QStringLiteral("A06"), QStringLiteral("周八"), QString());
        s.choosePosition(QStringLiteral("总经理"));
        s.button("submitButton")->click();
        QCOMPARE(s.employees().last(), QStringLiteral("A06|周八|总经理"));

        Login employee(QStringLiteral("A06"), typed, true);
        QVERIFY(!employee.dialog.mainWindow());
        // The refused login must leave no position behind, not even 部门经理 from the successful login
        // in the previous test.
        QVERIFY(LoginPosition.isEmpty());
    }
};

QTEST_MAIN(TestEmployeeEntry)
#include "test_employee_entry.moc"
