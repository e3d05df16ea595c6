/*
 * Opens the workflow screens as modal dialogs from the main menu. Most entries just open their
 * dialog; request processing and the pending list also get signal connections, so that a stored
 * decision refreshes the count in the main window's status bar. The pending list is given a
 * function that opens request processing for a chosen request, so both ways into that screen run
 * through openProcessing.
 */
#include <QAction>

#include "app/main_window.h"
#include "widgets/screen_openers.h"
#include "workflow/approval_trail.h"
#include "workflow/pending_requests.h"
#include "workflow/request_overview.h"
#include "workflow/request_processing.h"
#include "workflow/request_submission.h"
#include "workflow/substitutes_settings.h"
#include "workflow/workflow_definitions.h"

namespace {

// 工作流处理, opened from the menu or on a request chosen in 待我处理; every
// decision stored there counts the main window's pending requests again.
void openProcessing(MainWindow &main, QWidget *owner, const QVariant &requestKey)
{
    // requestKey is copied into the set-up function, while `main` is held by reference and has to
    // outlive the dialog.
    openModal<RequestProcessingDialog>(owner, [&main, requestKey](RequestProcessingDialog &screen) {
        QObject::connect(&screen, &RequestProcessingDialog::decisionStored, &main, &MainWindow::showPendingCount);
        // The menu entry passes an empty QVariant, which is not valid, so the screen is then not
        // sent to a particular request.
        if (requestKey.isValid())
            screen.startAtRequest(requestKey);
    });
}

void openPendingRequests(MainWindow &main)
{
    openModal<PendingRequestsDialog>(&main, [&main](PendingRequestsDialog &pending) {
        // This signal covers decisions reported by the list itself; those made in the processing
        // screen are connected in openProcessing.
        QObject::connect(&pending, &PendingRequestsDialog::decisionsStored, &main, &MainWindow::showPendingCount);
        // The list is passed as the owner, so the processing screen opens over it and not directly
        // over the main window. The function refers to the very dialog it is given to and must not
        // be called after that dialog is gone.
        pending.setProcessor(
            [&main, &pending](const QVariant &requestKey) { openProcessing(main, &pending, requestKey); });
    });
}

} // namespace

// Connects the main menu's entries for the screens of src/workflow.
void wireWorkflowEntries(MainWindow &main)
{
    QObject::connect(main.entry(QStringLiteral("actionWorkflowDefinitions")), &QAction::triggered, &main,
                     [&main] { openModal<WorkflowDefinitionsDialog>(&main); });
    QObject::connect(main.entry(QStringLiteral("actionRequestSubmission")), &QAction::triggered, &main,
                     [&main] { openModal<RequestSubmissionDialog>(&main); });
    // Here the main window is both the owner and the receiver of the count.
    QObject::connect(main.entry(QStringLiteral("actionRequestProcessing")), &QAction::triggered, &main,
                     [&main] { openProcessing(main, &main, {}); });
    QObject::connect(main.entry(QStringLiteral("actionRequestOverview")), &QAction::triggered, &main,
                     [&main] { openModal<RequestOverviewDialog>(&main); });
    QObject::connect(main.entry(QStringLiteral("actionApprovalTrail")), &QAction::triggered, &main,
                     [&main] { openModal<ApprovalTrailDialog>(&main); });
    QObject::connect(main.entry(QStringLiteral("actionPendingRequests")), &QAction::triggered, &main,
                     [&main] { openPendingRequests(main); });
    QObject::connect(main.entry(QStringLiteral("actionSubstitutes")), &QAction::triggered, &main,
                     [&main] { openModal<SubstitutesSettingsDialog>(&main); });
}
