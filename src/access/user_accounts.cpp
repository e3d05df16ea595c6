#include "access/user_accounts.h"

#include <QStyle>

#include "access/add_user_dialog.h"
#include "access/change_password_dialog.h"
#include "widgets/screen_openers.h"
#include "core/data_module.h"
#include "core/toolkit.h"
#include "ui_user_accounts.h"


QPointer<UserAccountsWindow> frm_yhgl;

namespace {

// The account that nobody may delete; the name is compared exactly.
const QString systemAccount = QStringLiteral("system");

} // namespace

UserAccountsWindow::UserAccountsWindow(QWidget *parent)
    : QWidget(parent),
      ui(std::make_unique<Ui::frm_yhgl>()),
      Query1(dataModule().connection(), this),
      Query2(dataModule().connection(), this)
{
    ui->setupUi(this);
    setFixedSize(size());
    setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));

    Query1.setSql({QStringLiteral("select *  From yhklb")});
    ui->DBGrid1->setColumns({GridColumn{QStringLiteral("dlyh"), QStringLiteral("用户名"), 81},
                             GridColumn{QStringLiteral("pswd"), QStringLiteral("密码"), 95, true, true}});
    ui->DBGrid1->setDataSet(&Query1);

    connect(ui->Button1, &QPushButton::clicked, this, guarded(this, &UserAccountsWindow::Button1Click));
    connect(ui->Button2, &QPushButton::clicked, this, guarded(this, &UserAccountsWindow::Button2Click));
    connect(ui->Button3, &QPushButton::clicked, this, guarded(this, &UserAccountsWindow::Button3Click));
    connect(ui->Button5, &QPushButton::clicked, this, guarded(this, &UserAccountsWindow::Button5Click));
}

UserAccountsWindow::~UserAccountsWindow() = default;

void UserAccountsWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_placed) {
        m_placed = true;
        centreOnMainWindow(*this);
    }
    toolkit().guard([this] { FormShow(); });
}

void UserAccountsWindow::reopenList()
{
    Query1.close();
    Query1.open();
}

void UserAccountsWindow::FormShow()
{
    if (!Query1.isActive())
        Query1.open();
}

void UserAccountsWindow::Button1Click()
{
    // Owned by the application: the dialog outlives this screen.
    (new AddUserDialog(nullptr))->show();
}

void UserAccountsWindow::Button2Click()
{
    auto *dialog = new ChangePasswordDialog(nullptr);
    dialog->setAccount(Query1.text(QStringLiteral("dlyh")), Query1.text(QStringLiteral("pswd")));
    dialog->show();
}

void UserAccountsWindow::Button3Click()
{
    const QString name = Query1.text(QStringLiteral("dlyh"));
    if (name == systemAccount) {
        toolkit().plainNotice(QStringLiteral("你不能删除系统用户"));
        return;
    }
    if (!toolkit().confirm(QStringLiteral("是否删除用户") + name, QStringLiteral("确认要删除吗？"), BoxIcon::Information))
        return;
    Query2.setSql({QStringLiteral("delete from yhklb where dlyh=:dlyh")});
    Query2.bind(QStringLiteral("dlyh"), name);
    Query2.execute();
    reopenList();
}

void UserAccountsWindow::Button5Click() { close(); }
