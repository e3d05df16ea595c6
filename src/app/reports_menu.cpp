/*
 * Opens the salary and tax reports as modal dialogs over the main window, which is also the
 * context object of the connections, so they end with it.
 */
#include <QAction>

#include "app/main_window.h"
#include "reports/salary_report.h"
#include "reports/tax_report.h"
#include "widgets/screen_openers.h"

// Connects the main menu's entries for the screens of src/reports.
void wireReportEntries(MainWindow &main)
{
    QObject::connect(main.entry(QStringLiteral("actionSalaryReport")), &QAction::triggered, &main,
                     [&main] { openModal<SalaryReportDialog>(&main); });
    QObject::connect(main.entry(QStringLiteral("actionTaxReport")), &QAction::triggered, &main,
                     [&main] { openModal<TaxReportDialog>(&main); });
}
