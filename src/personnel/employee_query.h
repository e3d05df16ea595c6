#pragma once

#include <QWidget>

#include <memory>

#include "core/dataset.h"

class QShowEvent;

namespace Ui {
class frm_ygzlcx;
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

    /// Moves to the top-left corner and opens the three lists.
    void FormShow();
    /// 查询: one exact condition per criterion in use, then the result.
    void BitBtn1Click();
    /// Excel: the result into a new spreadsheet.
    void BitBtn2Click();
    /// 打印: the result printed in portrait on A4.
    void BitBtn3Click();
    /// 退出.
    void BitBtn4Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::frm_ygzlcx> ui;
    DataSet Query1;
    DataSet Query2;
    DataSet Query3;
    DataSet Query4;
};
