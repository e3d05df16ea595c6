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
#include "access/main_window.h"
#include "widgets/screen_openers.h"
#include "access/user_accounts.h"
#include "core/app_info.h"
#include "widgets/data_grid.h"
#include "core/login_context.h"
#include "core/password.h"
#include "core/recording_toolkit.h"
#include "support/test_database.h"

using namespace Qt::StringLiterals;
using Kind = RecordingToolkit::Kind;

namespace {

const QString changedNotice = u"密码修改成功"_s;
const QString vanishedNotice = u"该用户已不存在，密码没有修改"_s;

template <class Window>
QList<Window *> windowsOf()
{
    QList<Window *> found;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<Window *>(widget))
            found.append(window);
    }
    return found;
}

struct Fixture {
    explicit Fixture(TestEngine engine) : db(engine), module(db) {}
    ~Fixture()
    {
        // The dialogs belong to the application: nothing else removes them.
        qDeleteAll(windowsOf<TFrm_adduser>());
        qDeleteAll(windowsOf<TFrm_changepawd>());
        qDeleteAll(windowsOf<Tfrm_yhgl>());
    }

    void addAccount(const QString &name, const QString &storedPassword)
    {
        db.exec(u"insert into yhklb (dlyh, pswd) values (:dlyh, :pswd)"_s,
                {{u"dlyh"_s, name}, {u"pswd"_s, storedPassword}});
    }
    QStringList accounts() { return db.rows(u"select dlyh from yhklb order by dlyh"_s); }
    QString storedPassword(const QString &name)
    {
        return db.scalar(u"select pswd from yhklb where dlyh = :dlyh"_s, {{u"dlyh"_s, name}}).toString();
    }

    TestDatabase db;
    TestDataModule module;
};

void activate(QWidget *window)
{
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window))
        qWarning("%s did not become active", qPrintable(window->objectName()));
}

// As the menu opens it: a new window, then its list run at once.
Tfrm_yhgl *openScreen()
{
    Tfrm_yhgl *screen = openNewWindow(&frm_yhgl);
    screen->reopenList();
    activate(screen);
    return screen;
}

QPushButton *button(QWidget *window, const QString &name)
{
    return window->findChild<QPushButton *>(name);
}
QLineEdit *box(QWidget *window, const QString &name) { return window->findChild<QLineEdit *>(name); }
DataGrid *grid(QWidget *window) { return window->findChild<DataGrid *>(u"DBGrid1"_s); }

void press(QWidget *window, const QString &name)
{
    QTest::mouseClick(button(window, name), Qt::LeftButton);
}

QStringList gridTexts(QWidget *window, int column = 0)
{
    const QAbstractItemModel *model = grid(window)->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, column).data().toString());
    return texts;
}

void selectAccount(Tfrm_yhgl *screen, const QString &name)
{
    const int row = int(gridTexts(screen).indexOf(name));
    QVERIFY2(row >= 0, qPrintable(name));
    DataGrid *view = grid(screen);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 0)).center());
}

// Presses a screen button and returns the dialog that it created.
template <class Dialog>
Dialog *pressForDialog(Tfrm_yhgl *screen, const QString &buttonName)
{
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
        f.addAccount(u"system"_s, hashPassword(u"secret"_s));
        f.addAccount(u"legacy"_s, u"plain"_s);

        Tfrm_yhgl *screen = openScreen();

        QCOMPARE(screen->objectName(), u"frm_yhgl"_s);
        QCOMPARE(screen->windowTitle(), u"用户管理"_s);
        QCOMPARE(screen->size(), QSize(268, 337));
        QCOMPARE(screen->minimumSize(), screen->maximumSize());
        const QAbstractItemModel *model = grid(screen)->model();
        QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), u"用户名"_s);
        QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), u"密码"_s);
        QCOMPARE(gridTexts(screen), (QStringList{u"system"_s, u"legacy"_s}));
        QCOMPARE(gridTexts(screen, 1), (QStringList{passwordMask(), passwordMask()}));
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
    }

    void menuEntryOpensAFreshScreenEachTime()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        f.addAccount(u"system"_s, u"x"_s);
        LoginKind = u"1"_s;
        TFrm_main main(nullptr);
        main.show();

        main.entry(u"N_yhwh"_s)->trigger();
        QPointer<Tfrm_yhgl> first = frm_yhgl;
        main.entry(u"N_yhwh"_s)->trigger();

        QVERIFY(first && frm_yhgl && first != frm_yhgl);
        QCOMPARE(windowsOf<Tfrm_yhgl>().size(), 2);
        QVERIFY(frm_yhgl->isVisible());
        QCOMPARE(gridTexts(first), QStringList{u"system"_s});
        QCOMPARE(gridTexts(frm_yhgl), QStringList{u"system"_s});
        QVERIFY(f.module.toolkit.boxes.isEmpty());
    }

    void deleteProtectsOnlyTheExactSystemName_data()
    {
        QTest::addColumn<QStringList>("accounts");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QStringList>("left");

        QTest::newRow("an ordinary account") << QStringList{u"admin"_s, u"system"_s} << u"admin"_s
                                             << true << true << QStringList{u"system"_s};
        QTest::newRow("Cancel keeps it") << QStringList{u"admin"_s, u"system"_s} << u"admin"_s << false
                                         << true << QStringList{u"admin"_s, u"system"_s};
        QTest::newRow("system") << QStringList{u"admin"_s, u"system"_s} << u"system"_s << true << false
                                << QStringList{u"admin"_s, u"system"_s};
        QTest::newRow("system in capitals") << QStringList{u"SYSTEM"_s, u"admin"_s} << u"SYSTEM"_s
                                            << true << true << QStringList{u"admin"_s};
        QTest::newRow("system with a blank") << QStringList{u"admin"_s, u"system "_s} << u"system "_s
                                             << true << true << QStringList{u"admin"_s};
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
            f.addAccount(name, u"x"_s);
        Tfrm_yhgl *screen = openScreen();
        if (!accounts.isEmpty())
            selectAccount(screen, selected);

        f.module.toolkit.setNextAnswer(confirm);
        press(screen, u"Button3"_s);

        QCOMPARE(f.module.toolkit.boxes.size(), 1);
        const RecordingToolkit::Box shown = f.module.toolkit.last();
        if (asked) {
            QCOMPARE(shown.kind, Kind::Confirm);
            QCOMPARE(shown.text, u"是否删除用户"_s + selected);
            QCOMPARE(shown.caption, u"确认要删除吗？"_s);
            QCOMPARE(shown.icon, BoxIcon::Information);
        } else {
            QCOMPARE(shown.kind, Kind::PlainNotice);
            QCOMPARE(shown.text, u"你不能删除系统用户"_s);
        }
        QCOMPARE(f.accounts(), left);
        QStringList listed = gridTexts(screen);
        listed.sort();
        QCOMPARE(listed, left);
    }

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
        QTest::newRow("trimmed name and password") << u"  li  "_s << u" pw "_s << u" pw "_s << QString()
                                                   << QString() << QString() << u"li"_s << u"pw"_s;
        QTest::newRow("empty password") << u"wang"_s << QString() << QString() << QString() << QString()
                                        << QString() << u"wang"_s << QString();
        QTest::newRow("blank name") << u"   "_s << u"pw"_s << u"pw"_s << u"请输入用户名"_s << title
                                    << u"Edit1"_s << QString() << QString();
        QTest::newRow("existing name") << u" admin"_s << u"pw"_s << u"pw"_s << u"此用户已经存在"_s
                                       << u"请修改!"_s << u"Edit1"_s << QString() << QString();
        QTest::newRow("existing name in capitals") << u"ADMIN"_s << u"pw"_s << u"pw"_s
                                                   << u"此用户已经存在"_s << u"请修改!"_s << u"Edit1"_s
                                                   << QString() << QString();
        QTest::newRow("verification differs by a blank")
            << u"li"_s << u"pw"_s << u"pw "_s << u"密码和校验密码不同,请修改！"_s << title << u"Edit3"_s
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
        f.addAccount(u"admin"_s, u"x"_s);
        Tfrm_yhgl *screen = openScreen();
        auto *dialog = pressForDialog<TFrm_adduser>(screen, u"Button1"_s);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), u"增加用户"_s);
        QCOMPARE(dialog->focusWidget(), box(dialog, u"Edit1"_s));

        box(dialog, u"Edit1"_s)->setText(name);
        box(dialog, u"Edit2"_s)->setText(password);
        box(dialog, u"Edit3"_s)->setText(verification);
        press(dialog, u"BitBtn1"_s);

        // The dialog stays open with what was typed.
        QVERIFY(dialog->isVisible());
        QCOMPARE(box(dialog, u"Edit1"_s)->text(), name);
        if (storedAs.isEmpty()) {
            QCOMPARE(f.module.toolkit.texts(), QStringList{notice});
            QCOMPARE(f.module.toolkit.last().caption, caption);
            QCOMPARE(dialog->focusWidget()->objectName(), focused);
            QCOMPARE(f.accounts(), QStringList{u"admin"_s});
            return;
        }
        QVERIFY(f.module.toolkit.boxes.isEmpty());
        const QString stored = f.storedPassword(storedAs);
        QVERIFY(isPasswordHash(stored));
        QCOMPARE(checkPassword(verifies, stored), PasswordCheck::Match);
        QCOMPARE(gridTexts(screen), (QStringList{u"admin"_s, storedAs}));
    }

    void changePassword_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("verification");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("focused");

        QTest::newRow("changed") << u"admin"_s << u"adm"_s << u" neu "_s << u" neu "_s << changedNotice
                                 << QString();
        QTest::newRow("old password typed with blanks") << u"admin"_s << u"  adm "_s << u"neu"_s
                                                        << u"neu"_s << changedNotice << QString();
        QTest::newRow("old plain-text password") << u"legacy"_s << u"old"_s << u"neu"_s << u"neu"_s
                                                 << changedNotice << QString();
        QTest::newRow("old password in another case") << u"admin"_s << u"ADM"_s << u"neu"_s << u"neu"_s
                                                      << u"输入原密码不正确"_s << u"Edit2"_s;
        QTest::newRow("wrong plain-text password") << u"legacy"_s << u"0ld"_s << u"neu"_s
                                                   << u"neu"_s << u"输入原密码不正确"_s << u"Edit2"_s;
        QTest::newRow("verification differs") << u"admin"_s << u"adm"_s << u"neu"_s << u"neu "_s
                                              << u"新密码和校验密码不同,请修改！"_s << u"Edit3"_s;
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
        f.addAccount(u"admin"_s, hashPassword(u"adm"_s));
        f.addAccount(u"legacy"_s, u"old"_s);
        const QString before = f.storedPassword(account);
        Tfrm_yhgl *screen = openScreen();
        selectAccount(screen, account);
        auto *dialog = pressForDialog<TFrm_changepawd>(screen, u"Button2"_s);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), u"修改密码"_s);
        QCOMPARE(box(dialog, u"Edit1"_s)->text(), account);
        QVERIFY(!box(dialog, u"Edit1"_s)->isEnabled());

        box(dialog, u"Edit2"_s)->setText(oldPassword);
        box(dialog, u"Edit3"_s)->setText(newPassword);
        box(dialog, u"Edit4"_s)->setText(verification);
        press(dialog, u"BitBtn1"_s);

        QCOMPARE(f.module.toolkit.texts(), QStringList{notice});
        QCOMPARE(f.module.toolkit.last().kind, Kind::PlainNotice);
        if (notice != changedNotice) {
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->focusWidget()->objectName(), focused);
            QCOMPARE(f.storedPassword(account), before);
            return;
        }
        QVERIFY(!dialog->isVisible());
        const QString stored = f.storedPassword(account);
        QVERIFY(isPasswordHash(stored));
        QCOMPARE(checkPassword(newPassword.trimmed(), stored), PasswordCheck::Match);
        // The other account is untouched.
        const QString other = account == u"admin"_s ? u"legacy"_s : u"admin"_s;
        QVERIFY(f.storedPassword(other) != stored);
        QCOMPARE(f.accounts(), (QStringList{u"admin"_s, u"legacy"_s}));
    }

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
            f.addAccount(u"admin"_s, u"adm"_s);
        Tfrm_yhgl *screen = openScreen();
        auto *dialog = pressForDialog<TFrm_changepawd>(screen, u"Button2"_s);
        QVERIFY(dialog);
        if (deletedMeanwhile) {
            f.db.exec(u"delete from yhklb"_s);
            box(dialog, u"Edit2"_s)->setText(u"adm"_s);
        }
        box(dialog, u"Edit3"_s)->setText(u"neu"_s);
        box(dialog, u"Edit4"_s)->setText(u"neu"_s);
        press(dialog, u"BitBtn1"_s);

        QCOMPARE(f.module.toolkit.texts(), QStringList{vanishedNotice});
        QCOMPARE(f.db.scalar(u"select count(*) from yhklb"_s).toInt(), 0);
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
        f.db.narrowPasswordColumns(20);
        f.addAccount(u"legacy"_s, u"old"_s);
        Tfrm_yhgl *screen = openScreen();
        QDialog *dialog = nullptr;
        if (changing) {
            dialog = pressForDialog<TFrm_changepawd>(screen, u"Button2"_s);
            QVERIFY(dialog);
            box(dialog, u"Edit2"_s)->setText(u"old"_s);
            box(dialog, u"Edit3"_s)->setText(u"neu"_s);
            box(dialog, u"Edit4"_s)->setText(u"neu"_s);
        } else {
            dialog = pressForDialog<TFrm_adduser>(screen, u"Button1"_s);
            QVERIFY(dialog);
            box(dialog, u"Edit1"_s)->setText(u"li"_s);
            box(dialog, u"Edit2"_s)->setText(u"neu"_s);
            box(dialog, u"Edit3"_s)->setText(u"neu"_s);
        }
        press(dialog, u"BitBtn1"_s);

        const QString name = changing ? u"legacy"_s : u"li"_s;
        if (engine == TestEngine::Sqlite) {
            QCOMPARE(checkPassword(u"neu"_s, f.storedPassword(name)), PasswordCheck::Match);
            return;
        }
        QCOMPARE(f.module.toolkit.boxes.size(), 1);
        const RecordingToolkit::Box told = f.module.toolkit.last();
        QCOMPARE(told.kind, Kind::Notice);
        QVERIFY2(told.text.contains(u"yhklb"_s) && told.text.contains(u"太窄"_s)
                     && told.text.contains(u"quorix-admin upgrade"_s),
                 qPrintable(told.text));
        QVERIFY(dialog->isVisible());
        QCOMPARE(f.accounts(), QStringList{u"legacy"_s});
        QCOMPARE(f.storedPassword(u"legacy"_s), u"old"_s);
    }

    void dialogsRefreshTheNewestOpenScreen()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        f.addAccount(u"admin"_s, u"x"_s);
        Tfrm_yhgl *older = openScreen();
        Tfrm_yhgl *newest = openScreen();
        activate(older);
        auto *dialog = pressForDialog<TFrm_adduser>(older, u"Button1"_s);
        auto *another = pressForDialog<TFrm_adduser>(older, u"Button1"_s);
        QVERIFY(dialog && another && dialog != another);

        box(dialog, u"Edit1"_s)->setText(u"li"_s);
        press(dialog, u"BitBtn1"_s);
        QCOMPARE(gridTexts(newest), (QStringList{u"admin"_s, u"li"_s}));
        QCOMPARE(gridTexts(older), QStringList{u"admin"_s});

        // With the newest screen closed, an addition still lands; no list is refreshed.
        activate(newest);
        press(newest, u"Button5"_s);
        QTRY_VERIFY(frm_yhgl.isNull());
        activate(dialog);
        box(dialog, u"Edit1"_s)->setText(u"wang"_s);
        press(dialog, u"BitBtn1"_s);
        QVERIFY(f.module.toolkit.boxes.isEmpty());
        QCOMPARE(f.accounts(), (QStringList{u"admin"_s, u"li"_s, u"wang"_s}));
        QCOMPARE(gridTexts(older), QStringList{u"admin"_s});

        // Closing a dialog only hides it.
        QPointer<TFrm_adduser> closed = another;
        press(another, u"BitBtn2"_s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(closed);
        QVERIFY(!closed->isVisible());
    }
};

QTEST_MAIN(TestUserAccounts)
#include "test_user_accounts.moc"
