#pragma once

#include "reports/payroll_report.h"

/// The salary report's design; the tax report is the same with the tax added.
PayrollReportDesign salaryReportDesign();

/// 员工工资报表: the monthly salary rows with their employees.
class TForm3 : public PayrollReport {
    Q_OBJECT
public:
    explicit TForm3(QWidget *parent = nullptr);
};
