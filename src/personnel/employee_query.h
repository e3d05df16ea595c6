#pragma once

#include <memory>

#include <QWidget>

#include "core/dataset.h"

namespace Ui {
class EmployeeQueryWindow;
}

/// Employee query: selects employees by any combination of department,
/// position, title, education, political status, sex, number and name,
/// optionally only the valid ones, and hands the result to the spreadsheet
/// export or the direct printout.
class EmployeeQueryWindow : public QWidget {
    Q_OBJECT
public:
    explicit EmployeeQueryWindow(QWidget *parent = nullptr);
    ~EmployeeQueryWindow() override;

private:
    /// Opens the department, title and position lists not yet open.
    void readLists();
    /// 查询: one exact condition per criterion in use, then the result.
    void queryEmployees();
    /// Excel: the result into a new spreadsheet.
    void exportEmployees();
    /// 打印: the result printed in portrait on A4.
    void printEmployees();

    std::unique_ptr<Ui::EmployeeQueryWindow> ui;
    DataSet employees;
    DataSet departments;
    DataSet professionalTitles;
    DataSet positions;
};
