/*
 * Ties menu actions of the main window to lambdas that each open one dialog type through
 * openModal. Call it once per window: a second call would connect every entry again, and one click
 * would then run openModal twice.
 */
#include <QAction>

#include "access/main_window.h"
#include "widgets/screen_openers.h"
#include "workflow/request_overview.h"
#include "workflow/request_processing.h"
#include "workflow/request_submission.h"
#include "workflow/workflow_definitions.h"

// Connects the main menu's entries for the screens of this folder.
void wireWorkflowEntries(MainWindow &main)
{
    // With main as the context object, Qt drops the connection when the window is destroyed, so
    // the captured reference is not used after that.
    QObject::connect(main.entry(QStringLiteral("actionWorkflowDefinitions")), &QAction::triggered, &main,
                     [&main] { openModal<WorkflowDefinitionsDialog>(&main); });
    QObject::connect(main.entry(QStringLiteral("actionRequestSubmission")), &QAction::triggered, &main,
                     [&main] { openModal<RequestSubmissionDialog>(&main); });
    QObject::connect(main.entry(QStringLiteral("actionRequestProcessing")), &QAction::triggered, &main,
                     [&main] { openModal<RequestProcessingDialog>(&main); });
    QObject::connect(main.entry(QStringLiteral("actionRequestOverview")), &QAction::triggered, &main,
                     [&main] { openModal<RequestOverviewDialog>(&main); });
}
