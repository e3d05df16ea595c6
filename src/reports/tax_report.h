#pragma once

#include "reports/payroll_report.h"

/// 员工纳税报表: the salary report with the tax paid on each row.
class TaxReportDialog : public PayrollReport {
    Q_OBJECT
public:
    explicit TaxReportDialog(QWidget *parent = nullptr);
};
