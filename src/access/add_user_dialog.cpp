/*
 * Adds one administrator account to yhklb from a user name and a password typed twice. A click on
 * confirmButton runs the checks in a fixed order: name given, name not taken, both passwords
 * equal, hash accepted by the column. The first check that fails ends the attempt before anything
 * is written. Lookup and insert share the data set accounts, so each sets its own statement and
 * binds its own values first. accountsChanged goes out after the insert, so that a list elsewhere
 * can read itself again.
 */
#include "access/add_user_dialog.h"

#include <QStyle>

#include "core/data_module.h"
#include "core/password.h"
#include "core/settings_trail.h"
#include "core/toolkit.h"
#include "ui_add_user_dialog.h"
#include "widgets/password_column_notice.h"
#include "widgets/window_placement.h"

AddUserDialog::AddUserDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::AddUserDialog>()), accounts(dataModule().connection(), this)
{
    ui->setupUi(this);
    setOuterGeometry(*this, centredIn(availableScreenArea(*this), {254, 248}));
    ui->confirmButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ui->closeButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(ui->confirmButton, &QPushButton::clicked, this, guarded(this, &AddUserDialog::addAccount));
    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::close);
}

AddUserDialog::~AddUserDialog() = default;

void AddUserDialog::addAccount()
{
    // Trimmed once, so lookup, insert and trail use the same spelling; a name of blanks alone
    // counts as empty.
    const QString name = ui->userNameEdit->text().trimmed();
    if (name.isEmpty()) {
        toolkit().plainNotice(QStringLiteral("请输入用户名"));
        ui->userNameEdit->setFocus();
        return;
    }
    if (accountExists(name)) {
        toolkit().notice(QStringLiteral("此用户已经存在"), QStringLiteral("请修改!"), BoxIcon::Information);
        ui->userNameEdit->setFocus();
        return;
    }
    // The verification compares what was typed; the password is kept trimmed.
    if (ui->passwordEdit->text() != ui->verificationEdit->text()) {
        toolkit().plainNotice(QStringLiteral("密码和校验密码不同,请修改！"));
        ui->verificationEdit->setFocus();
        return;
    }
    // "ab " typed twice is stored as the hash of "ab"; "ab " against "ab" has already failed the
    // comparison above.
    const QString hash = hashPassword(ui->passwordEdit->text().trimmed());
    if (!passwordColumnTakes(QStringLiteral("yhklb"), hash))
        return;
    accounts.setSql({QStringLiteral("insert into yhklb (dlyh, pswd) values (:dlyh, :pswd)")});
    accounts.bind(QStringLiteral("dlyh"), name);
    accounts.bind(QStringLiteral("pswd"), hash);
    // The trail names the account, never its password.
    changeAndRecord(dataModule().connection(), [&]() -> std::optional<SettingChange> {
        accounts.execute();
        // The values before stay empty, because an addition has no earlier state.
        return SettingChange{
            SettingObject::Administrator, name, SettingAction::Addition, {}, {{QStringLiteral("dlyh"), name}}};
    });
    Q_EMIT accountsChanged();
}

bool AddUserDialog::accountExists(const QString &name)
{
    // Leaves the data set closed, ready for the insert statement; emptiness has to be read before
    // that last close.
    accounts.close();
    accounts.setSql({QStringLiteral("select * from yhklb where dlyh=:dlyh")});
    accounts.bind(QStringLiteral("dlyh"), name);
    accounts.open();
    const bool exists = !accounts.isEmpty();
    accounts.close();
    return exists;
}
