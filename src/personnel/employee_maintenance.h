#pragma once

#include <memory>

#include <QChar>
#include <QWidget>

#include "core/dataset.h"

class QCloseEvent;

namespace Ui {
class EmployeeMaintenanceWindow;
}

/// Employee maintenance: looks up one employee by number, changes the name,
/// position and login password, and deletes the employee. A plain window of
/// its own; the main window's opener makes it free itself when closed.
class EmployeeMaintenanceWindow : public QWidget {
    Q_OBJECT
public:
    explicit EmployeeMaintenanceWindow(QWidget *parent = nullptr);
    ~EmployeeMaintenanceWindow() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    /// Reads the position list for the position box.
    void readPositions();
    /// Enter in a non-empty number box looks the employee up.
    void employeeNumberKeyPressed(QChar &key);
    /// 查询: shows the employee whose number is the box's text as typed.
    void lookUpEmployee();
    /// 修改: locks the number and unlocks name, password and position.
    void startEditing();
    /// 提交: stores the changed employee after the question.
    void submitChange();
    /// 删除: deletes the employee with the trimmed number after a confirmation.
    void deleteEmployee();
    /// 帮助: how the screen is used.
    void showHelp();
    /// Drops a change that was not submitted.
    void dropUnsubmittedChange();
    /// Puts the typed password, as its hash, and the chosen position into the
    /// row; false (and told) when the password cannot be stored.
    bool takeTypedValues();

    std::unique_ptr<Ui::EmployeeMaintenanceWindow> ui;
    DataSet employee;
    DataSet positions;
    /// A password was typed into the password box since the row was read.
    bool m_passwordTyped = false;
};
