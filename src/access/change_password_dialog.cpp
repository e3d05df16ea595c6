/*
 * Replaces the stored password hash of one administrator account. setAccount has to run before the
 * dialog is used: the name it keeps selects the row to update, and the stored text it keeps is
 * what the old password is checked against. changePassword then checks the input, writes through
 * updatePassword and lets the number of affected rows decide the outcome. Both a change and a
 * vanished account emit accountsChanged; refused input emits nothing.
 */
#include "access/change_password_dialog.h"

#include <QStyle>

#include "core/data_module.h"
#include "core/password.h"
#include "core/settings_trail.h"
#include "core/toolkit.h"
#include "ui_change_password_dialog.h"
#include "widgets/password_column_notice.h"
#include "widgets/window_placement.h"

namespace {

// A hash is verified; a stored plain text (an older database) is compared
// exactly, an empty one included.
bool oldPasswordMatches(const QString &typed, const QString &stored)
{
    // An empty stored text never reaches checkPassword: typed "" matches it, typed "x" does not.
    if (stored.isEmpty())
        return typed.isEmpty();
    // Anything but NoMatch passes, so a match with an old plain text counts as much as one with a
    // hash.
    return checkPassword(typed, stored) != PasswordCheck::NoMatch;
}

} // namespace

ChangePasswordDialog::ChangePasswordDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::ChangePasswordDialog>()),
      passwordUpdate(dataModule().connection(), this)
{
    ui->setupUi(this);
    setOuterGeometry(*this, centredIn(availableDesktopArea(*this), {254, 287}));
    ui->confirmButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ui->closeButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(ui->confirmButton, &QPushButton::clicked, this, guarded(this, &ChangePasswordDialog::changePassword));
    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::close);
}

ChangePasswordDialog::~ChangePasswordDialog() = default;

void ChangePasswordDialog::setAccount(const QString &name, const QString &storedPassword)
{
    m_name = name;
    m_storedPassword = storedPassword;
    // The box only displays the name; the update takes it from m_name.
    ui->userNameEdit->setText(name);
    ui->userNameEdit->setEnabled(false);
}

void ChangePasswordDialog::changePassword()
{
    if (ui->newPasswordEdit->text() != ui->verificationEdit->text()) {
        toolkit().plainNotice(QStringLiteral("新密码和校验密码不同,请修改！"));
        ui->newPasswordEdit->setFocus();
        return;
    }
    // Trimmed like the new password below, so a password typed with a trailing blank when it was
    // set is accepted again later.
    if (!oldPasswordMatches(ui->oldPasswordEdit->text().trimmed(), m_storedPassword)) {
        toolkit().plainNotice(QStringLiteral("输入原密码不正确"));
        ui->oldPasswordEdit->setFocus();
        return;
    }
    const QString hash = hashPassword(ui->newPasswordEdit->text().trimmed());
    if (!passwordColumnTakes(QStringLiteral("yhklb"), hash))
        return;
    // Declared outside the callback, because the messages and signals below depend on it after
    // changeAndRecord has returned.
    bool changed = false;
    // The trail says that the password changed, never what it is.
    changeAndRecord(dataModule().connection(), [&]() -> std::optional<SettingChange> {
        changed = !noRowAffected(updatePassword(hash));
        // Without an updated row there is no change to hand over for the trail.
        if (!changed)
            return std::nullopt;
        return SettingChange{SettingObject::Administrator,
                             m_name,
                             SettingAction::Change,
                             {{QStringLiteral("pswd"), QStringLiteral("（原密码）")}},
                             {{QStringLiteral("pswd"), QStringLiteral("（新密码）")}}};
    });
    // The dialog stays open on this path; the signal lets the list drop the account that is gone.
    if (!changed) {
        // Deleted meanwhile, or the list was empty: there is nothing to change.
        toolkit().plainNotice(QStringLiteral("该用户已不存在，密码没有修改"));
        Q_EMIT accountsChanged();
        return;
    }
    toolkit().plainNotice(QStringLiteral("密码修改成功"));
    close();
    Q_EMIT accountsChanged();
}

int ChangePasswordDialog::updatePassword(const QString &hash)
{
    passwordUpdate.setSql({QStringLiteral("update yhklb set pswd=:pswd where dlyh=:dlyh")});
    passwordUpdate.bind(QStringLiteral("pswd"), hash);
    passwordUpdate.bind(QStringLiteral("dlyh"), m_name);
    return passwordUpdate.execute();
}
