// The user-management screen and its two dialogs driven like a user, on both
// engines.

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "access/add_user_dialog.h"
#include "access/change_password_dialog.h"
#include "access/user_accounts.h"
#include "app/main_window.h"
#include "core/app_info.h"
#include "core/login_context.h"
#include "core/password.h"
#include "core/trail_chain.h"
#include "recording/recording_toolkit.h"
#include "support/screen_driver.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "widgets/screen_openers.h"

using Kind = RecordingToolkit::Kind;

namespace {

// Also decides the branch in changePassword(): a row with this notice expects a new hash, a row
// with another notice expects a refusal.
const QString changedNotice = QStringLiteral("密码修改成功");
const QString vanishedNotice = QStringLiteral("该用户已不存在，密码没有修改");

// Finds windows by type among the top-level widgets. Hidden ones are included, so a dialog that
// was closed but not deleted still turns up here.
template <class Window> QList<Window *> windowsOf()
{
    QList<Window *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<Window *>(widget))
            found.append(window);
    }
    return found;
}

// One database with its data module for one case, plus direct SQL access to yhklb, so that results
// are checked in the table and not only on the screen.
struct Fixture {
    explicit Fixture(TestEngine engine) : db(engine), module(db) {}
    ~Fixture()
    {
        // The dialogs belong to the application: nothing else removes them.
        qDeleteAll(windowsOf<AddUserDialog>());
        // The destructor body runs before the members are destroyed, so the windows go while the
        // data module and the database still exist.
        qDeleteAll(windowsOf<ChangePasswordDialog>());
        qDeleteAll(windowsOf<UserAccountsWindow>());
    }

    // Writes the password exactly as given, past the dialogs and their hashing, so a case can set
    // up a hash as well as the plain text of an old account.
    void addAccount(const QString &name, const QString &storedPassword)
    {
        db.exec(QStringLiteral("insert into yhklb (dlyh, pswd) values (:dlyh, :pswd)"),
                {{QStringLiteral("dlyh"), name}, {QStringLiteral("pswd"), storedPassword}});
    }
    // Sorted by name, so expected lists are written in alphabetical order and not in the order of
    // insertion.
    QStringList accounts() { return db.rows(QStringLiteral("select dlyh from yhklb order by dlyh")); }
    QString storedPassword(const QString &name)
    {
        return db
            .scalar(QStringLiteral("select pswd from yhklb where dlyh = :dlyh"), {{QStringLiteral("dlyh"), name}})
            .toString();
    }

    TestDatabase db;
    TestDataModule module;
};

// The focus checks need an active window. Failing to get one only prints a warning here, and the
// case goes on to its own checks.
void activate(QWidget *window)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        qWarning("%s did not become active", qPrintable(window->objectName()));
}

// As the menu opens it: a new window, then its list run at once.
UserAccountsWindow *openScreen()
{
    // The opener also leaves the new screen in UserAccountsWindow::newest, and that is the screen
    // whose list the dialogs refresh.
    UserAccountsWindow *screen = openNewWindow(&UserAccountsWindow::newest);
    screen->reopenList();
    activate(screen);
    return screen;
}

QPushButton *button(QWidget *window, const QString &name) { return control<QPushButton>(*window, name); }
QLineEdit *box(QWidget *window, const QString &name) { return control<QLineEdit>(*window, name); }
DataGrid *grid(QWidget *window) { return control<DataGrid>(*window, QStringLiteral("accountGrid")); }

// Sends mouse events to the middle of the button, as a user would, and returns once the click has
// been handled.
void press(QWidget *window, const QString &name) { QTest::mouseClick(button(window, name), Qt::LeftButton); }

QStringList gridTexts(QWidget *window, int column = 0)
{
    const QAbstractItemModel *model = grid(window)->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, column).data().toString());
    return texts;
}

// Finds the row by its text in the first column, then clicks into the viewport, because
// visualRect() gives viewport coordinates. The comparison is exact, so a name with a trailing
// blank is not found under the name without it.
void selectAccount(UserAccountsWindow *screen, const QString &name)
{
    const int row = int(gridTexts(screen).indexOf(name));
    QVERIFY2(row >= 0, qPrintable(name));
    DataGrid *view = grid(screen);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 0)).center());
}

// Presses a screen button and returns the dialog that it created.
template <class Dialog> Dialog *pressForDialog(UserAccountsWindow *screen, const QString &buttonName)
{
    // Earlier dialogs stay top-level widgets even when hidden, so the new one is recognised as the
    // one that was not there before the press. This works because the press returns while the
    // dialog is still open. A null result means that no dialog was created, and the callers check
    // for it.
    const QList<Dialog *> before = windowsOf<Dialog>();
    press(screen, buttonName);
    for (Dialog *dialog : windowsOf<Dialog>()) {
        if (!before.contains(dialog)) {
            activate(dialog);
            return dialog;
        }
    }
    return nullptr;
}

} // namespace

class TestUserAccounts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }

    void listShowsAccountsWithMaskedPasswords()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        f.addAccount(QStringLiteral("system"), hashPassword(QStringLiteral("secret")));
        f.addAccount(QStringLiteral("legacy"), QStringLiteral("plain"));

        UserAccountsWindow *screen = openScreen();

        QCOMPARE(screen->objectName(), QStringLiteral("frm_yhgl"));
        QCOMPARE(screen->windowTitle(), QStringLiteral("用户管理"));
        QCOMPARE(screen->size(), QSize(268, 337));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(screen->minimumSize(), screen->maximumSize());
        const QAbstractItemModel *model = grid(screen)->model();
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("用户名"));
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("密码"));
        // The list is in the order of insertion here, not sorted by name as accounts() is.
        QCOMPARE(gridTexts(screen), (QStringList{QStringLiteral("system"), QStringLiteral("legacy")}));
        // A hash and a plain-text password show the same mask, so the list does not tell which
        // kind is stored.
        QCOMPARE(gridTexts(screen, 1), (QStringList{passwordMask(), passwordMask()}));
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
    }

    void menuEntryOpensAFreshScreenEachTime()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        f.addAccount(QStringLiteral("system"), QStringLiteral("x"));
        LoginKind = QStringLiteral("1");
        MainWindow main(nullptr);
        main.show();

        main.entry(QStringLiteral("actionUserAccounts"))->trigger();
        // newest is overwritten by the next opening, so the first screen is kept in a pointer of
        // its own before the second trigger.
        QPointer<UserAccountsWindow> first = UserAccountsWindow::newest;
        main.entry(QStringLiteral("actionUserAccounts"))->trigger();

        QVERIFY(first && UserAccountsWindow::newest && first != UserAccountsWindow::newest);
        QCOMPARE(windowsOf<UserAccountsWindow>().size(), 2);
        QVERIFY(UserAccountsWindow::newest->isVisible());
        QCOMPARE(gridTexts(first), QStringList{QStringLiteral("system")});
        QCOMPARE(gridTexts(UserAccountsWindow::newest), QStringList{QStringLiteral("system")});
        QVERIFY(f.module.toolkit.boxes.isEmpty());
    }

    // asked tells whether the screen puts its question at all, confirm is the answer it would get,
    // and left is what the table holds afterwards, in alphabetical order.
    void deleteProtectsOnlyTheExactSystemName_data()
    {
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QStringList>("left");

        QTest::newRow("an ordinary account")
            << QStringList{QStringLiteral("admin"), QStringLiteral("system")} << QStringLiteral("admin") << true
            << true << QStringList{QStringLiteral("system")};
        QTest::newRow("Cancel keeps it")
            << QStringList{QStringLiteral("admin"), QStringLiteral("system")} << QStringLiteral("admin") << false
            << true << QStringList{QStringLiteral("admin"), QStringLiteral("system")};
        // The name is refused before any question, so the prepared answer is not used and both
        // accounts stay.
        QTest::newRow("system") << QStringList{QStringLiteral("admin"), QStringLiteral("system")}
                                << QStringLiteral("system") << true << false
                                << QStringList{QStringLiteral("admin"), QStringLiteral("system")};
        // The protection compares case too: SYSTEM is an ordinary account and goes once the
        // question is confirmed.
        QTest::newRow("system in capitals")
            << QStringList{QStringLiteral("SYSTEM"), QStringLiteral("admin")} << QStringLiteral("SYSTEM") << true
            << true << QStringList{QStringLiteral("admin")};
        // The trailing blank makes it another name, so it is not protected.
        QTest::newRow("system with a blank")
            << QStringList{QStringLiteral("admin"), QStringLiteral("system ")} << QStringLiteral("system ") << true
            << true << QStringList{QStringLiteral("admin")};
        // With nothing selected the question still comes, with no name after its text, and
        // confirming it deletes nothing.
        QTest::newRow("empty list") << QStringList() << QString() << true << true << QStringList();
    }

    void deleteProtectsOnlyTheExactSystemName()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QStringList, accounts);
        QFETCH(QString, selected);
        QFETCH(bool, confirm);
        QFETCH(bool, asked);
        QFETCH(QStringList, left);
        Fixture f(engine);
        for (const QString &name : accounts)
            f.addAccount(name, QStringLiteral("x"));
        UserAccountsWindow *screen = openScreen();
        if (!accounts.isEmpty())
            selectAccount(screen, selected);

        // The answer must be ready before the press, because the box is shown and answered while
        // the click is being handled.
        f.module.toolkit.setNextAnswer(confirm);
        press(screen, QStringLiteral("deleteButton"));

        // One box in either case, the question or the refusal, and no further message after a
        // deletion.
        QCOMPARE(f.module.toolkit.boxes.size(), 1);
        const RecordingToolkit::Box shown = f.module.toolkit.last();
        if (asked) {
            QCOMPARE(shown.kind, Kind::Confirm);
            QCOMPARE(shown.text, QStringLiteral("是否删除用户") + selected);
            QCOMPARE(shown.caption, QStringLiteral("确认要删除吗？"));
            QCOMPARE(shown.icon, BoxIcon::Information);
        } else {
            QCOMPARE(shown.kind, Kind::PlainNotice);
            QCOMPARE(shown.text, QStringLiteral("你不能删除系统用户"));
        }
        QCOMPARE(f.accounts(), left);
        // The grid keeps its own order while left is alphabetical, so the texts are sorted before
        // they are compared.
        QStringList listed = gridTexts(screen);
        listed.sort();
        QCOMPARE(listed, left);
    }

    // storedAs steers the case: a name there means success without a box, an empty one means that
    // notice, caption and focused describe the refusal. verifies is the password that the new hash
    // has to match.
    void addAccount_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("verification");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QString>("storedAs");
        QTest::addColumn<QString>("verifies");

        const QString title = applicationTitle();
        // Name and password both lose their outer blanks before they are stored: the account is
        // found as li, and its hash has to match pw.
        QTest::newRow("trimmed name and password")
            << QStringLiteral("  li  ") << QStringLiteral(" pw ") << QStringLiteral(" pw ") << QString()
            << QString() << QString() << QStringLiteral("li") << QStringLiteral("pw");
        // An empty password is allowed, and it is still stored as a hash, which the empty text
        // matches.
        QTest::newRow("empty password") << QStringLiteral("wang") << QString() << QString() << QString()
                                        << QString() << QString() << QStringLiteral("wang") << QString();
        QTest::newRow("blank name") << QStringLiteral("   ") << QStringLiteral("pw") << QStringLiteral("pw")
                                    << QStringLiteral("请输入用户名") << title << QStringLiteral("userNameEdit")
                                    << QString() << QString();
        // The name is trimmed before the search for an existing one, so the leading blank does not
        // make a second admin.
        QTest::newRow("existing name") << QStringLiteral(" admin") << QStringLiteral("pw") << QStringLiteral("pw")
                                       << QStringLiteral("此用户已经存在") << QStringLiteral("请修改!")
                                       << QStringLiteral("userNameEdit") << QString() << QString();
        // Names that differ only in case count as the same here, on both engines, although the
        // delete protection tells SYSTEM from system.
        QTest::newRow("existing name in capitals")
            << QStringLiteral("ADMIN") << QStringLiteral("pw") << QStringLiteral("pw")
            << QStringLiteral("此用户已经存在") << QStringLiteral("请修改!") << QStringLiteral("userNameEdit")
            << QString() << QString();
        // The two passwords are compared as typed. If they were trimmed first, they would be equal
        // and the account would be added.
        QTest::newRow("verification differs by a blank")
            << QStringLiteral("li") << QStringLiteral("pw") << QStringLiteral("pw ")
            << QStringLiteral("密码和校验密码不同,请修改！") << title << QStringLiteral("verificationEdit")
            << QString() << QString();
    }

    void addAccount()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, verification);
        QFETCH(QString, notice);
        QFETCH(QString, caption);
        QFETCH(QString, focused);
        QFETCH(QString, storedAs);
        QFETCH(QString, verifies);
        Fixture f(engine);
        f.addAccount(QStringLiteral("admin"), QStringLiteral("x"));
        UserAccountsWindow *screen = openScreen();
        auto *dialog = pressForDialog<AddUserDialog>(screen, QStringLiteral("addButton"));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("增加用户"));
        // pressForDialog() has only activated the dialog, so this is the focus it opens with.
        QCOMPARE(dialog->focusWidget(), box(dialog, QStringLiteral("userNameEdit")));

        box(dialog, QStringLiteral("userNameEdit"))->setText(name);
        box(dialog, QStringLiteral("passwordEdit"))->setText(password);
        box(dialog, QStringLiteral("verificationEdit"))->setText(verification);
        press(dialog, QStringLiteral("confirmButton"));

        // The dialog stays open with what was typed.
        QVERIFY(dialog->isVisible());
        // name still has its blanks: trimming affects what is stored, not what the box shows.
        QCOMPARE(box(dialog, QStringLiteral("userNameEdit"))->text(), name);
        // A refusal must give its reason once, put the focus on the box to correct and leave admin
        // as the only account.
        if (storedAs.isEmpty()) {
            QCOMPARE(f.module.toolkit.texts(), QStringList{notice});
            QCOMPARE(f.module.toolkit.last().caption, caption);
            QCOMPARE(dialog->focusWidget()->objectName(), focused);
            QCOMPARE(f.accounts(), QStringList{QStringLiteral("admin")});
            return;
        }
        QVERIFY(f.module.toolkit.boxes.isEmpty());
        // The stored text is tested through checkPassword() and not against a fixed hash;
        // isPasswordHash() first rules out that plain text was stored.
        const QString stored = f.storedPassword(storedAs);
        QVERIFY(isPasswordHash(stored));
        QCOMPARE(checkPassword(verifies, stored), PasswordCheck::Match);
        // The new account is listed without another reopenList() by the test: the dialog has
        // refreshed the screen.
        QCOMPARE(gridTexts(screen), (QStringList{QStringLiteral("admin"), storedAs}));
    }

    // admin is stored as a hash of adm and legacy as the plain text old, so the rows cover both
    // kinds of stored password. focused stays empty where the change succeeds, since the dialog is
    // then closed.
    void changePassword_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("verification");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("focused");

        // The new password is trimmed too: typed with a blank on either side, it has to match as
        // neu afterwards.
        QTest::newRow("changed") << QStringLiteral("admin") << QStringLiteral("adm") << QStringLiteral(" neu ")
                                 << QStringLiteral(" neu ") << changedNotice << QString();
        // Blanks around the old password are dropped before it is checked, so this still passes
        // for adm.
        QTest::newRow("old password typed with blanks")
            << QStringLiteral("admin") << QStringLiteral("  adm ") << QStringLiteral("neu")
            << QStringLiteral("neu") << changedNotice << QString();
        // A plain-text password still lets its owner change it, and the change replaces it with a
        // hash.
        QTest::newRow("old plain-text password")
            << QStringLiteral("legacy") << QStringLiteral("old") << QStringLiteral("neu") << QStringLiteral("neu")
            << changedNotice << QString();
        // Blanks are forgiven but case is not: ADM does not pass for adm.
        QTest::newRow("old password in another case")
            << QStringLiteral("admin") << QStringLiteral("ADM") << QStringLiteral("neu") << QStringLiteral("neu")
            << QStringLiteral("输入原密码不正确") << QStringLiteral("oldPasswordEdit");
        QTest::newRow("wrong plain-text password")
            << QStringLiteral("legacy") << QStringLiteral("0ld") << QStringLiteral("neu") << QStringLiteral("neu")
            << QStringLiteral("输入原密码不正确") << QStringLiteral("oldPasswordEdit");
        // The two entries are compared with their blanks. The focus goes to the new password here,
        // while the add dialog sends it to the verification.
        QTest::newRow("verification differs")
            << QStringLiteral("admin") << QStringLiteral("adm") << QStringLiteral("neu") << QStringLiteral("neu ")
            << QStringLiteral("新密码和校验密码不同,请修改！") << QStringLiteral("newPasswordEdit");
    }

    void changePassword()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, account);
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, verification);
        QFETCH(QString, notice);
        QFETCH(QString, focused);
        Fixture f(engine);
        f.addAccount(QStringLiteral("admin"), hashPassword(QStringLiteral("adm")));
        f.addAccount(QStringLiteral("legacy"), QStringLiteral("old"));
        // Kept to show that a refusal leaves the stored text exactly as it was.
        const QString before = f.storedPassword(account);
        UserAccountsWindow *screen = openScreen();
        selectAccount(screen, account);
        auto *dialog = pressForDialog<ChangePasswordDialog>(screen, QStringLiteral("changeButton"));
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("修改密码"));
        QCOMPARE(box(dialog, QStringLiteral("userNameEdit"))->text(), account);
        QVERIFY(!box(dialog, QStringLiteral("userNameEdit"))->isEnabled());

        box(dialog, QStringLiteral("oldPasswordEdit"))->setText(oldPassword);
        box(dialog, QStringLiteral("newPasswordEdit"))->setText(newPassword);
        box(dialog, QStringLiteral("verificationEdit"))->setText(verification);
        press(dialog, QStringLiteral("confirmButton"));

        // Success and refusal both give exactly one plain notice; only the text tells them apart.
        QCOMPARE(f.module.toolkit.texts(), QStringList{notice});
        QCOMPARE(f.module.toolkit.last().kind, Kind::PlainNotice);
        if (notice != changedNotice) {
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->focusWidget()->objectName(), focused);
            QCOMPARE(f.storedPassword(account), before);
            return;
        }
        // Unlike the add dialog, which stays open after success, this one closes.
        QVERIFY(!dialog->isVisible());
        const QString stored = f.storedPassword(account);
        QVERIFY(isPasswordHash(stored));
        QCOMPARE(checkPassword(newPassword.trimmed(), stored), PasswordCheck::Match);
        // The other account is untouched.
        const QString other =
            account == QStringLiteral("admin") ? QStringLiteral("legacy") : QStringLiteral("admin");
        // An update that missed its condition on the account would have put the same text into
        // both rows.
        QVERIFY(f.storedPassword(other) != stored);
        QCOMPARE(f.accounts(), (QStringList{QStringLiteral("admin"), QStringLiteral("legacy")}));
    }

    // Adding an account, changing its password and deleting it each write
    // a row of 设置记录 with the change; a password never reaches it.
    void eachChangeOfAnAccountIsRecorded()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        f.addAccount(QStringLiteral("admin"), QStringLiteral("x"));
        LoginKind = QStringLiteral("1");
        // This name is expected as 操作人 in the trail. The admin account itself was inserted by SQL,
        // so it leaves no row there.
        LoginName = QStringLiteral("admin");
        UserAccountsWindow *screen = openScreen();
        auto *adding = pressForDialog<AddUserDialog>(screen, QStringLiteral("addButton"));
        QVERIFY(adding);
        box(adding, QStringLiteral("userNameEdit"))->setText(QStringLiteral("boss"));
        box(adding, QStringLiteral("passwordEdit"))->setText(QStringLiteral("first secret"));
        box(adding, QStringLiteral("verificationEdit"))->setText(QStringLiteral("first secret"));
        press(adding, QStringLiteral("confirmButton"));
        // boss can be selected because the add dialog has already refreshed the list.
        selectAccount(screen, QStringLiteral("boss"));
        auto *changing = pressForDialog<ChangePasswordDialog>(screen, QStringLiteral("changeButton"));
        QVERIFY(changing);
        box(changing, QStringLiteral("oldPasswordEdit"))->setText(QStringLiteral("first secret"));
        box(changing, QStringLiteral("newPasswordEdit"))->setText(QStringLiteral("second secret"));
        box(changing, QStringLiteral("verificationEdit"))->setText(QStringLiteral("second secret"));
        press(changing, QStringLiteral("confirmButton"));
        selectAccount(screen, QStringLiteral("boss"));
        f.module.toolkit.setNextAnswer(true);
        press(screen, QStringLiteral("deleteButton"));

        QCOMPARE(f.accounts(), QStringList{QStringLiteral("admin")});
        // Each row is read as one text with | between the columns. An addition has no values
        // before it and a deletion none after it. For the password change the trail holds fixed
        // words in place of the old and the new secret.
        QCOMPARE(
            f.db.rows(QStringLiteral("select 对象, 键, 动作, 修改前, 修改后, 操作人 from 设置记录 order by id")),
            (QStringList{"管理员|boss|增加|<null>|dlyh=boss|admin",
                         "管理员|boss|修改|pswd=（原密码）|pswd=（新密码）|admin",
                         "管理员|boss|删除|dlyh=boss|<null>|admin"}));
        QVERIFY(!checkChain(f.db.connection(), settingsChain(), QByteArray()).broken);
        resetLoginContext();
    }

    // There are two ways to have no account behind the dialog: it is deleted after the dialog has
    // opened, or the list was empty from the start and the dialog opened without one.
    void changeForAnAccountThatIsGoneWritesNothing_data()
    {
        QTest::addColumn<bool>("deletedMeanwhile");
        QTest::newRow("deleted meanwhile") << true;
        QTest::newRow("empty list") << false;
    }

    void changeForAnAccountThatIsGoneWritesNothing()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(bool, deletedMeanwhile);
        Fixture f(engine);
        if (deletedMeanwhile)
            f.addAccount(QStringLiteral("admin"), QStringLiteral("adm"));
        UserAccountsWindow *screen = openScreen();
        auto *dialog = pressForDialog<ChangePasswordDialog>(screen, QStringLiteral("changeButton"));
        QVERIFY(dialog);
        if (deletedMeanwhile) {
            // Deleted by SQL behind the screen's back, so the grid still lists admin until the
            // dialog reacts.
            f.db.exec(QStringLiteral("delete from yhklb"));
            box(dialog, QStringLiteral("oldPasswordEdit"))->setText(QStringLiteral("adm"));
        }
        // With the empty list the old password is left blank, and the notice must still be that
        // the user is gone, not that the old password is wrong.
        box(dialog, QStringLiteral("newPasswordEdit"))->setText(QStringLiteral("neu"));
        box(dialog, QStringLiteral("verificationEdit"))->setText(QStringLiteral("neu"));
        press(dialog, QStringLiteral("confirmButton"));

        QCOMPARE(f.module.toolkit.texts(), QStringList{vanishedNotice});
        // A count of 0 shows that the change has not brought the account back.
        QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from yhklb")).toInt(), 0);
        QVERIFY(dialog->isVisible());
        // The screen no longer lists what is gone.
        QVERIFY(gridTexts(screen).isEmpty());
    }

    // On a password column narrower than a hash (a database of an older
    // program, not yet upgraded) nothing is stored and the user is told why
    // and what widens it. SQLite keeps any length: there it simply works.
    void narrowPasswordColumnRefusesANewPassword_data()
    {
        QTest::addColumn<bool>("changing");
        QTest::newRow("add an account") << false;
        QTest::newRow("change a password") << true;
    }

    void narrowPasswordColumnRefusesANewPassword()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(bool, changing);
        Fixture f(engine);
        // The column is narrowed before the account is added: the three letters of its password
        // fit into 20 characters, a hash does not.
        f.db.narrowPasswordColumns(20);
        f.addAccount(QStringLiteral("legacy"), QStringLiteral("old"));
        // legacy is the only account, and the change dialog takes it without a click on its row.
        UserAccountsWindow *screen = openScreen();
        QDialog *dialog = nullptr;
        if (changing) {
            dialog = pressForDialog<ChangePasswordDialog>(screen, QStringLiteral("changeButton"));
            QVERIFY(dialog);
            box(dialog, QStringLiteral("oldPasswordEdit"))->setText(QStringLiteral("old"));
            box(dialog, QStringLiteral("newPasswordEdit"))->setText(QStringLiteral("neu"));
            box(dialog, QStringLiteral("verificationEdit"))->setText(QStringLiteral("neu"));
        } else {
            dialog = pressForDialog<AddUserDialog>(screen, QStringLiteral("addButton"));
            QVERIFY(dialog);
            box(dialog, QStringLiteral("userNameEdit"))->setText(QStringLiteral("li"));
            box(dialog, QStringLiteral("passwordEdit"))->setText(QStringLiteral("neu"));
            box(dialog, QStringLiteral("verificationEdit"))->setText(QStringLiteral("neu"));
        }
        press(dialog, QStringLiteral("confirmButton"));

        const QString name = changing ? QStringLiteral("legacy") : QStringLiteral("li");
        // On SQLite the case ends here, because the checks below describe a refusal that only the
        // other engine gives.
        if (engine == TestEngine::Sqlite) {
            QCOMPARE(checkPassword(QStringLiteral("neu"), f.storedPassword(name)), PasswordCheck::Match);
            return;
        }
        // A single message has to name the table, say that the column is too narrow and give the
        // command that widens it.
        QCOMPARE(f.module.toolkit.boxes.size(), 1);
        const RecordingToolkit::Box told = f.module.toolkit.last();
        QCOMPARE(told.kind, Kind::Notice);
        QVERIFY2(told.text.contains(QStringLiteral("yhklb")) && told.text.contains(QStringLiteral("太窄"))
                     && told.text.contains(QStringLiteral("quorix-admin upgrade")),
                 qPrintable(told.text));
        QVERIFY(dialog->isVisible());
        QCOMPARE(f.accounts(), QStringList{QStringLiteral("legacy")});
        QCOMPARE(f.storedPassword(QStringLiteral("legacy")), QStringLiteral("old"));
    }

    void dialogsRefreshTheNewestOpenScreen()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        f.addAccount(QStringLiteral("admin"), QStringLiteral("x"));
        UserAccountsWindow *older = openScreen();
        UserAccountsWindow *newest = openScreen();
        // Both dialogs are opened from the older screen, to show that the refresh goes to the
        // newest screen and not to the one that opened them.
        activate(older);
        auto *dialog = pressForDialog<AddUserDialog>(older, QStringLiteral("addButton"));
        auto *another = pressForDialog<AddUserDialog>(older, QStringLiteral("addButton"));
        QVERIFY(dialog && another && dialog != another);

        box(dialog, QStringLiteral("userNameEdit"))->setText(QStringLiteral("li"));
        press(dialog, QStringLiteral("confirmButton"));
        QCOMPARE(gridTexts(newest), (QStringList{QStringLiteral("admin"), QStringLiteral("li")}));
        QCOMPARE(gridTexts(older), QStringList{QStringLiteral("admin")});

        // With the newest screen closed, an addition still lands; no list is refreshed.
        activate(newest);
        press(newest, QStringLiteral("closeButton"));
        // The closed screen is deleted later from the event loop, so the check repeats until the
        // pointer is empty. Only then is there no newest screen for the dialog to refresh.
        QTRY_VERIFY(UserAccountsWindow::newest.isNull());
        activate(dialog);
        // The same dialog is used again, since it stayed open after adding li.
        box(dialog, QStringLiteral("userNameEdit"))->setText(QStringLiteral("wang"));
        press(dialog, QStringLiteral("confirmButton"));
        QVERIFY(f.module.toolkit.boxes.isEmpty());
        QCOMPARE(f.accounts(),
                 (QStringList{QStringLiteral("admin"), QStringLiteral("li"), QStringLiteral("wang")}));
        QCOMPARE(gridTexts(older), QStringList{QStringLiteral("admin")});

        // Closing a dialog only hides it.
        QPointer<AddUserDialog> closed = another;
        press(another, QStringLiteral("closeButton"));
        // If closing had scheduled a deletion, this would carry it out. The pointer staying set
        // proves that the dialog lives on, hidden, until Fixture removes it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(closed);
        QVERIFY(!closed->isVisible());
    }
};

QTEST_MAIN(TestUserAccounts)
#include "test_user_accounts.moc"
