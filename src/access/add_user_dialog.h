#pragma once

#include <memory>

#include <QDialog>

#include "core/dataset.h"

namespace Ui {
class AddUserDialog;
}

/// Adds an administrator account. Modeless; closing only hides it.
class AddUserDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddUserDialog(QWidget *parent = nullptr);
    ~AddUserDialog() override;

Q_SIGNALS:
    /// An account was added.
    void accountsChanged();

private:
    /// 确认: adds the account and tells so (accountsChanged).
    void addAccount();
    bool accountExists(const QString &name);

    std::unique_ptr<Ui::AddUserDialog> ui;
    DataSet accounts;
};
