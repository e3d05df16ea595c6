/*
 * Lists the administrator accounts of yhklb and lets the user add, change and delete them. Adding
 * and changing happen in separate modeless dialogs, whose accountsChanged signal comes back
 * through refreshNewestList to the window that newest points at. Deleting runs here on its own
 * data set, accountDeletion, so the list's statement in accounts stays set and reopening needs
 * only a close and an open.
 */
#include "access/user_accounts.h"

#include <QStyle>

#include "access/add_user_dialog.h"
#include "access/change_password_dialog.h"
#include "core/data_module.h"
#include "core/settings_trail.h"
#include "core/toolkit.h"
#include "ui_user_accounts.h"
#include "widgets/screen_openers.h"
#include "widgets/show_handlers.h"

namespace {

// The account that nobody may delete; the name is compared exactly.
const QString systemAccount = QStringLiteral("system");

} // namespace

UserAccountsWindow::UserAccountsWindow(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::UserAccountsWindow>()), accounts(dataModule().connection(), this),
      accountDeletion(dataModule().connection(), this)
{
    ui->setupUi(this);
    // Has to follow setupUi, so that the size fixed is the one the form gives.
    setFixedSize(size());
    setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));

    // Set once here; openList and reopenList both rely on it.
    accounts.setSql({QStringLiteral("select *  From yhklb")});
    ui->accountGrid->setColumns({GridColumn{QStringLiteral("dlyh"), QStringLiteral("用户名"), 81},
                                 GridColumn{QStringLiteral("pswd"), QStringLiteral("密码"), 95, true, true}});
    ui->accountGrid->setDataSet(&accounts);

    connect(ui->addButton, &QPushButton::clicked, this, guarded(this, &UserAccountsWindow::addAccount));
    connect(ui->changeButton, &QPushButton::clicked, this, guarded(this, &UserAccountsWindow::changePassword));
    connect(ui->deleteButton, &QPushButton::clicked, this, guarded(this, &UserAccountsWindow::deleteAccount));
    connect(ui->closeButton, &QPushButton::clicked, this, &QWidget::close);
    // Filters run newest first: the screen is placed before its list opens.
    onEachShowing(*this, [this] { openList(); });
    onFirstShowing(*this, [this] { centreOnMainWindow(*this); });
}

UserAccountsWindow::~UserAccountsWindow() = default;

// Reads the rows anew even when the list is already open, unlike openList.
void UserAccountsWindow::reopenList()
{
    accounts.close();
    accounts.open();
}

// A list that is still open at a later showing is kept, not read again.
void UserAccountsWindow::openList()
{
    if (!accounts.isActive())
        accounts.open();
}

// Serves signals from dialogs that may outlive the window that opened them, so it goes through
// newest and does nothing when that is empty.
void UserAccountsWindow::refreshNewestList()
{
    if (newest)
        newest->reopenList();
}

void UserAccountsWindow::addAccount()
{
    // Owned by the application: the dialog outlives this screen.
    auto *dialog = new AddUserDialog(nullptr);
    // The dialog is its own context object here, so the connection does not end with this window.
    connect(dialog, &AddUserDialog::accountsChanged, dialog, &UserAccountsWindow::refreshNewestList);
    dialog->show();
}

void UserAccountsWindow::changePassword()
{
    auto *dialog = new ChangePasswordDialog(nullptr);
    connect(dialog, &ChangePasswordDialog::accountsChanged, dialog, &UserAccountsWindow::refreshNewestList);
    // Name and stored password are taken from the current row at the click; moving in the list
    // afterwards does not change which account the dialog works on.
    dialog->setAccount(accounts.text(QStringLiteral("dlyh")), accounts.text(QStringLiteral("pswd")));
    dialog->show();
}

void UserAccountsWindow::deleteAccount()
{
    // Read before the question is asked, so the account named in it is the one deleted, even if
    // the list changes meanwhile.
    const QString name = accounts.text(QStringLiteral("dlyh"));
    if (name == systemAccount) {
        toolkit().plainNotice(QStringLiteral("你不能删除系统用户"));
        return;
    }
    if (!toolkit().confirm(QStringLiteral("是否删除用户") + name, QStringLiteral("确认要删除吗？"),
                           BoxIcon::Information))
        return;
    accountDeletion.setSql({QStringLiteral("delete from yhklb where dlyh=:dlyh")});
    accountDeletion.bind(QStringLiteral("dlyh"), name);
    changeAndRecord(dataModule().connection(), [&]() -> std::optional<SettingChange> {
        // An account already gone gives no change to record.
        if (noRowAffected(accountDeletion.execute()))
            return std::nullopt;
        // The mirror image of an addition: the name stands in the values before, and those after
        // are empty.
        return SettingChange{
            SettingObject::Administrator, name, SettingAction::Deletion, {{QStringLiteral("dlyh"), name}}, {}};
    });
    // Runs also when no row was deleted, so an account removed elsewhere leaves the list too.
    reopenList();
}
