#include "app/login_dialog.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "app/main_window.h"
#include "app/pictures.h"
#include "core/data_module.h"
#include "core/login_context.h"
#include "core/mail_sender.h"
#include "core/password.h"
#include "core/password_column.h"
#include "core/toolkit.h"
#include "ui_login_dialog.h"
#include "widgets/key_press.h"
#include "widgets/show_handlers.h"
#include "widgets/window_placement.h"

namespace {

// Where a login looks its user up: the account table for administrators,
// the employee table (by employee number) for employees.
struct LoginTable {
    QString kind; // the LoginKind of a login through this table
    QString table;
    QStringList lookup; // :name is the trimmed typed name
    QString nameField;
    QStringList storeHash; // :hash replaces the plain :legacy value of the rows :name
};

const LoginTable administrators{
    QStringLiteral("1"),
    QStringLiteral("yhklb"),
    {QStringLiteral("select * from yhklb"), QStringLiteral("where dlyh = :name")},
    QStringLiteral("dlyh"),
    {QStringLiteral("update yhklb set pswd = :hash"), QStringLiteral("where dlyh = :name and pswd = :legacy")},
};

const LoginTable employees{
    QStringLiteral("0"),
    QStringLiteral("ygzlb"),
    {QStringLiteral("select * from ygzlb"), QStringLiteral("where Ygh = :name")},
    QStringLiteral("Ygh"),
    {QStringLiteral("update ygzlb set pswd = :hash"), QStringLiteral("where Ygh = :name and pswd = :legacy")},
};

const QString passwordField = QStringLiteral("pswd");

void lookUp(DataSet &query, const LoginTable &table, const QString &name)
{
    query.close();
    query.setSql(table.lookup);
    query.bind(QStringLiteral("name"), name);
    query.open();
}

// A password stored in plain text by an older program is replaced by its hash
// once it has matched. The old value is part of the condition, so a password
// changed meanwhile on another workstation is left alone. A column too narrow
// for the hash keeps the plain text: the login goes on, and the set-up tool's
// upgrade widens the column.
void storeHashed(const LoginTable &table, const QVariant &storedName, const QString &password)
{
    const QString hash = hashPassword(password);
    if (!passwordColumnHolds(dataModule().connection(), table.table, hash))
        return;
    DataSet update(dataModule().connection());
    update.setSql(table.storeHash);
    update.bind(QStringLiteral("hash"), hash);
    update.bind(QStringLiteral("name"), storedName);
    update.bind(QStringLiteral("legacy"), password);
    update.execute();
}

} // namespace

LoginDialog::LoginDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::Frm_dl>()), user(dataModule().connection(), this)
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
    if (password.isEmpty()) {
        toolkit().notice(QStringLiteral("密码不能为空，请重新输入！"), QStringLiteral("系统提示"),
                         BoxIcon::Information);
        ui->passwordEdit->setFocus();
        return;
    }

    const bool employeeLogin = ui->employeeLoginBox->isChecked();
    const LoginTable &table = employeeLogin ? employees : administrators;
    LoginKind = table.kind;
    lookUp(user, table, ui->userNameEdit->text().trimmed());

    // No row reads as an empty stored password, which never matches.
    const PasswordCheck check = checkPassword(password, user.text(passwordField));
    if (check == PasswordCheck::NoMatch) {
        failedAttempt();
        return;
    }

    // Everything is read before anything changes, so a missing column leaves
    // the dialog and the login context as they were.
    const QString position = employeeLogin ? user.text(QStringLiteral("Zw")) : QString();
    const QString employeeNumber = employeeLogin ? user.text(QStringLiteral("Ygh")) : QString();
    if (check == PasswordCheck::LegacyMatch)
        storeHashed(table, user.value(table.nameField), password);

    LoginName = ui->userNameEdit->text();
    if (employeeLogin) {
        LoginPosition = position;
        LoginEmployeeNumber = employeeNumber;
    }
    openMainWindow();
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
    if (!m_main)
        m_main = new MainWindow(this);
    m_main->show();
}
