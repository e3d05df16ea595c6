#pragma once

#include <functional>
#include <memory>

#include <QDialog>
#include <QTimer>
#include <QVariant>

#include "core/batch_decisions.h"

class BatchResultsDialog;
class DataSet;

namespace Ui {
class PendingRequestsDialog;
}

/// 待我处理: the requests waiting at a stage that the user decides, as the
/// processing screen's stage test would let him (a substitute's marked
/// 代 + the absent holder's name), with how long each has waited there. 处理 (or a double click) hands the chosen
/// request to the processing screen; the list is read again when that comes back.
/// 批量确认 and 批量驳回 decide every selected request, in short slices of
/// time from the event loop, each as 工作流处理 would decide it alone; the
/// result list then tells what became of each.
class PendingRequestsDialog : public QDialog {
    Q_OBJECT
public:
    explicit PendingRequestsDialog(QWidget *parent = nullptr);
    ~PendingRequestsDialog() override;

    /// Closing waits while a batch runs: its requests are decided to the end.
    void done(int result) override;

    /// What 处理 does with the chosen request's key (事物.id).
    void setProcessor(std::function<void(const QVariant &requestKey)> process);

    /// The waiting requests; read only.
    DataSet *pendingRequests() const { return m_pending; }

Q_SIGNALS:
    /// A batch decided another of its requests: `decided` of `total` are through.
    void batchProgressed(int decided, int total);
    /// A batch stored at least one decision.
    void decisionsStored();

private:
    void showColumns(bool withStandIns);
    void readPendingAtShowing();
    void readPending();
    void showSummary();
    void processChosenRequest();

    void enableBulkButtons();
    QList<ListedRequest> selectedRequests() const;
    /// 批量确认 / 批量驳回 of the selected requests; asks the reason of a
    /// rejection once for all of them.
    void decideSelected(BatchChoice choice);
    /// Decides the batch's next requests, for a short slice of time.
    void takeBatchStep();
    void showBatchProgress();
    void finishBatch();

    std::unique_ptr<Ui::PendingRequestsDialog> ui;
    DataSet *m_pending;
    std::function<void(const QVariant &)> m_process;
    /// The batch being decided; empty between batches.
    std::unique_ptr<BatchDecision> m_batch;
    BatchChoice m_batchChoice = BatchChoice::Confirm;
    /// Takes a step of the batch each time the event loop comes round.
    QTimer m_batchSteps;
    BatchResultsDialog *m_results;
};
