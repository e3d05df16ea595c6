#pragma once

#include <memory>

#include <QDialog>
#include <QString>

#include "core/dataset.h"

namespace Ui {
class ChangePasswordDialog;
}

/// Changes the password of one administrator account. Modeless; closing
/// only hides it.
class ChangePasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit ChangePasswordDialog(QWidget *parent = nullptr);
    ~ChangePasswordDialog() override;

    /// The account to work on, as the list showed it when 修改 was pressed;
    /// kept while the dialog is open. Fills the (disabled) user-name box.
    void setAccount(const QString &name, const QString &storedPassword);

Q_SIGNALS:
    /// The accounts are not as the list showed them: a password was changed,
    /// or the account was found gone.
    void accountsChanged();

private:
    /// 确认: changes the password and tells so (accountsChanged).
    void changePassword();
    /// Stores the new password's hash; the rows affected, as execute() reports them.
    int updatePassword(const QString &hash);

    std::unique_ptr<Ui::ChangePasswordDialog> ui;
    QString m_name;
    QString m_storedPassword;
    DataSet passwordUpdate;
};
