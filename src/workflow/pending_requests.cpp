/*
 * Lists the requests waiting for the user and either hands one to a callback or decides a
 * selection as a batch. Each showing reads the list in the background, and its progress signal
 * refreshes the summary and the buttons. For a batch, decideSelected fills m_batch and starts a
 * timer, takeBatchStep decides requests slice by slice, and finishBatch empties m_batch, shows the
 * outcomes and queues a new read. A set m_batch is the shared sign that a batch runs: it blocks
 * closing and a second batch.
 */
#include "workflow/pending_requests.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QItemSelectionModel>

#include "core/data_module.h"
#include "core/dataset.h"
#include "core/decision_trail.h"
#include "core/stage_limits.h"
#include "core/toolkit.h"
#include "core/trail_queries.h"
#include "ui_pending_requests.h"
#include "widgets/show_handlers.h"
#include "widgets/upgrade_notice.h"
#include "workflow/batch_results.h"
#include "workflow/decision_questions.h"

PendingRequestsDialog::PendingRequestsDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::PendingRequestsDialog>()),
      m_pending(new DataSet(dataModule().connection(), this)), m_results(new BatchResultsDialog(this))
{
    ui->setupUi(this);
    showColumns(false);
    ui->pendingGrid->setDataSet(m_pending);
    // A long list (an administrator's may hold a good part of all requests)
    // fills in while the screen is already in use.
    m_pending->setReadsInBackground(true);
    showReadFailures(*m_pending);
    connect(m_pending, &DataSet::readProgress, this, &PendingRequestsDialog::showSummary);

    connect(ui->processButton, &QPushButton::clicked, this,
            guarded(this, &PendingRequestsDialog::processChosenRequest));
    connect(ui->pendingGrid, &QAbstractItemView::doubleClicked, this,
            [this] { toolkit().guard([this] { processChosenRequest(); }); });
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::close);
    onEachShowing(*this, [this] { readPendingAtShowing(); });

    // Connected after setDataSet: a Qt view gets a new selection model when its model is replaced,
    // and a connection to the old one would go silent.
    connect(ui->pendingGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PendingRequestsDialog::enableBulkButtons);
    connect(ui->bulkConfirmButton, &QPushButton::clicked, this,
            [this] { toolkit().guard([this] { decideSelected(BatchChoice::Confirm); }); });
    connect(ui->bulkRejectButton, &QPushButton::clicked, this,
            [this] { toolkit().guard([this] { decideSelected(BatchChoice::Reject); }); });
    // A zero interval fires again as soon as the waiting window events are handled, so clicks and
    // painting get their turn between two slices.
    m_batchSteps.setInterval(0);
    connect(&m_batchSteps, &QTimer::timeout, this, guarded(this, &PendingRequestsDialog::takeBatchStep));
    m_results->setWindowModality(Qt::WindowModal);
}

// Defaulted here, where the generated Ui class is complete; the header only declares it, and
// unique_ptr cannot delete an incomplete type.
PendingRequestsDialog::~PendingRequestsDialog() = default;

void PendingRequestsDialog::setProcessor(std::function<void(const QVariant &)> process)
{
    m_process = std::move(process);
}

void PendingRequestsDialog::readPendingAtShowing()
{
    // Without the trail the list still works; only the waited times are missing.
    if (!hasTrailTable(dataModule().connection()))
        tellDatabaseNeedsUpgrade();
    readPending();
}

void PendingRequestsDialog::showColumns(bool withStandIns)
{
    QList<GridColumn> columns{
        {QStringLiteral("工作流"), QStringLiteral("工作流"), 140},
        {QStringLiteral("Ygh"), QStringLiteral("员工工号"), 90},
        {QStringLiteral("Xm"), QStringLiteral("员工姓名"), 90},
        {QStringLiteral("环节"), QStringLiteral("环节"), 50},
        {QStringLiteral("等待"), QStringLiteral("已等待"), 130},
    };
    // An overdue request's waited time in red, marked.
    columns.last().alertField = QStringLiteral("超时");
    columns.last().alertText = overdueMark;
    // A substitute sees for whom he would decide each request.
    if (withStandIns)
        columns.append({QStringLiteral("代理"), QStringLiteral("代理"), 90});
    ui->pendingGrid->setColumns(columns);
}

void PendingRequestsDialog::readPending()
{
    Connection &connection = dataModule().connection();
    const PendingFor who = pendingForLogin();
    showColumns(!who.standIns.isEmpty());
    m_pending->close();
    applyQuery(*m_pending, pendingStatementOn(connection, who));
    m_pending->open();
    showSummary();
}

void PendingRequestsDialog::done(int result)
{
    // The close button, the title bar and Escape all reach done() through QDialog, so leaving out
    // the base call keeps the window open during a batch.
    if (m_batch)
        return;
    QDialog::done(result);
}

void PendingRequestsDialog::showSummary()
{
    enableBulkButtons();
    // A readProgress signal may still arrive during a batch; it must neither overwrite the
    // progress text nor enable 处理 again.
    if (m_batch) {
        showBatchProgress();
        return;
    }
    // While the read goes on this counts the rows so far: with 200 fetched the label says 已读 200 条
    // and 处理 is already enabled.
    const int count = m_pending->fetchedCount();
    ui->processButton->setEnabled(count > 0);
    if (m_pending->isReading())
        ui->summaryLabel->setText(QStringLiteral("正在读取等待您处理的申请……（已读 %1 条）").arg(count));
    else if (count == 0)
        ui->summaryLabel->setText(QStringLiteral("没有等待您处理的申请。"));
    else
        ui->summaryLabel->setText(QStringLiteral("共 %1 条申请等待您处理。").arg(count));
}

void PendingRequestsDialog::processChosenRequest()
{
    // A double click does not depend on the button's state, so the empty list is caught here as
    // well.
    if (m_pending->isEmpty() || !m_process)
        return;
    m_process(m_pending->value(QStringLiteral("id")));
    readPending();
}

// --- 批量确认 and 批量驳回 ------------------------------------------------------

void PendingRequestsDialog::enableBulkButtons()
{
    const bool chosen = !m_batch && ui->pendingGrid->selectionModel()->hasSelection();
    ui->bulkConfirmButton->setEnabled(chosen);
    ui->bulkRejectButton->setEnabled(chosen);
}

QList<ListedRequest> PendingRequestsDialog::selectedRequests() const
{
    QList<int> rows;
    for (const QModelIndex &index : ui->pendingGrid->selectionModel()->selectedRows())
        rows.append(index.row());
    // selectedRows() promises no row order: rows picked as 7, 2, 5 are handed on as 2, 5, 7, the
    // order of the list.
    std::sort(rows.begin(), rows.end());
    QList<ListedRequest> requests;
    for (const int row : rows)
        requests.append(listedRequestAt(*m_pending, row));
    return requests;
}

void PendingRequestsDialog::decideSelected(BatchChoice choice)
{
    // Taken before the questions, so the number the user confirms and the requests decided come
    // from one list. It can be empty although the buttons are enabled: hasSelection() is content
    // with a single cell, while selectedRows() wants whole rows.
    QList<ListedRequest> requests = selectedRequests();
    if (m_batch || requests.isEmpty())
        return;
    const QString decision =
        choice == BatchChoice::Confirm ? QStringLiteral("批量确认") : QStringLiteral("批量驳回");
    // With three rows chosen for 批量驳回 the user is asked 确定要批量驳回选中的 3 条申请吗？
    if (!toolkit().confirm(QStringLiteral("确定要%1选中的 %2 条申请吗？").arg(decision).arg(requests.size()),
                           decision, BoxIcon::Question))
        return;
    // One reason for every rejection of the batch, asked as 工作流处理 asks it.
    const std::optional<QString> reason = reasonFor(batchDecisionText(choice));
    if (!reason)
        return;
    m_batchChoice = choice;
    // Set before the buttons and the progress text are refreshed, since both read m_batch. The
    // list is moved away here and must not be used below.
    m_batch = std::make_unique<BatchDecision>(std::move(requests), choice, *reason);
    ui->processButton->setEnabled(false);
    ui->closeButton->setEnabled(false);
    enableBulkButtons();
    showBatchProgress();
    m_batchSteps.start();
}

void PendingRequestsDialog::takeBatchStep()
{
    // As many requests as fit into a short slice of time, at least one: the
    // window answers between slices, and a quick database is not held back
    // by a turn of the event loop for each request.
    constexpr qint64 sliceMilliseconds = 20;
    QElapsedTimer slice;
    slice.start();
    while (m_batch) {
        m_batch->decideNext();
        // Emitted before the finish test, so that the last request of a batch is reported too.
        Q_EMIT batchProgressed(int(m_batch->outcomes().size()), m_batch->total());
        if (m_batch->isFinished()) {
            finishBatch();
            return;
        }
        // The text is painted when the event loop comes round.
        showBatchProgress();
        // Tested after a request, never in the middle of one: at 8 ms each, the slice goes on at 8
        // and 16 ms and ends at 24 ms, after three requests.
        if (slice.elapsed() >= sliceMilliseconds)
            return;
    }
}

// Needs a running batch. The number is that of the request next in turn, hence the + 1: with 4
// outcomes of 10 it reads 5/10. After the last request it would read 11/10, which is why
// takeBatchStep finishes before it gets here.
void PendingRequestsDialog::showBatchProgress()
{
    ui->summaryLabel->setText(
        QStringLiteral("正在处理 %1/%2 …").arg(m_batch->outcomes().size() + 1).arg(m_batch->total()));
}

void PendingRequestsDialog::finishBatch()
{
    m_batchSteps.stop();
    // Moved out of the member before the signal, so that a slot finds no batch running. The local
    // owner keeps the outcomes alive to the end of this function, as the reference below points
    // into it.
    const std::unique_ptr<BatchDecision> batch = std::move(m_batch);
    // 处理 and the bulk buttons are set again by showSummary, when readPending runs.
    ui->closeButton->setEnabled(true);
    const QList<BatchOutcome> &outcomes = batch->outcomes();
    if (std::any_of(outcomes.begin(), outcomes.end(),
                    [](const BatchOutcome &outcome) { return outcome.result == BatchResult::Decided; }))
        Q_EMIT decisionsStored();
    m_results->showOutcomes(outcomes, m_batchChoice);
    // open() returns at once, so the list is read again behind the result window.
    m_results->open();
    // On the next turn of the event loop, so that the window answers between
    // the two.
    QTimer::singleShot(0, this, guarded(this, &PendingRequestsDialog::readPending));
}
