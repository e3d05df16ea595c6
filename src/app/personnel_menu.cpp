#include <QAction>

#include "app/main_window.h"
#include "personnel/employee_browse.h"
#include "personnel/employee_entry.h"
#include "personnel/employee_maintenance.h"
#include "personnel/employee_query.h"
#include "personnel/personnel_chart.h"
#include "widgets/screen_openers.h"

// Connects the main menu's entries for the screens of src/personnel.
void wirePersonnelEntries(MainWindow &main)
{
    // Each entry has a twin under the hidden 人事管理 submenu; both open a new window.
    for (const QString &name :
         {QStringLiteral("actionEmployeeEntry"), QStringLiteral("actionRecordsEmployeeEntry")}) {
        QObject::connect(main.entry(name), &QAction::triggered, &main,
                         [] { openNewWindow<EmployeeEntryWindow>(); });
    }
    for (const QString &name :
         {QStringLiteral("actionEmployeeMaintenance"), QStringLiteral("actionRecordsEmployeeMaintenance")}) {
        QObject::connect(main.entry(name), &QAction::triggered, &main,
                         [] { openNewWindow<EmployeeMaintenanceWindow>(); });
    }
    for (const QString &name :
         {QStringLiteral("actionEmployeeBrowse"), QStringLiteral("actionRecordsEmployeeBrowse")}) {
        QObject::connect(main.entry(name), &QAction::triggered, &main,
                         [] { openNewWindow<EmployeeBrowseWindow>(); });
    }
    for (const QString &name :
         {QStringLiteral("actionEmployeeQuery"), QStringLiteral("actionRecordsEmployeeQuery")}) {
        QObject::connect(main.entry(name), &QAction::triggered, &main,
                         [] { openNewWindow<EmployeeQueryWindow>(); });
    }
    // The chart opens inside the main window and runs its employee query at once.
    QObject::connect(main.entry(QStringLiteral("actionPersonnelChart")), &QAction::triggered, &main, [&main] {
        PersonnelChartWindow *chart = openChildWindow<PersonnelChartWindow>(main.mdiArea());
        toolkit().guard([chart] { chart->reopenEmployeeQuery(); });
    });
}
