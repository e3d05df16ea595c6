#pragma once

#include "reports/payroll_report.h"

/// The salary report's design; the tax report is the same with the tax added.
PayrollReportDesign salaryReportDesign();

/// 员工工资报表: the monthly salary rows with their employees.
class SalaryReportDialog : public PayrollReport {
    Q_OBJECT
public:
    explicit SalaryReportDialog(QWidget *parent = nullptr);
};
