#include "workflow/pending_requests.h"

#include "core/data_module.h"
#include "core/dataset.h"
#include "core/decision_trail.h"
#include "core/stage_limits.h"
#include "core/toolkit.h"
#include "core/trail_queries.h"
#include "ui_pending_requests.h"
#include "widgets/show_handlers.h"
#include "widgets/upgrade_notice.h"

PendingRequestsDialog::PendingRequestsDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::PendingRequestsDialog>()),
      m_pending(new DataSet(dataModule().connection(), this))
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
}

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

void PendingRequestsDialog::showSummary()
{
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
    if (m_pending->isEmpty() || !m_process)
        return;
    m_process(m_pending->value(QStringLiteral("id")));
    readPending();
}
