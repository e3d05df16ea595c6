#pragma once

#include "reports/payroll_report.h"

/// 员工纳税报表: the salary report with the tax paid on each row.
class TForm4 : public PayrollReport {
    Q_OBJECT
public:
    explicit TForm4(QWidget *parent = nullptr);
};
