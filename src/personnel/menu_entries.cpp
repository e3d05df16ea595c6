#include <QAction>

#include "access/main_window.h"
#include "access/screen_openers.h"
#include "personnel/employee_entry.h"
#include "personnel/employee_maintenance.h"

// Connects the main menu's entries for the screens of this folder.
void wirePersonnelEntries(TFrm_main &main)
{
    // Each entry has a twin under the hidden 人事管理 submenu; both open a new window.
    for (const QString &name : {QStringLiteral("N16"), QStringLiteral("N_ygjbxxsr")}) {
        QObject::connect(main.entry(name), &QAction::triggered, &main,
                         [] { openNewWindow<Tfrm_ygzbxxsr>(); });
    }
    for (const QString &name : {QStringLiteral("N4"), QStringLiteral("N_ygzbxxwh")}) {
        QObject::connect(main.entry(name), &QAction::triggered, &main,
                         [] { openNewWindow<Tfrm_ygzbxxwh>(); });
    }
}
