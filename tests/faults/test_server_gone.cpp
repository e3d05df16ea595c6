// The PostgreSQL server goes away in the middle of a session: every action
// that reaches the database, on every screen, with the link gone before the
// action, the server refusing connections for a while, or the link lost in
// the middle of the action's write. The action shows the error box, the
// program keeps running, nothing half-written remains, and once the server
// is back the same action works without starting the program again. A save
// that meets a link gone before it makes the link again and goes through.

#include <algorithm>
#include <functional>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPieSeries>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include "access/add_user_dialog.h"
#include "access/change_password_dialog.h"
#include "access/user_accounts.h"
#include "app/login_dialog.h"
#include "app/main_window.h"
#include "core/dataset.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "core/password.h"
#include "fault_support.h"
#include "params/parameter_list.h"
#include "personnel/employee_browse.h"
#include "personnel/employee_entry.h"
#include "personnel/employee_maintenance.h"
#include "personnel/employee_query.h"
#include "personnel/personnel_chart.h"
#include "reports/salary_report.h"
#include "support/screen_driver.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "workflow/request_overview.h"
#include "workflow/request_processing.h"
#include "workflow/request_submission.h"
#include "workflow/workflow_definitions.h"

using namespace faults;

namespace {

using Kind = RecordingToolkit::Kind;

// How the server goes away.
enum class Outage {
    LinkGone,       // the session is ended before the action; the server answers again at once
    Refusing,       // sessions ended and no new ones accepted until the server is back
    GoneInTheWrite, // the session ends inside the action's own write
};

// The test cluster as a superuser sees it from its maintenance database.
class Server {
public:
    // Opens a second session on the catalog "postgres" with the test database's other settings.
    // PostgreSQL does not let a session disallow connections to the database it is on, so the
    // alter database in goAway needs a session elsewhere. It also keeps this session out of
    // endSessions, which matches on the test catalog's name.
    explicit Server(TestDatabase &db) : m_db(db), m_admin(QStringLiteral("server_admin"))
    {
        ConnectionSettings maintenance = db.settings();
        maintenance.catalog = QStringLiteral("postgres");
        m_admin.setSettings(maintenance);
        // Opened here, ahead of goAway, so that the session which later undoes the outage already
        // stands.
        m_admin.open();
    }

    // writtenTable is read for GoneInTheWrite alone; the other outages take an empty name. It goes
    // into the SQL as it stands, so it has to be a plain table name.
    void goAway(Outage outage, const QString &writtenTable)
    {
        switch (outage) {
        case Outage::LinkGone: endSessions(); break;
        case Outage::Refusing:
            // New sessions are refused first and the old ones ended after. The other way round,
            // the program could connect again between the two statements and the outage would miss
            // it. The setting does not touch sessions already open, so the test's own session goes
            // on working.
            run(QStringLiteral("alter database %1 allow_connections false").arg(name()));
            endSessions();
            break;
        // pg_terminate_backend just signals the session. The sleep keeps the statement running
        // until the signal is acted on, so the write cannot finish first. For a delete the
        // function returns old, because new is null there and a null from a before trigger would
        // skip the row.
        case Outage::GoneInTheWrite:
            // A write to the table ends the session that makes it, inside
            // the statement.
            m_db.exec(
                QStringLiteral("create function quorix_session_ends() returns trigger language plpgsql as $$ "
                               "begin perform pg_terminate_backend(pg_backend_pid()); perform pg_sleep(5); "
                               "return case when tg_op = 'DELETE' then old else new end; end $$"));
            // A row trigger fires per affected row: an update or delete that matches nothing
            // leaves the session alive, and so does a select. The test can therefore still read
            // the table through m_db, but a write of its own to this table would end its session
            // too, until comeBack has dropped the trigger.
            m_db.exec(QStringLiteral("create trigger quorix_session_ends before insert or update or delete on %1 "
                                     "for each row execute function quorix_session_ends()")
                          .arg(writtenTable));
            break;
        }
    }

    // Takes back what goAway did, so it needs the same outage and table. LinkGone has nothing to
    // undo, as the server was accepting sessions the whole time.
    void comeBack(Outage outage, const QString &writtenTable)
    {
        if (outage == Outage::Refusing)
            run(QStringLiteral("alter database %1 allow_connections true").arg(name()));
        if (outage == Outage::GoneInTheWrite) {
            // The trigger depends on the function, and PostgreSQL refuses to drop a function that
            // something still depends on. The trigger therefore goes first.
            m_db.exec(QStringLiteral("drop trigger quorix_session_ends on %1").arg(writtenTable));
            m_db.exec(QStringLiteral("drop function quorix_session_ends"));
        }
    }

private:
    // Double quotes make the catalog name an SQL identifier for alter database and keep its upper
    // and lower case. endSessions binds the bare name instead, since it compares datname as a
    // value.
    QString name() const { return u'"' + m_db.settings().catalog + u'"'; }

    // Every session on the test database but the test's own.
    void endSessions()
    {
        // The backend's number is asked for through m_db, so the session spared is the one the
        // test later uses to compare the tables and to drop the trigger.
        const int own = m_db.scalar(QStringLiteral("select pg_backend_pid()")).toInt();
        QSqlQuery query(m_admin.database());
        // The function stands in the select list, so it runs once for every session that passes
        // the where clause. One query thus ends the program's main connection and the separate
        // ones its lists read on.
        query.prepare(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity "
                                     "where datname = :name and pid <> :own"));
        query.bindValue(QStringLiteral(":name"), m_db.settings().catalog);
        query.bindValue(QStringLiteral(":own"), own);
        // A failure is thrown, not ignored: with the sessions still alive the action would
        // succeed, and the case would report the wrong thing.
        if (!query.exec())
            throw DatabaseError(query.lastError().text());
    }

    // The statement is executed as text, without preparing: alter database takes no bound
    // parameters, so callers put the quoted name in with arg.
    void run(const QString &sql)
    {
        QSqlQuery query(m_admin.database());
        if (!query.exec(sql))
            throw DatabaseError(query.lastError().text());
    }

    // Held by reference, so the test database must outlive the Server. In the tests the Server is
    // declared after the Office and is therefore destroyed before it.
    TestDatabase &m_db;
    Connection m_admin;
};

// The error box tells of the database, not of a screen in the wrong state.
bool tellsDatabaseFailure(const RecordingToolkit &toolkit)
{
    // The empty check comes first, so last() is not asked of an empty list. Just the newest box
    // counts: an action that ends with some other kind of box has not told of the failure.
    if (toolkit.boxes.isEmpty() || toolkit.last().kind != Kind::ErrorBox)
        return false;
    // Works by exclusion. An error box passes unless its text is one of three dataset state
    // messages or starts with the field message's opening words. A new message about a screen in
    // the wrong state has to be added here, or it would pass as a database failure.
    const QString &text = toolkit.last().text;
    return text != DataSetClosed().message() && text != NotInEditMode().message()
           && text != NoCurrentRow().message() && !text.startsWith(QStringLiteral("字段“"));
}

// click() does nothing on a disabled button. If a failed action leaves its button disabled, the
// next press has no effect and the checks after it fail.
void press(QWidget &screen, const QString &button) { control<QPushButton>(screen, button)->click(); }

// Text typed into a box as the user types it (bound boxes follow typing only).
void typeInto(QWidget &screen, const QString &box, const QString &text)
{
    // setText would emit textChanged alone, while a paste also emits textEdited as typing does.
    // Selecting the old text first makes the paste replace it. The text stays on the clipboard
    // afterwards.
    auto *edit = control<QLineEdit>(screen, box);
    QGuiApplication::clipboard()->setText(text);
    edit->setFocus();
    edit->selectAll();
    edit->paste();
}

// The box has to be editable: setEditText does nothing on a combo box without a line edit.
void setComboText(QWidget &screen, const QString &box, const QString &text)
{
    control<QComboBox>(screen, box)->setEditText(text);
}

// Every screen shows one grid, whatever its name: the first one found is it.
int gridRows(QWidget &screen) { return control<DataGrid>(screen, QString())->model()->rowCount(); }

// The number E01, the name 张三 and the position 职员 are what the employee, chart, report and list
// cases search for or expect, so a change here has to be followed there.
const QString employeeRow =
    QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, Xb, pswd) values ('E01', '张三', '职员', '男', '')");
// The approver of the first stage, t1, is 组长. The cases that process requests set LoginPosition to
// the same word.
const QString requestRows = QStringLiteral("insert into 工作流设置 (名称, t1) values ('请假', '组长')");
// Names the workflow of requestRows, which the cases insert first, and stands at stage 1. Deciding
// that stage is what takes it to 2.
const QString oneRequest =
    QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('请假', 'E01', '申请', 1)");

// One action of one screen that reaches the database.
struct Action {
    // Becomes the start of the test row's name, as in "login: refusing", so two actions should not
    // share one.
    QString name;
    /// The table the action writes; empty for an action that only reads.
    QString writes;
    /// Rows the case needs, then the screen brought to the moment before the action.
    std::function<std::unique_ptr<QWidget>(Office &)> prepare;
    /// The user's action, one press; the answers to the boxes it asks first.
    std::function<void(Office &, std::unique_ptr<QWidget> &)> act;
    /// What the database and the screen show once the action has worked.
    std::function<void(Office &, QWidget &)> worked;
    /// The action reads a list on a connection of its own: a session of the
    /// program's connection that went does not touch it.
    bool readsOnItsOwnConnection = false;
    /// The action's first statement on the program's connection begins its
    /// transaction, which makes a link the server broke again: a session
    /// ended before it does not touch it either.
    bool reconnectsAtItsBegin = false;
};

int accountRows(QWidget &screen)
{
    return control<DataGrid>(screen, QStringLiteral("accountGrid"))->model()->rowCount();
}

// The main window with an administrator's menu; the user-management screens
// its menu opened (windows of their own) go with it.
class AdministratorMenu : public MainWindow {
public:
    // LoginKind is a global. It is set after the MainWindow constructor has run and before show(),
    // so code in that constructor does not see the "1" set here.
    AdministratorMenu() : MainWindow(nullptr)
    {
        LoginKind = QStringLiteral("1");
        show();
    }
    ~AdministratorMenu() override
    {
        // topLevelWidgets() returns a list by value, so deleting windows inside the loop does not
        // disturb the iteration. Without this, an accounts window opened by one case would still
        // be there in the next.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (qobject_cast<UserAccountsWindow *>(window))
                delete window;
        }
    }
};

// The result is a plain QWidget pointer, so members of the screen's own class have to be called
// before the screen is handed in, as setAccount and reopenList are. The parameter is moved into
// the returned pointer, and ownership goes with it.
template <class Screen> std::unique_ptr<QWidget> shown(std::unique_ptr<Screen> screen)
{
    screen->show();
    return screen;
}

// Built anew on each call, and the test passes an action as its index in this list, so the order
// must be the same on every call. The checks inside the worked functions return from the lambda
// alone; the test does nothing after calling one, so a failed check still ends the case.
QList<Action> actions()
{
    return {
        {QStringLiteral("login"),
         {},
         [](Office &office) {
             // The password is stored already hashed, so this login has nothing to rewrite and its
             // table to write is left empty. The next case stores it plain and covers the write.
             office.db.exec(QStringLiteral("insert into yhklb (dlyh, pswd) values ('admin', :p)"),
                            {{"p", hashPassword(QStringLiteral("secret"))}});
             auto dialog = shown(std::make_unique<LoginDialog>());
             control<QLineEdit>(*dialog, QStringLiteral("passwordEdit"))->setText(QStringLiteral("secret"));
             return dialog;
         },
         [](Office &, auto &screen) { press(*screen, QStringLiteral("okButton")); },
         [](Office &, QWidget &screen) {
             QCOMPARE(LoginName, QStringLiteral("admin"));
             QVERIFY(!screen.isVisible());
         }},
        {QStringLiteral("login storing a plain password's hash"), QStringLiteral("yhklb"),
         [](Office &office) {
             // The plain text is what makes the login write: it has to replace the stored value
             // with a hash, and that update is the one the trigger cuts off.
             office.db.exec(QStringLiteral("insert into yhklb (dlyh, pswd) values ('admin', 'secret')"));
             auto dialog = shown(std::make_unique<LoginDialog>());
             control<QLineEdit>(*dialog, QStringLiteral("passwordEdit"))->setText(QStringLiteral("secret"));
             return dialog;
         },
         [](Office &, auto &screen) { press(*screen, QStringLiteral("okButton")); },
         [](Office &office, QWidget &) {
             QCOMPARE(LoginName, QStringLiteral("admin"));
             QVERIFY(isPasswordHash(office.db.scalar(QStringLiteral("select pswd from yhklb")).toString()));
         }},
        {QStringLiteral("add an account"), QStringLiteral("yhklb"),
         [](Office &) {
             auto dialog = shown(std::make_unique<AddUserDialog>());
             // The same text goes into the three boxes, so password and verification agree and the
             // press gets as far as the database.
             for (const char *box : {"userNameEdit", "passwordEdit", "verificationEdit"})
                 control<QLineEdit>(*dialog, QString::fromLatin1(box))->setText(QStringLiteral("李四"));
             return dialog;
         },
         [](Office &, auto &screen) { press(*screen, QStringLiteral("confirmButton")); },
         [](Office &office, QWidget &) {
             // Exactly one row is expected after the failed tries as well. An insert that had gone
             // through behind an error box would show here as a second one.
             QCOMPARE(office.db.rows(QStringLiteral("select dlyh from yhklb")), QStringList{"李四"});
         }},
        {QStringLiteral("change a password"), QStringLiteral("yhklb"),
         [](Office &office) {
             // The hash is computed once and used twice, so the dialog is given the very string
             // that stands in the table.
             const QString old = hashPassword(QStringLiteral("old"));
             office.db.exec(QStringLiteral("insert into yhklb (dlyh, pswd) values ('李四', :p)"), {{"p", old}});
             auto dialog = std::make_unique<ChangePasswordDialog>();
             // setAccount belongs to the dialog's own class, so this case calls shown() last, when
             // the concrete type is no longer needed.
             dialog->setAccount(QStringLiteral("李四"), old);
             control<QLineEdit>(*dialog, QStringLiteral("oldPasswordEdit"))->setText(QStringLiteral("old"));
             control<QLineEdit>(*dialog, QStringLiteral("newPasswordEdit"))->setText(QStringLiteral("new"));
             control<QLineEdit>(*dialog, QStringLiteral("verificationEdit"))->setText(QStringLiteral("new"));
             return shown(std::move(dialog));
         },
         [](Office &, auto &screen) { press(*screen, QStringLiteral("confirmButton")); },
         [](Office &office, QWidget &) {
             QCOMPARE(office.module.toolkit.last().text, QStringLiteral("密码修改成功"));
             const QString stored = office.db.scalar(QStringLiteral("select pswd from yhklb")).toString();
             QCOMPARE(checkPassword(QStringLiteral("new"), stored), PasswordCheck::Match);
         }},
        {QStringLiteral("delete an account"), QStringLiteral("yhklb"),
         [](Office &office) {
             office.db.exec(QStringLiteral("insert into yhklb (dlyh, pswd) values ('李四', '')"));
             return shown(std::make_unique<UserAccountsWindow>());
         },
         [](Office &office, auto &screen) {
             // The answer is set before the press because the box is asked during the click. It is
             // given inside act, so a repeated try brings its own answer.
             office.module.toolkit.setNextAnswer(true);
             press(*screen, QStringLiteral("deleteButton"));
         },
         [](Office &office, QWidget &screen) {
             QCOMPARE(office.db.rows(QStringLiteral("select dlyh from yhklb")), QStringList());
             // The grid is checked besides the table: the row must also leave the screen once the
             // delete has worked.
             QCOMPARE(accountRows(screen), 0);
         },
         false, true},
        {QStringLiteral("open the user accounts from the menu"),
         {},
         [](Office &office) {
             office.db.exec(QStringLiteral("insert into yhklb (dlyh, pswd) values ('admin', '')"));
             return std::unique_ptr<QWidget>(std::make_unique<AdministratorMenu>());
         },
         [](Office &, auto &screen) {
             control<QAction>(*screen, QStringLiteral("actionUserAccounts"))->trigger();
         },
         [](Office &, QWidget &) {
             // The accounts window is a window of its own and not the screen held by the test, so
             // it is reached through the static pointer, which is checked before it is followed.
             QVERIFY(UserAccountsWindow::newest);
             QCOMPARE(accountRows(*UserAccountsWindow::newest), 1);
         }},
        {QStringLiteral("add a workflow"), QStringLiteral("工作流设置"),
         [](Office &) {
             auto form = shown(std::make_unique<WorkflowDefinitionsDialog>());
             control<QLineEdit>(*form, QStringLiteral("nameEdit"))->setText(QStringLiteral("报销"));
             return form;
         },
         [](Office &, auto &screen) { press(*screen, QStringLiteral("addButton")); },
         [](Office &office, QWidget &) {
             QCOMPARE(office.db.rows(QStringLiteral("select 名称 from 工作流设置")), QStringList{"报销"});
         },
         false, true},
        {QStringLiteral("change a workflow"), QStringLiteral("工作流设置"),
         [](Office &office) {
             office.db.exec(requestRows);
             auto form = shown(std::make_unique<WorkflowDefinitionsDialog>());
             // Edit mode is entered and the new name typed before the outage; act is the save
             // alone. A failed save must therefore leave the form in edit mode with the text kept,
             // or the second press could not store 年假.
             press(*form, QStringLiteral("changeButton"));
             control<QLineEdit>(*form, QStringLiteral("nameEdit"))->setText(QStringLiteral("年假"));
             return form;
         },
         [](Office &, auto &screen) { press(*screen, QStringLiteral("saveButton")); },
         [](Office &office, QWidget &) {
             QCOMPARE(office.module.toolkit.last().text, QStringLiteral("修改成功!"));
             QCOMPARE(office.db.rows(QStringLiteral("select 名称 from 工作流设置")), QStringList{"年假"});
         },
         false, true},
        {QStringLiteral("delete a workflow"), QStringLiteral("工作流设置"),
         [](Office &office) {
             office.db.exec(requestRows);
             return shown(std::make_unique<WorkflowDefinitionsDialog>());
         },
         [](Office &office, auto &screen) {
             office.module.toolkit.setNextAnswer(true);
             press(*screen, QStringLiteral("deleteButton"));
         },
         [](Office &office, QWidget &) {
             QCOMPARE(office.db.rows(QStringLiteral("select 名称 from 工作流设置")), QStringList());
         },
         false, true},
        {QStringLiteral("submit a request"), QStringLiteral("事物"),
         [](Office &office) {
             office.db.exec(requestRows);
             office.db.exec(oneRequest);
             LoginKind = QStringLiteral("1");
             auto form = shown(std::make_unique<RequestSubmissionDialog>());
             // E02 differs from the E01 already in the table, so the result tells the new request
             // from the old one.
             setComboText(*form, QStringLiteral("employeeNumberBox"), QStringLiteral("E02"));
             setComboText(*form, QStringLiteral("statusBox"), QStringLiteral("申请"));
             return form;
         },
         [](Office &, auto &screen) { press(*screen, QStringLiteral("addButton")); },
         [](Office &office, QWidget &) {
             // One request more, however often it was tried.
             QCOMPARE(office.db.rows(QStringLiteral("select Ygh from 事物 order by id")),
                      (QStringList{"E01", "E02"}));
         },
         false, true},
        {QStringLiteral("change a request"), QStringLiteral("事物"),
         [](Office &office) {
             office.db.exec(requestRows);
             // The request starts at stage 3, so the return to the first stage can be seen: saving
             // it as 重新申请 must give "重新申请|1". Starting at 1, as oneRequest does, would hide a
             // stage that was not reset.
             office.db.exec(
                 QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('请假', 'E01', '申请', 3)"));
             LoginKind = QStringLiteral("1");
             auto form = shown(std::make_unique<RequestSubmissionDialog>());
             clickCell(control<DataGrid>(*form, QStringLiteral("requestGrid")), 0, 1);
             press(*form, QStringLiteral("changeButton"));
             setComboText(*form, QStringLiteral("statusBox"), QStringLiteral("重新申请"));
             return form;
         },
         [](Office &, auto &screen) { press(*screen, QStringLiteral("saveButton")); },
         [](Office &office, QWidget &) {
             QCOMPARE(office.module.toolkit.last().text, QStringLiteral("修改成功!"));
             QCOMPARE(office.db.rows(QStringLiteral("select 状态, 环节 from 事物")), QStringList{"重新申请|1"});
         },
         false, true},
        {QStringLiteral("delete a request"), QStringLiteral("事物"),
         [](Office &office) {
             office.db.exec(requestRows);
             office.db.exec(oneRequest);
             LoginKind = QStringLiteral("1");
             return shown(std::make_unique<RequestSubmissionDialog>());
         },
         [](Office &office, auto &screen) {
             office.module.toolkit.setNextAnswer(true);
             press(*screen, QStringLiteral("deleteButton"));
         },
         [](Office &office, QWidget &) {
             QCOMPARE(office.db.rows(QStringLiteral("select Ygh from 事物")), QStringList());
         },
         false, true},
        {QStringLiteral("decide a stage"), QStringLiteral("事物"),
         [](Office &office) {
             office.db.exec(requestRows);
             office.db.exec(oneRequest);
             // Matches t1 of the workflow, which makes the waiting stage this user's to decide. It
             // is set before the dialog is built, as the dialog may read it from then on.
             LoginPosition = QStringLiteral("组长");
             auto form = shown(std::make_unique<RequestProcessingDialog>());
             clickCell(control<DataGrid>(*form, QStringLiteral("requestGrid")), 0, 1);
             press(*form, QStringLiteral("confirmButton"));
             control<QComboBox>(*form, QStringLiteral("decisionBox"))->setCurrentIndex(0);
             return form;
         },
         [](Office &, auto &screen) { press(*screen, QStringLiteral("saveButton")); },
         [](Office &office, QWidget &) {
             QCOMPARE(office.module.toolkit.last().text, QStringLiteral("确认成功,进入下一环节!"));
             // The first decision is stored as 组长确认 in zt1 and the stage moves from 1 to 2. Both
             // are compared in one row, so a save that made half the change would fail.
             QCOMPARE(office.db.rows(QStringLiteral("select zt1, 环节 from 事物")), QStringList{"组长确认|2"});
         },
         false, true},
        {QStringLiteral("open the request overview"),
         {},
         [](Office &office) {
             office.db.exec(requestRows);
             office.db.exec(oneRequest);
             // There is no screen yet, because opening it is the action. act must fill the
             // pointer, since worked is called with what it points to.
             return std::unique_ptr<QWidget>();
         },
         [](Office &, auto &screen) {
             // Each try builds a new dialog; the assignment then destroys the one left from the
             // failed try.
             screen = std::make_unique<RequestOverviewDialog>();
             screen->show();
         },
         [](Office &, QWidget &screen) {
             QCOMPARE(control<DataGrid>(screen, QStringLiteral("requestGrid"))->model()->rowCount(), 1);
         },
         true},
        {QStringLiteral("add a position"), QStringLiteral("jbcsb"),
         [](Office &) {
             auto window = std::make_unique<PositionListWindow>();
             window->show();
             window->reopenList();
             press(*window, QStringLiteral("addButton"));
             control<QLineEdit>(*window, QStringLiteral("entryNameEdit"))->setText(QStringLiteral("主管"));
             return std::unique_ptr<QWidget>(std::move(window));
         },
         [](Office &office, auto &screen) {
             // Submitting asks two questions, answered yes and then no. The order of these two
             // calls matters.
             office.module.toolkit.setNextAnswer(true);
             office.module.toolkit.setNextAnswer(false);
             press(*screen, QStringLiteral("submitButton"));
         },
         [](Office &office, QWidget &screen) {
             // The type 3 is not typed anywhere in this case; the window for positions has to
             // supply it.
             QCOMPARE(office.db.rows(QStringLiteral("select mc, lx from jbcsb")), QStringList{"主管|3"});
             QCOMPARE(control<DataGrid>(screen, QStringLiteral("listGrid"))->model()->rowCount(), 1);
         },
         false, true},
        {QStringLiteral("add a salary account"), QStringLiteral("jbcsb"),
         [](Office &office) {
             // The id is given as 4 so that the next one is known: the new account must get 5,
             // also when failed tries came before it.
             office.db.exec(QStringLiteral("insert into jbcsb (id, mc, lx) values (4, '基本工资', 1)"));
             auto window = std::make_unique<SalaryAccountListWindow>();
             window->show();
             window->reopenList();
             press(*window, QStringLiteral("addButton"));
             control<QLineEdit>(*window, QStringLiteral("entryNameEdit"))->setText(QStringLiteral("奖金"));
             return std::unique_ptr<QWidget>(std::move(window));
         },
         [](Office &office, auto &screen) {
             office.module.toolkit.setNextAnswer(true);
             office.module.toolkit.setNextAnswer(false);
             press(*screen, QStringLiteral("submitButton"));
         },
         [](Office &office, QWidget &) {
             QCOMPARE(office.db.rows(QStringLiteral("select id, mc from jbcsb order by id")),
                      (QStringList{"4|基本工资", "5|奖金"}));
         }},
        {QStringLiteral("delete a position"), QStringLiteral("jbcsb"),
         [](Office &office) {
             office.db.exec(QStringLiteral("insert into jbcsb (mc, lx) values ('主管', 3)"));
             auto window = std::make_unique<PositionListWindow>();
             window->reopenList();
             return shown(std::move(window));
         },
         [](Office &office, auto &screen) {
             office.module.toolkit.setNextAnswer(true);
             press(*screen, QStringLiteral("deleteButton"));
         },
         [](Office &office, QWidget &) {
             QCOMPARE(office.db.rows(QStringLiteral("select mc from jbcsb")), QStringList());
         },
         false, true},
        {QStringLiteral("enter an employee"), QStringLiteral("ygzlb"),
         [](Office &office) {
             office.db.exec(QStringLiteral("insert into jbcsb (mc, lx) values ('职员', 3)"));
             auto form = shown(std::make_unique<EmployeeEntryWindow>());
             press(*form, QStringLiteral("addButton"));
             // The position can be chosen because the row inserted above, with type 3, puts 职员 on
             // offer.
             chooseEntry(control<QComboBox>(*form, QStringLiteral("positionBox")), QStringLiteral("职员"));
             control<QLineEdit>(*form, QStringLiteral("employeeNumberEdit"))->setText(QStringLiteral("E09"));
             control<QLineEdit>(*form, QStringLiteral("nameEdit"))->setText(QStringLiteral("王五"));
             return form;
         },
         [](Office &office, auto &screen) {
             office.module.toolkit.setNextAnswer(true);
             office.module.toolkit.setNextAnswer(false);
             press(*screen, QStringLiteral("submitButton"));
         },
         [](Office &office, QWidget &) {
             QCOMPARE(office.db.rows(QStringLiteral("select Ygh, Xm, Zw from ygzlb")),
                      QStringList{"E09|王五|职员"});
         }},
        {QStringLiteral("change an employee"), QStringLiteral("ygzlb"),
         [](Office &office) {
             office.db.exec(QStringLiteral("insert into jbcsb (mc, lx) values ('职员', 3)"));
             office.db.exec(employeeRow);
             auto form = shown(std::make_unique<EmployeeMaintenanceWindow>());
             control<QLineEdit>(*form, QStringLiteral("employeeNumberEdit"))->setText(QStringLiteral("E01"));
             press(*form, QStringLiteral("lookUpButton"));
             press(*form, QStringLiteral("editButton"));
             // Typed by pasting and not with setText, as the box is bound to the record under
             // edit; otherwise the change would not reach the record and the submit would have
             // nothing to write.
             typeInto(*form, QStringLiteral("nameEdit"), QStringLiteral("张三丰"));
             return form;
         },
         [](Office &office, auto &screen) {
             office.module.toolkit.setNextAnswer(true);
             press(*screen, QStringLiteral("submitButton"));
         },
         [](Office &office, QWidget &) {
             QCOMPARE(office.module.toolkit.last().text, QStringLiteral("数据提交成功!"));
             QCOMPARE(office.db.rows(QStringLiteral("select Xm from ygzlb")), QStringList{"张三丰"});
         },
         false, true},
        {QStringLiteral("delete an employee"), QStringLiteral("ygzlb"),
         [](Office &office) {
             office.db.exec(employeeRow);
             auto form = shown(std::make_unique<EmployeeMaintenanceWindow>());
             // The number is just entered, without pressing the look-up button, so the delete has
             // to find the employee from the number itself.
             control<QLineEdit>(*form, QStringLiteral("employeeNumberEdit"))->setText(QStringLiteral("E01"));
             return form;
         },
         [](Office &office, auto &screen) {
             office.module.toolkit.setNextAnswer(true);
             press(*screen, QStringLiteral("deleteButton"));
         },
         [](Office &office, QWidget &) {
             QCOMPARE(office.module.toolkit.last().text, QStringLiteral("该记录删除成功!"));
             QCOMPARE(office.db.rows(QStringLiteral("select Ygh from ygzlb")), QStringList());
         },
         false, true},
        {QStringLiteral("browse to the next employee"), QStringLiteral("ygzlb"),
         [](Office &office) {
             office.db.exec(employeeRow);
             office.db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, pswd) values ('E02', '李四', '')"));
             auto form = shown(std::make_unique<EmployeeBrowseWindow>());
             // Leaves an unsaved change on the first employee. Moving to the next one has to store
             // it, which is why an action that looks like reading names a table it writes.
             typeInto(*form, QStringLiteral("sexEdit"), QStringLiteral("女"));
             return form;
         },
         [](Office &, auto &screen) { press(*screen, QStringLiteral("cardNextButton")); },
         [](Office &office, QWidget &screen) {
             // Both halves are checked: the change reached E01 and the card moved on to E02. Had a
             // failed press moved the card already or dropped the typed text, one of the two would
             // not hold.
             QCOMPARE(office.db.rows(QStringLiteral("select Xb from ygzlb where Ygh = 'E01'")), QStringList{"女"});
             QCOMPARE(control<QLineEdit>(screen, QStringLiteral("employeeNumberEdit"))->text(),
                      QStringLiteral("E02"));
         }},
        {QStringLiteral("query employees"),
         {},
         [](Office &office) {
             office.db.exec(employeeRow);
             auto form = shown(std::make_unique<EmployeeQueryWindow>());
             control<QLineEdit>(*form, QStringLiteral("employeeNumberEdit"))->setText(QStringLiteral("E01"));
             return form;
         },
         [](Office &, auto &screen) { press(*screen, QStringLiteral("queryButton")); },
         [](Office &, QWidget &screen) { QCOMPARE(gridRows(screen), 1); },
         true},
        {QStringLiteral("draw the personnel chart"),
         {},
         [](Office &office) {
             office.db.exec(employeeRow);
             return shown(std::make_unique<PersonnelChartWindow>());
         },
         [](Office &, auto &screen) { press(*screen, QStringLiteral("drawButton")); },
         [](Office &, QWidget &screen) {
             // The cast relies on this case's prepare having made a PersonnelChartWindow. One
             // employee in the table gives one slice.
             QCOMPARE(static_cast<PersonnelChartWindow &>(screen).series()->count(), 1);
         }},
        {QStringLiteral("salary report"),
         {},
         [](Office &office) {
             office.db.exec(employeeRow);
             office.db.exec(QStringLiteral("insert into Ygxjjgb (yf, ygh, jbgz) values ('2024-01', 'E01', 100)"));
             auto form = shown(std::make_unique<SalaryReportDialog>());
             // The kind of search is chosen first and its value typed after; the payroll row
             // inserted above for E01 is the single match.
             control<QAction>(*form, QStringLiteral("actionByEmployeeNumber"))->trigger();
             control<QLineEdit>(*form, QStringLiteral("queryValueEdit"))->setText(QStringLiteral("E01"));
             return form;
         },
         [](Office &, auto &screen) { press(*screen, QStringLiteral("queryButton")); },
         [](Office &, QWidget &screen) {
             QCOMPARE(control<DataGrid>(screen, QStringLiteral("payrollGrid"))->model()->rowCount(), 1);
         }},
    };
}

} // namespace

// Lets Outage be a column of test data. The macro has to stand at global scope, outside the
// unnamed namespace that holds the type.
Q_DECLARE_METATYPE(Outage)

class TestServerGone : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase skips the test functions of the whole class, so none of them
        // needs its own check for the cluster.
        if (!postgresAvailable())
            QSKIP("needs the PostgreSQL test cluster");
    }

    void actionFailsThenWorks_data()
    {
        // The index is stored and not the Action, which holds functions; the test looks the action
        // up again in a fresh list.
        QTest::addColumn<int>("action");
        QTest::addColumn<Outage>("outage");
        const QList<Action> all = actions();
        for (qsizetype index = 0; index < all.size(); ++index) {
            const QString &name = all[index].name;
            QTest::newRow(qPrintable(name + QStringLiteral(": link gone"))) << int(index) << Outage::LinkGone;
            QTest::newRow(qPrintable(name + QStringLiteral(": refusing"))) << int(index) << Outage::Refusing;
            // An action that only reads would not fire the trigger, so it gets two rows of data;
            // one that writes gets three.
            if (!all[index].writes.isEmpty())
                QTest::newRow(qPrintable(name + QStringLiteral(": gone in the write")))
                    << int(index) << Outage::GoneInTheWrite;
        }
    }
    void actionFailsThenWorks()
    {
        QFETCH(int, action);
        QFETCH(Outage, outage);
        const Action step = actions()[action];
        // Declared before the screen and the Server, so it is destroyed after them and the screen
        // can still use the office while it closes.
        Office office(TestEngine::PostgreSql);
        std::unique_ptr<QWidget> screen = step.prepare(office);
        // A box at this point would mean that the preparation itself went wrong, and the case
        // would then test something else.
        QVERIFY2(office.module.toolkit.boxes.isEmpty(), qPrintable(office.module.toolkit.texts().join(u'\n')));
        // Taken after the preparation and before the outage, so the rows inserted for the case
        // belong to the expected state and just the action's own traces count as a difference.
        const Tables before = allRows(office.db);
        Server server(office.db);

        server.goAway(outage, step.writes);
        // The two flags matter for LinkGone alone. While the server refuses, a new connection
        // cannot be made either, and the trigger strikes after the transaction has begun, so in
        // those outages these actions must fail like the others.
        if (outage == Outage::LinkGone && (step.readsOnItsOwnConnection || step.reconnectsAtItsBegin)) {
            office.module.toolkit.clear();
            step.act(office, screen);
            // Boxes of other kinds are allowed, because an action may ask for confirmation or
            // report success.
            QVERIFY2(std::none_of(office.module.toolkit.boxes.cbegin(), office.module.toolkit.boxes.cend(),
                                  [](const auto &box) { return box.kind == Kind::ErrorBox; }),
                     qPrintable(office.module.toolkit.texts().join(u'\n')));
            step.worked(office, *screen);
            // Without this return the action would go on to the loop below, which demands a
            // failure.
            return;
        }
        // Tried again while the server still refuses: the same, and no harm.
        const int attempts = outage == Outage::Refusing ? 2 : 1;
        // Two tries make sense for Refusing alone. After LinkGone the server answers again, so a
        // second try could already succeed.
        for (int attempt = 1; attempt <= attempts; ++attempt) {
            // Cleared for each try, so the last box and the count of boxes below belong to this
            // press.
            office.module.toolkit.clear();
            step.act(office, screen);
            QVERIFY2(tellsDatabaseFailure(office.module.toolkit),
                     qPrintable(office.module.toolkit.texts().join(u'\n')));
            // One failure, one box (and one wait for the server).
            QCOMPARE(std::count_if(office.module.toolkit.boxes.cbegin(), office.module.toolkit.boxes.cend(),
                                   [](const auto &box) { return box.kind == Kind::ErrorBox; }),
                     1);
            // The failure must not have led the program to ask for its own end.
            QCOMPARE(office.module.toolkit.terminateCount, 0);
            // Read through the test's own session, which endSessions spares and the refusal does
            // not touch, so the tables can be compared while the program is cut off.
            QCOMPARE(allRows(office.db), before);
        }

        server.comeBack(outage, step.writes);
        office.module.toolkit.clear();
        // The same screen is used, without preparing it again, so the failed tries must have left
        // its input and mode fit for another press.
        step.act(office, screen);
        QVERIFY2(std::none_of(office.module.toolkit.boxes.cbegin(), office.module.toolkit.boxes.cend(),
                              [](const auto &box) { return box.kind == Kind::ErrorBox; }),
                 qPrintable(office.module.toolkit.texts().join(u'\n')));
        step.worked(office, *screen);
    }

    // The server goes away while a long list is still being read: the error
    // box comes once, the grid keeps the rows that had arrived, and the next
    // action connects again.
    void listReadCutShort_data()
    {
        QTest::addColumn<bool>("overview");
        QTest::newRow("processing list") << false;
        QTest::newRow("overview") << true;
    }
    void listReadCutShort()
    {
        QFETCH(bool, overview);
        // Large enough that the list is still arriving when the sessions are ended; isReading()
        // below confirms it. The same number goes into generate_series and bounds the count of
        // rows kept.
        constexpr int requests = 200000;
        Office office(TestEngine::PostgreSql);
        office.db.exec(requestRows);
        office.db.exec(employeeRow);
        office.db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) "
                                      "select '请假', 'E01', '申请', 1 from generate_series(1, %1)")
                           .arg(requests));
        // Equal to t1 of the workflow, so the processing list takes in the generated requests,
        // which stand at stage 1.
        LoginPosition = QStringLiteral("组长");
        // Connected before the screen opens, so no time goes into connecting while the list is
        // being read.
        Server server(office.db);
        std::unique_ptr<QDialog> screen;
        if (overview)
            screen = std::make_unique<RequestOverviewDialog>();
        else
            screen = std::make_unique<RequestProcessingDialog>();
        screen->show();
        auto *grid = control<DataGrid>(*screen, QStringLiteral("requestGrid"));
        DataSet *list = grid->dataSet();
        // A precondition of the case: with the list already read to its end, losing the session
        // would cut nothing short.
        QVERIFY(list->isReading());

        server.goAway(Outage::LinkGone, {});
        // Waits by running the event loop, which the reading needs in order to notice the lost
        // session. 30 seconds is the limit, not the usual wait.
        QTRY_VERIFY_WITH_TIMEOUT(!list->isReading(), 30000);
        // A reference and not a copy, so the later checks see boxes that arrive in the meantime.
        const RecordingToolkit &boxes = office.module.toolkit;
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.last().kind, Kind::ErrorBox);
        QVERIFY2(boxes.last().text.startsWith(QStringLiteral("数据没有读完")), qPrintable(boxes.last().text));
        const int kept = grid->model()->rowCount();
        // More than none and fewer than 200000: some rows had arrived, and the read was really cut
        // short.
        QVERIFY(kept > 0 && kept < requests);
        QCOMPARE(list->fetchedCount(), kept);
        // Gives a second box time to appear, with the event loop running, before the count is
        // checked again.
        QTest::qWait(100);
        QCOMPARE(boxes.boxes.size(), 1);

        office.module.toolkit.clear();
        if (overview) {
            // The new dialog takes the place of the old one, which is destroyed with its grid and
            // dataset. From here on list must not be used, and grid is looked up again.
            screen = std::make_unique<RequestOverviewDialog>();
            screen->show();
            grid = control<DataGrid>(*screen, QStringLiteral("requestGrid"));
            QTRY_COMPARE_WITH_TIMEOUT(grid->model()->rowCount(), requests, 30000);
        } else {
            // The processing dialog stays open. Clicking a request makes it fetch the employee's
            // name, which needs the connection again, while the cut list keeps its rows and is not
            // read anew.
            clickCell(grid, 0, 1);
            QCOMPARE(control<QLineEdit>(*screen, QStringLiteral("employeeNameEdit"))->text(),
                     QStringLiteral("张三"));
            QCOMPARE(grid->model()->rowCount(), kept);
        }
        QVERIFY2(office.module.toolkit.boxes.isEmpty(), qPrintable(office.module.toolkit.texts().join(u'\n')));
    }
};

// The screens need a QApplication, which this macro sets up. The class with Q_OBJECT stands in a
// source file, so its generated moc code is included below it.
QTEST_MAIN(TestServerGone)
#include "test_server_gone.moc"
