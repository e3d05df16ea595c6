#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "core/dataset.h"

namespace Ui {
class UserAccountsWindow;
}

/// The user-management screen: lists the administrator accounts, deletes
/// them, and opens the add-user and change-password dialogs. It frees itself
/// when closed (the opener sets it so); open dialogs stay.
class UserAccountsWindow : public QWidget {
    Q_OBJECT
public:
    explicit UserAccountsWindow(QWidget *parent = nullptr);
    ~UserAccountsWindow() override;

    /// Runs the account list again (closes it if open): after the menu
    /// created the screen, and after a dialog changed an account.
    void reopenList();
    /// Whether the account list is open (it is not after a failed opening).
    bool listIsOpen() const { return accounts.isActive(); }

    /// The screen opened last, while it is open (the menu opens it so): the
    /// account dialogs' changes refresh its list, whichever screen opened them.
    static inline QPointer<UserAccountsWindow> newest;

private:
    /// Opens the account list unless it is open (at each showing).
    void openList();
    /// 增加: one more add-user dialog.
    void addAccount();
    /// 修改: one more change-password dialog for the current account.
    void changePassword();
    /// 删除: deletes the current account after a confirmation.
    void deleteAccount();
    /// Runs the newest screen's list again, when one is open.
    static void refreshNewestList();

    std::unique_ptr<Ui::UserAccountsWindow> ui;
    DataSet accounts;
    DataSet accountDeletion;
};
