#include "access/add_user_dialog.h"

#include <QStyle>

#include "access/user_accounts.h"
#include "widgets/window_placement.h"
#include "core/data_module.h"
#include "core/password.h"
#include "core/password_column.h"
#include "core/toolkit.h"
#include "ui_add_user_dialog.h"


AddUserDialog::AddUserDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::Frm_adduser>()), Query1(dataModule().connection(), this)
{
    ui->setupUi(this);
    setOuterGeometry(*this, centredIn(availableScreenArea(*this), {254, 248}));
    ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    ui->BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    connect(ui->BitBtn1, &QPushButton::clicked, this, guarded(this, &AddUserDialog::BitBtn1Click));
    connect(ui->BitBtn2, &QPushButton::clicked, this, guarded(this, &AddUserDialog::BitBtn2Click));
}

AddUserDialog::~AddUserDialog() = default;

void AddUserDialog::BitBtn1Click()
{
    const QString name = ui->Edit1->text().trimmed();
    if (name.isEmpty()) {
        toolkit().plainNotice(QStringLiteral("请输入用户名"));
        ui->Edit1->setFocus();
        return;
    }
    if (accountExists(name)) {
        toolkit().notice(QStringLiteral("此用户已经存在"), QStringLiteral("请修改!"), BoxIcon::Information);
        ui->Edit1->setFocus();
        return;
    }
    // The verification compares what was typed; the password is kept trimmed.
    if (ui->Edit2->text() != ui->Edit3->text()) {
        toolkit().plainNotice(QStringLiteral("密码和校验密码不同,请修改！"));
        ui->Edit3->setFocus();
        return;
    }
    const QString hash = hashPassword(ui->Edit2->text().trimmed());
    if (!passwordColumnHolds(dataModule().connection(), QStringLiteral("yhklb"), hash)) {
        tellPasswordColumnTooNarrow(QStringLiteral("yhklb"));
        return;
    }
    Query1.setSql({QStringLiteral("insert into yhklb (dlyh, pswd) values (:dlyh, :pswd)")});
    Query1.bind(QStringLiteral("dlyh"), name);
    Query1.bind(QStringLiteral("pswd"), hash);
    Query1.execute();
    if (frm_yhgl)
        frm_yhgl->reopenList();
}

void AddUserDialog::BitBtn2Click() { close(); }

bool AddUserDialog::accountExists(const QString &name)
{
    Query1.close();
    Query1.setSql({QStringLiteral("select * from yhklb where dlyh=:dlyh")});
    Query1.bind(QStringLiteral("dlyh"), name);
    Query1.open();
    const bool exists = !Query1.isEmpty();
    Query1.close();
    return exists;
}
