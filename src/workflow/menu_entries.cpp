#include <QAction>
#include <QPointer>

#include "access/main_window.h"
#include "access/screen_openers.h"
#include "workflow/request_overview.h"
#include "workflow/request_processing.h"
#include "workflow/request_submission.h"
#include "workflow/workflow_definitions.h"

namespace {
// The open modal screens; each clears itself when its window is destroyed.
QPointer<TForm2> form2Instance;
QPointer<Tkq> kqInstance;
} // namespace

// Connects the main menu's entries for the screens of this folder.
void wireWorkflowEntries(TFrm_main &main)
{
    QObject::connect(main.entry(QStringLiteral("N11")), &QAction::triggered, &main,
                     [&main] { openModal(form2Instance, &main); });
    QObject::connect(main.entry(QStringLiteral("N10")), &QAction::triggered, &main,
                     [&main] { openModal(kqInstance, &main); });
    QObject::connect(main.entry(QStringLiteral("N18")), &QAction::triggered, &main,
                     [&main] { openModal(kqclInstance, &main); });
    QObject::connect(main.entry(QStringLiteral("N_ygzlbb")), &QAction::triggered, &main,
                     [&main] { openModal(viwInstance, &main); });
}
