/*
 * Builds the salary report purely from data: salaryReportDesign fills in the design, and the
 * dialog's constructor hands it to PayrollReport. The tax report starts from the same function, so
 * a change here reaches both reports.
 */
#include "reports/salary_report.h"

PayrollReportDesign salaryReportDesign()
{
    // Values are matched by position, so their order must not change. Each column's field is the
    // lower-case name after the dot in the select list (Ygxjjgb.Xszmid gives xszmid); the two
    // orders are independent.
    return {QStringLiteral("Form3"),
            QStringLiteral("员工工资报表"),
            {671, 480},
            110,
            QStringLiteral("Ygxjjgb.yf,Ygxjjgb.ygh,ygzlb.xm,Ygxjjgb.sjsm,ygzlb.Ssbm,Ygxjjgb.jbgz,"
                           "Ygxjjgb.gwbt,Ygxjjgb.zfbt,Ygxjjgb.glbt,Ygxjjgb.kcgz,Ygxjjgb.Xszmid,Ygxjjgb.sm"),
            {{QStringLiteral("yf"), QStringLiteral("月份")},
             {QStringLiteral("ygh"), QStringLiteral("员工工号")},
             {QStringLiteral("xm"), QStringLiteral("姓名")},
             {QStringLiteral("ssbm"), QStringLiteral("所属部门")},
             {QStringLiteral("xszmid"), QStringLiteral("税目名称")},
             {QStringLiteral("jbgz"), QStringLiteral("基本工资")},
             {QStringLiteral("gwbt"), QStringLiteral("岗位补帖")},
             {QStringLiteral("zfbt"), QStringLiteral("住房补帖")},
             {QStringLiteral("glbt"), QStringLiteral("加班补贴")},
             {QStringLiteral("kcgz"), QStringLiteral("扣除工资")},
             {QStringLiteral("sm"), QStringLiteral("工资金额")},
             {QStringLiteral("sjsm"), QStringLiteral("实际收入")}},
            QStringLiteral("员工工资报表")};
}

SalaryReportDialog::SalaryReportDialog(QWidget *parent) : PayrollReport(salaryReportDesign(), parent) {}
