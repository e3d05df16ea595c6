// The login dialog driven like a user, on a real database with the real
// schema: who may log in, what a failed attempt costs, what a successful one
// leaves behind.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/login_dialog.h"
#include "app/main_window.h"
#include "core/app_info.h"
#include "core/config_fixtures.h"
#include "core/login_context.h"
#include "core/mail_sender.h"
#include "core/mail_settings.h"
#include "core/password.h"
#include "support/screen_driver.h"
#include "support/smtp_sink.h"
#include "support/test_database.h"

namespace {

// Expected boxes in the "caption|text" form that boxes() builds. The blank at the start of the
// third caption is part of the comparison.
const QString emptyPasswordBox = QStringLiteral("系统提示|密码不能为空，请重新输入！");
const QString tryAgainBox = QStringLiteral("请重新输入！|密码或工号不正确");
const QString thirdFailureBox = QStringLiteral(" 系统退出|三次登录的用户名或密码错误");

// Hashing is deliberately slow; every fixture shares the same hashes.
const QString &hashOf(const QString &password)
{
    // Lives for the whole run, so a password is hashed once however many fixtures ask for it. The
    // returned reference points into the hash table and may dangle after the next new password is
    // inserted, so callers have to copy it at once, as the fixture does by turning it into a
    // QVariant.
    static QHash<QString, QString> hashes;
    auto found = hashes.find(password);
    if (found == hashes.end())
        found = hashes.insert(password, hashPassword(password));
    return *found;
}

// Accounts and employees with hashed, empty, missing and plain-text passwords.
struct LoginFixture {
    // The dialog member is already constructed when this body runs, but it is shown only after all
    // rows are in. Tests can therefore log in at once, without preparing data of their own.
    explicit LoginFixture(TestEngine engine) : db(engine), module(db)
    {
        addAccount(QStringLiteral("admin"), hashOf(QStringLiteral("Secret")));
        // QString("") is empty but not null, while the QVariant() of the next account binds NULL.
        // The two rows cover both ways in which a password can be absent.
        addAccount(QStringLiteral("nopass"), QString(""));
        addAccount(QStringLiteral("nullpass"), QVariant());
        addAccount(QStringLiteral("old"), QStringLiteral("Plain Pw"));
        // Has the same plain text as "old", so an update that reached more than the row logging in
        // would show here.
        addAccount(QStringLiteral("other"), QStringLiteral("Plain Pw"));
        addEmployee(QStringLiteral("E001"), QStringLiteral("部门经理"), hashOf(QStringLiteral("pw 1")));
        // The position is NULL; a login with this number must give an empty LoginPosition rather
        // than fail.
        addEmployee(QStringLiteral("E002"), QVariant(), hashOf(QStringLiteral("x")));
        addEmployee(QStringLiteral("E003"), QStringLiteral("职员"), QString(""));
        addEmployee(QStringLiteral("E900"), QStringLiteral("职员"), QStringLiteral("Plain Pw"));
        dialog.show();
    }

    void addAccount(const QString &name, const QVariant &password)
    {
        db.exec(QStringLiteral("insert into yhklb (dlyh, pswd) values (:name, :pswd)"),
                {{QStringLiteral("name"), name}, {QStringLiteral("pswd"), password}});
    }

    void addEmployee(const QString &number, const QVariant &position, const QVariant &password)
    {
        db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd) values (:ygh, '某人', :zw, :pswd)"),
                {{QStringLiteral("ygh"), number},
                 {QStringLiteral("zw"), position},
                 {QStringLiteral("pswd"), password}});
    }

    QLineEdit *userName() { return control<QLineEdit>(dialog, QStringLiteral("userNameEdit")); }
    QLineEdit *password() { return control<QLineEdit>(dialog, QStringLiteral("passwordEdit")); }
    QCheckBox *employeeLogin() { return control<QCheckBox>(dialog, QStringLiteral("employeeLoginBox")); }
    QPushButton *button(const char *name) { return control<QPushButton>(dialog, QLatin1String(name)); }

    // Sets all three inputs each time, so nothing is left over from an earlier attempt. click()
    // runs the connected slots before it returns, so callers can check boxes and windows right
    // afterwards.
    void attempt(const QString &name, const QString &typedPassword, bool asEmployee = false)
    {
        userName()->setText(name);
        password()->setText(typedPassword);
        employeeLogin()->setChecked(asEmployee);
        button("okButton")->click();
    }

    // Every box shown so far as "caption|text".
    QStringList boxes() const
    {
        QStringList shown;
        for (const RecordingToolkit::Box &box : module.toolkit.boxes)
            shown.append(box.caption + QLatin1Char('|') + box.text);
        return shown;
    }

    // Table and field names cannot be bound as values, so they are put into the statement with
    // arg(); the name looked for is bound. A NULL password comes back as an empty string.
    QString storedPassword(const QString &table, const QString &nameField, const QString &name)
    {
        return db
            .scalar(QStringLiteral("select pswd from %1 where %2 = :name").arg(table, nameField),
                    {{QStringLiteral("name"), name}})
            .toString();
    }

    // True only when the main window exists, is visible and has replaced the dialog. The null
    // check comes first because there may be no main window before a login.
    bool loggedIn() { return dialog.mainWindow() && dialog.mainWindow()->isVisible() && !dialog.isVisible(); }

    // The order of these three members matters. The module is built on the database, and the
    // dialog comes last, so on destruction the dialog goes first and the database last.
    TestDatabase db;
    TestDataModule module;
    LoginDialog dialog;
};

} // namespace

class TestLoginDialog : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Data given to initTestCase is global: Qt Test runs every test function once for each engine
    // row, combined with the function's own rows, and QFETCH_GLOBAL reads the engine.
    void initTestCase_data() { addEngineRows(); }

    void opensReadyForTheAdministrator()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        LoginFixture f(engine);
        QCOMPARE(f.dialog.windowTitle(), QStringLiteral("系统登录"));
        QCOMPARE(f.dialog.size(), QSize(339, 227));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(f.dialog.minimumSize(), f.dialog.maximumSize());
        QVERIFY(!(f.dialog.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(f.dialog.windowFlags() & Qt::WindowSystemMenuHint));
        QCOMPARE(f.userName()->text(), QStringLiteral("admin"));
        QCOMPARE(f.dialog.focusWidget(), f.userName());
        QVERIFY(!f.employeeLogin()->isChecked());
        QCOMPARE(f.employeeLogin()->text(), QStringLiteral("人员登陆-用户名输入员工号"));

        // Three characters typed, three asterisks shown: the blank is masked like the letters.
        f.password()->setText(QStringLiteral("a b"));
        QCOMPARE(f.password()->displayText(), QStringLiteral("***"));

        // Enter is left to the key handlers: neither button is a default one.
        for (const char *name : {"okButton", "giveUpButton"}) {
            QVERIFY(!f.button(name)->isDefault());
            QVERIFY(!f.button(name)->autoDefault());
        }
        QCOMPARE(f.button("okButton")->text(), QStringLiteral("&O确定"));
        QCOMPARE(f.button("giveUpButton")->text(), QStringLiteral("&C放弃"));

        const QStringList tabOrder{QStringLiteral("userNameEdit"), QStringLiteral("passwordEdit"),
                                   QStringLiteral("employeeLoginBox"), QStringLiteral("okButton"),
                                   QStringLiteral("giveUpButton")};
        // Each pass checks the current widget and then moves on, so the first name is compared
        // with the starting widget itself. The step after the last name is not checked.
        QWidget *widget = f.userName();
        for (const QString &name : tabOrder) {
            QCOMPARE(widget->objectName(), name);
            // The focus chain also holds widgets that the Tab key passes over, such as labels. The
            // inner loop skips them. The chain is a ring, so the search always comes back to a
            // widget that takes Tab.
            do
                widget = widget->nextInFocusChain();
            while (!(widget->focusPolicy() & Qt::TabFocus));
        }
        // A label's shortcut key moves the focus to its buddy, so a wrong buddy would send the
        // user to the wrong box.
        QCOMPARE(control<QLabel>(f.dialog, QStringLiteral("userNameLabel"))->buddy(), f.userName());
        QCOMPARE(control<QLabel>(f.dialog, QStringLiteral("passwordLabel"))->buddy(), f.password());
    }

    // Each character is one attempt: e empty password, w wrong password,
    // r right password, h the dialog hidden and shown again.
    void attemptsCountUntilTheThirdFailure_data()
    {
        QTest::addColumn<QString>("attempts");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("ended");
        QTest::newRow("empty password") << "e" << QStringList{emptyPasswordBox} << false << false;
        QTest::newRow("wrong, then right") << "wr" << QStringList{tryAgainBox} << true << false;
        QTest::newRow("two wrong, then right") << "wwr" << QStringList{tryAgainBox, tryAgainBox} << true << false;
        QTest::newRow("third failure ends the program")
            << "www" << QStringList{tryAgainBox, tryAgainBox, thirdFailureBox} << false << true;
        // Only the w steps count: the second and fourth attempts are failures one and two, and the
        // fifth is the third failure, which brings the final box and ends the program.
        QTest::newRow("empty passwords in between do not count")
            << "eweww"
            << QStringList{emptyPasswordBox, tryAgainBox, emptyPasswordBox, tryAgainBox, thirdFailureBox} << false
            << true;
        // Two failures, then the dialog is hidden and shown, which sets the count back to zero.
        // The last w is failure one again, so it brings the ordinary box; without the reset it
        // would be the third and end the program.
        QTest::newRow("showing the dialog again starts the count afresh")
            << "wwhw" << QStringList{tryAgainBox, tryAgainBox, tryAgainBox} << false << false;
    }

    void attemptsCountUntilTheThirdFailure()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, attempts);
        QFETCH(QStringList, boxes);
        QFETCH(bool, loggedIn);
        QFETCH(bool, ended);
        LoginFixture f(engine);
        for (const QChar step : attempts) {
            switch (step.unicode()) {
            case 'e': f.attempt(QStringLiteral("admin"), QString()); break;
            case 'w': f.attempt(QStringLiteral("admin"), QStringLiteral("wrong")); break;
            case 'r': f.attempt(QStringLiteral("admin"), QStringLiteral("Secret")); break;
            case 'h':
                f.dialog.hide();
                f.dialog.show();
                // Goes on with the next character, past the focus check below, because hiding and
                // showing is not an attempt.
                continue;
            default: QFAIL("unknown step");
            }
            // After a failure the user can retype the password at once. The check is left out once
            // a main window exists or the end of the program was asked for, since the dialog is
            // then no longer in use.
            if (!f.dialog.mainWindow() && f.module.toolkit.terminateCount == 0)
                QCOMPARE(f.dialog.focusWidget(), f.password());
        }
        QCOMPARE(f.boxes(), boxes);
        QCOMPARE(f.loggedIn(), loggedIn);
        // The recording toolkit counts requests to end the program instead of carrying them out,
        // which is why the test can go on checking after the third failure.
        QCOMPARE(f.module.toolkit.terminateCount, ended ? 1 : 0);
        for (const RecordingToolkit::Box &box : f.module.toolkit.boxes)
            QCOMPARE(box.icon, BoxIcon::Information);
    }

    void failedAttemptKeepsWhatWasTyped()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        LoginFixture f(engine);
        // The leading blank shows that a failed attempt does not rewrite the name box, not even
        // with a trimmed name.
        f.attempt(QStringLiteral(" E001"), QStringLiteral("wrong pw"), true);
        QCOMPARE(f.userName()->text(), QStringLiteral(" E001"));
        QCOMPARE(f.password()->text(), QStringLiteral("wrong pw"));
        QVERIFY(f.employeeLogin()->isChecked());
        // The kind of login is set even by a failed attempt, while LoginName stays empty. An empty
        // LoginName, not LoginKind, is therefore the sign that nobody has logged in.
        QCOMPARE(LoginKind, QStringLiteral("0"));
        QVERIFY(LoginName.isEmpty());
        QVERIFY(f.dialog.isVisible());
    }

    void lookUpByKindOfLogin_data()
    {
        QTest::addColumn<bool>("asEmployee");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("employeeNumber");
        QTest::newRow("administrator") << false << "admin"
                                       << "Secret" << true << ""
                                       << "";
        // Blanks around the name are ignored in the look-up, but LoginName keeps the text as
        // typed, here "  admin ", because the test compares it with the untrimmed name.
        QTest::newRow("administrator typed with blanks") << false << "  admin "
                                                         << "Secret" << true << ""
                                                         << "";
        QTest::newRow("employee") << true << "E001"
                                  << "pw 1" << true << "部门经理"
                                  << "E001";
        // LoginName becomes " E001  " but LoginEmployeeNumber becomes "E001". Code that needs the
        // key of the employee row has to use the latter.
        QTest::newRow("employee number typed with blanks") << true << " E001  "
                                                           << "pw 1" << true << "部门经理"
                                                           << "E001";
        QTest::newRow("employee without a position") << true << "E002"
                                                     << "x" << true << ""
                                                     << "E002";
        // Both tables are filled, so this row and the next show that only the table of the chosen
        // kind is searched. A right name and password of the other kind do not help.
        QTest::newRow("employee number looked up as an account") << false << "E001"
                                                                 << "pw 1" << false << ""
                                                                 << "";
        QTest::newRow("account name looked up as an employee") << true << "admin"
                                                               << "Secret" << false << ""
                                                               << "";
        QTest::newRow("password differing in case") << false << "admin"
                                                    << "secret" << false << ""
                                                    << "";
        // Unlike names, passwords are compared exactly: "Secret " with its blank does not match
        // "Secret", just as a different case does not.
        QTest::newRow("password with a trailing blank") << false << "admin"
                                                        << "Secret " << false << ""
                                                        << "";
        QTest::newRow("password with a leading blank") << true << "E001"
                                                       << " pw 1" << false << ""
                                                       << "";
        QTest::newRow("unknown name") << false << "nobody"
                                      << "Secret" << false << ""
                                      << "";
        // A blank is typed rather than nothing, because an empty box would stop at the empty
        // password notice and never get as far as the stored empty password.
        QTest::newRow("account with an empty stored password") << false << "nopass"
                                                               << " " << false << ""
                                                               << "";
        QTest::newRow("account without a stored password") << false << "nullpass"
                                                           << "x" << false << ""
                                                           << "";
        QTest::newRow("employee with an empty stored password") << true << "E003"
                                                                << "x" << false << ""
                                                                << "";
    }

    void lookUpByKindOfLogin()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(bool, asEmployee);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, loggedIn);
        QFETCH(QString, position);
        QFETCH(QString, employeeNumber);
        LoginFixture f(engine);
        f.attempt(name, password, asEmployee);

        // Checked before the branch on success, since it holds for failed attempts as well.
        QCOMPARE(LoginKind, asEmployee ? QStringLiteral("0") : QStringLiteral("1"));
        QCOMPARE(f.loggedIn(), loggedIn);
        if (!loggedIn) {
            QCOMPARE(f.boxes(), QStringList{tryAgainBox});
            QVERIFY(LoginName.isEmpty());
            // Position and number are checked only after a login; a failed row ends here.
            return;
        }
        QVERIFY(f.module.toolkit.boxes.isEmpty());
        QCOMPARE(LoginName, name);
        QCOMPARE(LoginPosition, position);
        QCOMPARE(LoginEmployeeNumber, employeeNumber);
        // A window of its own: it must stay visible while the dialog is hidden.
        QCOMPARE(f.dialog.mainWindow()->parentWidget(), nullptr);
    }

    void plainTextPasswordIsHashedAfterItsLogin_data()
    {
        QTest::addColumn<bool>("asEmployee");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("administrator") << false << "old"
                                       << "Plain Pw" << true;
        QTest::newRow("employee") << true << "E900"
                                  << "Plain Pw" << true;
        QTest::newRow("employee number typed with blanks") << true << " E900 "
                                                           << "Plain Pw" << true;
        // A mismatch must not touch the stored text. "plain pw" differs from "Plain Pw" only in
        // case, so the login fails and the plain text stays.
        QTest::newRow("administrator, case differs") << false << "old"
                                                     << "plain pw" << false;
    }

    void plainTextPasswordIsHashedAfterItsLogin()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(bool, asEmployee);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, loggedIn);
        LoginFixture f(engine);
        const QString table = asEmployee ? QStringLiteral("ygzlb") : QStringLiteral("yhklb");
        const QString nameField = asEmployee ? QStringLiteral("Ygh") : QStringLiteral("dlyh");
        // The row is stored under "E900", while one case types " E900 ". The trimmed name is
        // needed to find the row again when its password is read back.
        const QString storedName = name.trimmed();

        f.attempt(name, password, asEmployee);
        QCOMPARE(f.loggedIn(), loggedIn);
        const QString stored = f.storedPassword(table, nameField, storedName);
        if (!loggedIn) {
            QCOMPARE(stored, QStringLiteral("Plain Pw"));
            return;
        }
        // Two separate demands: the stored text has the form of a hash, and it still matches the
        // password just typed. The first alone would also accept the hash of some other text.
        QVERIFY(isPasswordHash(stored));
        QCOMPARE(checkPassword(password, stored), PasswordCheck::Match);
        // Only the row that logged in changes.
        QCOMPARE(f.storedPassword(QStringLiteral("yhklb"), QStringLiteral("dlyh"), QStringLiteral("other")),
                 QStringLiteral("Plain Pw"));

        // The next run logs in against the hash.
        resetLoginContext();
        // A second dialog on the same database stands for a new start of the program. The login
        // globals were reset just before, so nothing from the first login can help this one.
        LoginDialog nextRun;
        nextRun.show();
        control<QLineEdit>(nextRun, QStringLiteral("userNameEdit"))->setText(name);
        control<QLineEdit>(nextRun, QStringLiteral("passwordEdit"))->setText(password);
        control<QCheckBox>(nextRun, QStringLiteral("employeeLoginBox"))->setChecked(asEmployee);
        control<QPushButton>(nextRun, QStringLiteral("okButton"))->click();
        QVERIFY(nextRun.mainWindow());
        // The text must be identical, not merely match the password: a login against an existing
        // hash leaves the row as it is.
        QCOMPARE(f.storedPassword(table, nameField, storedName), stored);
    }

    // A database made by an older program may declare pswd narrower than a
    // hash. PostgreSQL refuses the hash there, so the plain text stays and the
    // login goes on; SQLite keeps any length, so the hash is stored as usual.
    void plainTextPasswordLogsInOnANarrowColumn_data()
    {
        QTest::addColumn<bool>("asEmployee");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("name");
        QTest::newRow("administrator") << false << "yhklb"
                                       << "old";
        QTest::newRow("employee") << true << "ygzlb"
                                  << "E900";
    }

    void plainTextPasswordLogsInOnANarrowColumn()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(bool, asEmployee);
        QFETCH(QString, table);
        QFETCH(QString, name);
        // LoginFixture is not used here, because the columns have to be narrowed before any row is
        // inserted and its constructor would already have stored hashes.
        TestDatabase db(engine);
        // The 8 characters of "Plain Pw" fit into 20.
        db.narrowPasswordColumns(20);
        db.exec(QStringLiteral("insert into yhklb (dlyh, pswd) values ('old', 'Plain Pw')"));
        db.exec(
            QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd) values ('E900', '某人', '职员', 'Plain Pw')"));
        TestDataModule module(db);

        // Every run logs in, not only the first.
        for (int run = 1; run <= 2; ++run) {
            resetLoginContext();
            // A new dialog for each run, destroyed at the end of the pass. The module lives
            // outside the loop and collects the boxes of both runs, so the empty list checked
            // below covers the earlier run too.
            LoginDialog dialog;
            dialog.show();
            control<QLineEdit>(dialog, QStringLiteral("userNameEdit"))->setText(name);
            control<QLineEdit>(dialog, QStringLiteral("passwordEdit"))->setText(QStringLiteral("Plain Pw"));
            control<QCheckBox>(dialog, QStringLiteral("employeeLoginBox"))->setChecked(asEmployee);
            control<QPushButton>(dialog, QStringLiteral("okButton"))->click();
            QVERIFY2(module.toolkit.boxes.isEmpty(), qPrintable(module.toolkit.texts().join(u'\n')));
            QVERIFY(dialog.mainWindow() && dialog.mainWindow()->isVisible());
            QCOMPARE(LoginName, name);
        }
        // Needs no condition, as it relies on the row inserted above being the only one in the
        // table.
        const QString stored = db.scalar(QStringLiteral("select pswd from %1").arg(table)).toString();
        if (engine == TestEngine::PostgreSql)
            QCOMPARE(stored, QStringLiteral("Plain Pw"));
        else
            QCOMPARE(checkPassword(QStringLiteral("Plain Pw"), stored), PasswordCheck::Match);
    }

    void lookUpThatCannotRunDoesNotCount_data()
    {
        QTest::addColumn<bool>("asEmployee");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("breakIt");
        QTest::addColumn<QString>("repairIt");
        QTest::addColumn<bool>("postgresOnly");
        // Each row breaks the look-up in one way and, where needed, carries the statement that
        // undoes it. Renaming instead of dropping keeps the data, so the login can succeed once
        // the name is back.
        QTest::newRow("account table missing") << false << "admin"
                                               << "Secret"
                                               << "alter table yhklb rename to yhklb_away"
                                               << "alter table yhklb_away rename to yhklb" << false;
        QTest::newRow("password column missing") << false << "admin"
                                                 << "Secret"
                                                 << "alter table yhklb rename column pswd to pswd_away"
                                                 << "alter table yhklb rename column pswd_away to pswd" << false;
        // The password could still be read here; only the position is out of reach. The look-up
        // counts as not run all the same, and LoginPosition must stay empty.
        QTest::newRow("position column missing") << true << "E001"
                                                 << "pw 1"
                                                 << "alter table ygzlb rename column Zw to Zw_away"
                                                 << "alter table ygzlb rename column Zw_away to Zw" << false;
        // The program's session is ended by the server; waiting up to 5 s for
        // it to be gone.
        QTest::newRow("server went away") << false << "admin"
                                          << "Secret"
                                          << "select pg_terminate_backend(pid, 5000) from pg_stat_activity "
                                             "where datname = current_database() and pid <> pg_backend_pid()"
                                          << "" << true;
    }

    void lookUpThatCannotRunDoesNotCount()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(bool, asEmployee);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, breakIt);
        QFETCH(QString, repairIt);
        QFETCH(bool, postgresOnly);
        // SQLite has no server session that could be ended, so that row runs on PostgreSQL only.
        if (postgresOnly && engine != TestEngine::PostgreSql)
            QSKIP("needs a database server");
        LoginFixture f(engine);

        // Failure one is put before the broken look-up on purpose. If the broken look-up were
        // counted, the wrong password after the repair would be number three and end the program;
        // with one and two it brings the ordinary box.
        f.attempt(name, QStringLiteral("wrong"), asEmployee);
        f.db.exec(breakIt);
        f.attempt(name, password, asEmployee);
        // One box from the wrong password and one from the broken look-up, which must be an error
        // box under the program's title and not the notice for a wrong password.
        QCOMPARE(f.module.toolkit.boxes.size(), 2);
        const RecordingToolkit::Box error = f.module.toolkit.last();
        QCOMPARE(error.kind, RecordingToolkit::Kind::ErrorBox);
        QCOMPARE(error.caption, applicationTitle());
        QVERIFY(!error.text.isEmpty());
        QVERIFY(!f.loggedIn());
        QVERIFY(f.dialog.isVisible());
        QVERIFY(LoginName.isEmpty());
        QVERIFY(LoginPosition.isEmpty());
        QCOMPARE(f.password()->text(), password);

        // The row with the ended session has nothing to repair: the attempts below must work on a
        // new connection without help from the test.
        if (!repairIt.isEmpty())
            f.db.exec(repairIt);
        // Still the second failure, not the third; then the login works again.
        f.attempt(name, QStringLiteral("wrong"), asEmployee);
        QCOMPARE(f.boxes().last(), tryAgainBox);
        QCOMPARE(f.module.toolkit.terminateCount, 0);
        f.attempt(name, password, asEmployee);
        QVERIFY(f.loggedIn());
    }

    void enterKeyMovesOnOrLogsIn_data()
    {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("keyIn");
        QTest::addColumn<QString>("focusAfter");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("user name given") << "admin"
                                         << ""
                                         << "userNameEdit"
                                         << "passwordEdit" << QStringList{} << false;
        QTest::newRow("user name empty") << ""
                                         << ""
                                         << "userNameEdit"
                                         << "userNameEdit" << QStringList{} << false;
        // Only a really empty name holds the focus back. Two blanks count as a name here and Enter
        // moves on to the password.
        QTest::newRow("user name of blanks") << "  "
                                             << ""
                                             << "userNameEdit"
                                             << "passwordEdit" << QStringList{} << false;
        QTest::newRow("password empty") << "admin"
                                        << ""
                                        << "passwordEdit"
                                        << "passwordEdit" << QStringList{emptyPasswordBox} << false;
        // focusAfter is left empty because the dialog is hidden after the login and its focus no
        // longer matters.
        QTest::newRow("password right") << "admin"
                                        << "Secret"
                                        << "passwordEdit"
                                        << "" << QStringList{} << true;
    }

    void enterKeyMovesOnOrLogsIn()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, userName);
        QFETCH(QString, password);
        QFETCH(QString, keyIn);
        QFETCH(QString, focusAfter);
        QFETCH(QStringList, boxes);
        QFETCH(bool, loggedIn);
        LoginFixture f(engine);
        f.userName()->setText(userName);
        f.password()->setText(password);
        QLineEdit *box = control<QLineEdit>(f.dialog, keyIn);
        // The focus has to be on the box first, because the check at the end asks where it went
        // from there. With an empty user name it must still be where it started.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(f.boxes(), boxes);
        QCOMPARE(f.loggedIn(), loggedIn);
        if (!focusAfter.isEmpty())
            QCOMPARE(f.dialog.focusWidget()->objectName(), focusAfter);
    }

    void endingTheDialog_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("ended");
        QTest::newRow("放弃") << "放弃" << true;
        QTest::newRow("closing the window") << "close" << true;
        // QDialog rejects and hides itself on Escape by default. This dialog must stay visible and
        // must not end the program, unlike the two other ways.
        QTest::newRow("Escape") << "Escape" << false;
    }

    void endingTheDialog()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, how);
        QFETCH(bool, ended);
        LoginFixture f(engine);
        if (how == QStringLiteral("放弃"))
            f.button("giveUpButton")->click();
        else if (how == QLatin1String("close"))
            f.dialog.close();
        else
            QTest::keyClick(f.userName(), Qt::Key_Escape);
        QCOMPARE(f.module.toolkit.terminateCount, ended ? 1 : 0);
        QVERIFY(f.module.toolkit.boxes.isEmpty());
        if (!ended)
            QVERIFY(f.dialog.isVisible());
    }

    // Mails another workstation left waiting go out once someone logs in.
    void loginSendsWhatWaits_data()
    {
        QTest::addColumn<QString>("typedPassword");
        QTest::addColumn<int>("sent");
        // sent does double duty: it is the number of mails expected and, when 1, also says that
        // the login must succeed.
        QTest::newRow("logged in") << QStringLiteral("Secret") << 1;
        QTest::newRow("wrong password") << QStringLiteral("secret") << 0;
    }
    void loginSendsWhatWaits()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, typedPassword);
        QFETCH(int, sent);
        // The sink's port is known only while it runs, so it has to exist before the settings are
        // written.
        SmtpSink sink;
        ConfigFile config;
        config.write("[mail]\nserver=127.0.0.1:" + QByteArray::number(sink.port())
                     + "\nsecurity=none\nfrom=quorix@example.com\n");
        // Comes after the file is written, so that the settings are read from it, and once more at
        // the end, so that they do not carry over into another test.
        forgetMailSettings();
        LoginFixture f(engine);
        // Puts the mail into the queue before the attempt, so it is already waiting when the login
        // happens.
        f.db.exec(QStringLiteral("insert into 邮件队列 (事物id, 收件人, 主题, 正文) "
                                 "values (1, 'li@example.com', '待审批', '正文')"));

        f.attempt(QStringLiteral("admin"), typedPassword);
        // Sending may still be under way when the click returns, so the messages are counted only
        // after this wait. That also gives the expected 0 its meaning, as a late mail would
        // otherwise go unnoticed.
        waitForMailSender();
        forgetMailSettings();

        QCOMPARE(sink.messages().size(), sent);
        QCOMPARE(f.loggedIn(), sent == 1);
    }

    void mainWindowGoesWithTheDialog()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        // Here the fixture supplies only the database, the module and the accounts; its own dialog
        // is not used.
        LoginFixture f(engine);
        // Held by a unique_ptr so that the test can destroy it at a chosen moment, which the
        // fixture's member does not allow.
        auto dialog = std::make_unique<LoginDialog>();
        dialog->show();
        // Setting the password is enough, because a new dialog already has "admin" in its name
        // box.
        control<QLineEdit>(*dialog, QStringLiteral("passwordEdit"))->setText(QStringLiteral("Secret"));
        control<QPushButton>(*dialog, QStringLiteral("okButton"))->click();
        // A QPointer turns null when its object is deleted. A plain pointer would keep the old
        // address, and the last check could not tell that the window is gone.
        QPointer<MainWindow> main = dialog->mainWindow();
        QVERIFY(main && main->isVisible());
        // The main window has no parent widget, so Qt does not delete it with the dialog by
        // itself; the dialog has to see to it.
        dialog.reset();
        QVERIFY(!main);
    }
};

QTEST_MAIN(TestLoginDialog)
#include "test_login_dialog.moc"
