#pragma once

#include <memory>

#include <QChar>
#include <QWidget>

#include "core/dataset.h"

namespace Ui {
class EmployeeEntryWindow;
}

/// Employee entry: adds employees (number, name, position, login password)
/// to ygzlb, refusing a number that is already there. A plain window of its
/// own; the main window's opener makes it free itself when closed.
class EmployeeEntryWindow : public QWidget {
    Q_OBJECT
public:
    explicit EmployeeEntryWindow(QWidget *parent = nullptr);
    ~EmployeeEntryWindow() override;

private:
    /// Reads the position list for the position box.
    void readPositions();
    /// 增加: starts a new entry; number and name are emptied, password and
    /// position kept for the next employee.
    void startNewEntry();
    /// Enter in the number box moves on to the name.
    void employeeNumberKeyPressed(QChar &key);
    /// 提交: checks the entry and inserts the employee after a confirmation.
    void submitEmployee();
    /// 帮助: one line of help.
    void showHelp();
    /// Shows the notice for a missing number, name or position; true then.
    bool entryIncomplete(const QString &number, const QString &name) const;
    /// Tells and selects the number when ygzlb already has it; true then.
    bool numberTaken(const QString &number);
    /// Stores the new employee; false (and told) when the password cannot be stored.
    bool insertEmployee(const QString &number, const QString &name);

    std::unique_ptr<Ui::EmployeeEntryWindow> ui;
    DataSet employees;
    DataSet positions;
};
