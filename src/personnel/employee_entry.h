#pragma once

#include <QChar>
#include <QWidget>

#include <memory>

#include "core/dataset.h"

class QShowEvent;

namespace Ui {
class frm_ygzbxxsr;
}

/// Employee entry: adds employees (number, name, position, login password)
/// to ygzlb, refusing a number that is already there. A plain window of its
/// own; the main window's opener makes it free itself when closed.
class EmployeeEntryWindow : public QWidget {
    Q_OBJECT
public:
    explicit EmployeeEntryWindow(QWidget *parent = nullptr);
    ~EmployeeEntryWindow() override;

    /// Reads the position list for the position box.
    void FormShow();
    /// 增加: starts a new entry; number and name are emptied, password and
    /// position kept for the next employee.
    void Button1Click();
    /// Enter in the number box moves on to the name.
    void Edit1KeyPress(QChar &key);
    /// 提交: checks the entry and inserts the employee after a confirmation.
    void Button3Click();
    /// 退出: closes the window.
    void Button4Click();
    /// 帮助: one line of help.
    void Button2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    /// Shows the notice for a missing number, name or position; true then.
    bool entryIncomplete(const QString &number, const QString &name) const;
    /// Tells and selects the number when ygzlb already has it; true then.
    bool numberTaken(const QString &number);
    /// Stores the new employee; false (and told) when the password cannot be stored.
    bool insertEmployee(const QString &number, const QString &name);

    std::unique_ptr<Ui::frm_ygzbxxsr> ui;
    DataSet Query1;
    DataSet Query3;
};
