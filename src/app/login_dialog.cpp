/*
 * Takes a user name and a password and, when they match an account, opens the main window for that
 * identity. The OK button and Enter in the password box both lead to logIn, which sets the login
 * kind, checks the entries and then either counts a failure or fills the login context and hides
 * the dialog. The give-up button, closing the dialog and the third failure ask the toolkit to
 * terminate the program.
 */
#include "app/login_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "app/main_window.h"
#include "app/pictures.h"
#include "core/data_module.h"
#include "core/login_check.h"
#include "core/login_context.h"
#include "core/mail_sender.h"
#include "core/toolkit.h"
#include "ui_login_dialog.h"
#include "widgets/key_press.h"
#include "widgets/show_handlers.h"
#include "widgets/window_placement.h"

LoginDialog::LoginDialog(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::LoginDialog>())
{
    ui->setupUi(this);
    // A fixed border and a title bar without buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(339, 227);
    centreOnScreen(*this);
    ui->loginPicture->setPixmap(drawLoginPicture(48));
    ui->userNameEdit->setFocus();

    onEachShowing(*this, [this] { restartAttemptCount(); });
    onKeyPress(ui->userNameEdit, [this](QChar &key) { userNameKeyPressed(key); });
    onKeyPress(ui->passwordEdit, [this](QChar &key) { passwordKeyPressed(key); });
    connect(ui->okButton, &QPushButton::clicked, this, guarded(this, &LoginDialog::logIn));
    connect(ui->giveUpButton, &QPushButton::clicked, this, guarded(this, &LoginDialog::endProgram));
}

LoginDialog::~LoginDialog() = default;

MainWindow *LoginDialog::mainWindow() const { return m_main; }

void LoginDialog::restartAttemptCount() { m_failedAttempts = 0; }

void LoginDialog::userNameKeyPressed(QChar &key)
{
    // Character 13 is the carriage return that Enter sends; with an empty name the focus stays
    // here.
    if (key == QChar(13) && !ui->userNameEdit->text().isEmpty())
        ui->passwordEdit->setFocus();
}

void LoginDialog::passwordKeyPressed(QChar &key)
{
    if (key == QChar(13))
        logIn();
}

void LoginDialog::logIn()
{
    const QString password = ui->passwordEdit->text();
    // An empty password is turned away before the check and does not count as a failed attempt.
    if (password.isEmpty()) {
        toolkit().notice(QStringLiteral("密码不能为空，请重新输入！"), QStringLiteral("系统提示"),
                         BoxIcon::Information);
        ui->passwordEdit->setFocus();
        return;
    }

    const bool employeeLogin = ui->employeeLoginBox->isChecked();
    // Set before the check, so the login kind follows the check box even when the attempt fails.
    LoginKind = loginKindOf(employeeLogin);
    const std::optional<LoginIdentity> identity =
        checkLogin(dataModule().connection(), employeeLogin, ui->userNameEdit->text(), password);
    if (!identity) {
        failedAttempt();
        return;
    }
    // The main window trims its menus and counts the pending requests for this login as it shows,
    // so the context is filled first.
    enterLoginContext(*identity);
    openMainWindow();
    // Hidden, not closed: closeEvent would end the program, and the main window goes when this
    // dialog is destroyed.
    hide();
    // Whatever another workstation left waiting goes out now.
    sendDueMailSoon();
}

void LoginDialog::endProgram() { toolkit().terminate(); }

void LoginDialog::closeEvent(QCloseEvent *event)
{
    toolkit().guard([this] { endProgram(); });
    event->accept();
}

// The dialog has no cancel button: Escape does not close it.
void LoginDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        return;
    QDialog::keyPressEvent(event);
}

void LoginDialog::failedAttempt()
{
    // The counter holds the failures before this one: at 0 and 1 the user may try again, at 2 this
    // is the third failure.
    if (m_failedAttempts == 2) {
        toolkit().notice(QStringLiteral("三次登录的用户名或密码错误"), QStringLiteral(" 系统退出"),
                         BoxIcon::Information);
        toolkit().terminate();
        return;
    }
    toolkit().notice(QStringLiteral("密码或工号不正确"), QStringLiteral("请重新输入！"), BoxIcon::Information);
    ui->passwordEdit->setFocus();
    ++m_failedAttempts;
}

void LoginDialog::openMainWindow()
{
    // The QPointer turns null when the window is destroyed, so a living window is shown again and
    // a missing one is created.
    if (!m_main)
        m_main = new MainWindow(this);
    m_main->show();
}
