#include <QAction>

#include "access/main_window.h"
#include "access/screen_openers.h"
#include "workflow/request_overview.h"
#include "workflow/request_processing.h"

// Connects the main menu's entries for the screens of this folder.
void wireWorkflowEntries(TFrm_main &main)
{
    QObject::connect(main.entry(QStringLiteral("N18")), &QAction::triggered, &main,
                     [&main] { openModal(kqclInstance, &main); });
    QObject::connect(main.entry(QStringLiteral("N_ygzlbb")), &QAction::triggered, &main,
                     [&main] { openModal(viwInstance, &main); });
}
