#include "access/change_password_dialog.h"

#include <QStyle>

#include "access/user_accounts.h"
#include "widgets/window_placement.h"
#include "core/data_module.h"
#include "core/password.h"
#include "core/password_column.h"
#include "core/toolkit.h"
#include "ui_change_password_dialog.h"


namespace {

// A hash is verified; a stored plain text (an older database) is compared
// exactly, an empty one included.
bool oldPasswordMatches(const QString &typed, const QString &stored)
{
    if (stored.isEmpty())
        return typed.isEmpty();
    return checkPassword(typed, stored) != PasswordCheck::NoMatch;
}

void refreshNewestAccountList()
{
    if (frm_yhgl)
        frm_yhgl->reopenList();
}

} // namespace

ChangePasswordDialog::ChangePasswordDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::Frm_changepawd>()), query1(dataModule().connection(), this)
{
    ui->setupUi(this);
    setOuterGeometry(*this, centredIn(availableDesktopArea(*this), {254, 287}));
    ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ui->BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(ui->BitBtn1, &QPushButton::clicked, this, guarded(this, &ChangePasswordDialog::BitBtn1Click));
    connect(ui->BitBtn2, &QPushButton::clicked, this, guarded(this, &ChangePasswordDialog::BitBtn2Click));
}

ChangePasswordDialog::~ChangePasswordDialog() = default;

void ChangePasswordDialog::setAccount(const QString &name, const QString &storedPassword)
{
    m_name = name;
    m_storedPassword = storedPassword;
    ui->Edit1->setText(name);
    ui->Edit1->setEnabled(false);
}

void ChangePasswordDialog::BitBtn1Click()
{
    if (ui->Edit3->text() != ui->Edit4->text()) {
        toolkit().plainNotice(QStringLiteral("新密码和校验密码不同,请修改！"));
        ui->Edit3->setFocus();
        return;
    }
    if (!oldPasswordMatches(ui->Edit2->text().trimmed(), m_storedPassword)) {
        toolkit().plainNotice(QStringLiteral("输入原密码不正确"));
        ui->Edit2->setFocus();
        return;
    }
    const QString hash = hashPassword(ui->Edit3->text().trimmed());
    if (!passwordColumnHolds(dataModule().connection(), QStringLiteral("yhklb"), hash)) {
        tellPasswordColumnTooNarrow(QStringLiteral("yhklb"));
        return;
    }
    if (noRowAffected(updatePassword(hash))) {
        // Deleted meanwhile, or the list was empty: there is nothing to change.
        toolkit().plainNotice(QStringLiteral("该用户已不存在，密码没有修改"));
        refreshNewestAccountList();
        return;
    }
    toolkit().plainNotice(QStringLiteral("密码修改成功"));
    close();
    refreshNewestAccountList();
}

void ChangePasswordDialog::BitBtn2Click() { close(); }

int ChangePasswordDialog::updatePassword(const QString &hash)
{
    query1.setSql({QStringLiteral("update yhklb set pswd=:pswd where dlyh=:dlyh")});
    query1.bind(QStringLiteral("pswd"), hash);
    query1.bind(QStringLiteral("dlyh"), m_name);
    return query1.execute();
}
