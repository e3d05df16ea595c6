/*
 * Derives the tax report from the salary report's design, overriding its window and titles and
 * adding one selected field with its column.
 */
#include "reports/tax_report.h"

#include <algorithm>

#include "reports/salary_report.h"

namespace {

PayrollReportDesign taxReportDesign()
{
    PayrollReportDesign design = salaryReportDesign();
    design.windowName = QStringLiteral("Form4");
    design.caption = QStringLiteral("员工纳税报表");
    design.size = {696, 480};
    design.panelHeight = 86;
    design.selectList += QStringLiteral(",Ygxjjgb.tax");
    // The tax stands between the salary amount and the actual income.
    const auto salaryAmount = std::find_if(design.columns.cbegin(), design.columns.cend(),
                                           [](const GridColumn &c) { return c.field == u"sm"; });
    // The + 1 needs a column "sm" among the salary columns: without it the search returns the end,
    // and the insert position would lie beyond it.
    design.columns.insert(salaryAmount + 1, {QStringLiteral("tax"), QStringLiteral("交纳税收")});
    design.reportTitle = QStringLiteral("员工纳税报表");
    return design;
}

} // namespace

TaxReportDialog::TaxReportDialog(QWidget *parent) : PayrollReport(taxReportDesign(), parent) {}
