/*
 * Lists the decision trail through the chosen filters and, below it, the events of the selected
 * row's request. Each showing checks for the trail table, learns what the trail holds, refills the
 * workflow names and searches. A search reopens m_trail, whose signals lead to showRoad(), which
 * reopens m_road. Both statements and both grids' columns are built from m_extent, so it is read
 * first.
 */
#include "workflow/approval_trail.h"

#include "core/data_module.h"
#include "core/dataset.h"
#include "core/decision_trail.h"
#include "core/toolkit.h"
#include "core/trail_chain.h"
#include "ui_approval_trail.h"
#include "widgets/grid_export.h"
#include "widgets/grid_print.h"
#include "widgets/show_handlers.h"
#include "widgets/trail_controls.h"
#include "widgets/upgrade_notice.h"

namespace {

// The trail's columns; 被代理人 beside 操作人 where the database keeps it.
QList<GridColumn> trailColumns(const TrailExtent &extent)
{
    QList<GridColumn> columns{
        {QStringLiteral("时间"), QStringLiteral("时间"), 130},
        {QStringLiteral("工作流"), QStringLiteral("工作流"), 100},
        {QStringLiteral("Ygh"), QStringLiteral("员工工号"), 70},
        {QStringLiteral("环节"), QStringLiteral("环节"), 40},
        {QStringLiteral("动作"), QStringLiteral("动作"), 50},
        {QStringLiteral("内容"), QStringLiteral("内容"), 110},
        {QStringLiteral("原因"), QStringLiteral("原因"), 120},
        {QStringLiteral("操作人"), QStringLiteral("操作人"), 70},
    };
    if (extent.actedFor)
        columns.append({QStringLiteral("被代理人"), QStringLiteral("被代理人"), 70});
    // Added after the optional column, so the waiting time stays last: ten columns with 被代理人, nine
    // without.
    columns.append({QStringLiteral("等待"), QStringLiteral("等待时间"), 80});
    return columns;
}

// The direct print's code for landscape paper (anything but "HX").
const QString landscape = QStringLiteral("ZX");

} // namespace

ApprovalTrailDialog::ApprovalTrailDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::ApprovalTrailDialog>()),
      m_trail(new DataSet(dataModule().connection(), this)), m_road(new DataSet(dataModule().connection(), this)),
      m_workflows(new DataSet(dataModule().connection(), this))
{
    ui->setupUi(this);
    ui->workflowBox->setEditable(true);
    // A workflow name typed by hand can serve as a filter without joining the list.
    ui->workflowBox->setInsertPolicy(QComboBox::NoInsert);
    startDayBoxesUnlimited({ui->fromDate, ui->toDate});
    // The grids get columns from the default extent for now; readTrailAtShowing() sets them again
    // once the database has been asked.
    showColumnsOf(m_extent);
    ui->trailGrid->setDataSet(m_trail);
    ui->roadGrid->setDataSet(m_road);
    m_workflows->setSql({QStringLiteral("select distinct 名称 from 工作流设置 order by 名称")});

    connect(ui->searchButton, &QPushButton::clicked, this, guarded(this, &ApprovalTrailDialog::search));
    // This box searches as soon as it is toggled, while the other filters wait for the search
    // button.
    connect(ui->overdueOnlyBox, &QCheckBox::toggled, this, guarded(this, &ApprovalTrailDialog::search));
    connect(ui->exportButton, &QPushButton::clicked, this, guarded(this, &ApprovalTrailDialog::exportTrail));
    connect(ui->printButton, &QPushButton::clicked, this, guarded(this, &ApprovalTrailDialog::printTrail));
    connect(ui->checkChainButton, &QPushButton::clicked, this, guarded(this, &ApprovalTrailDialog::checkChain));
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::close);
    // Both signals are heard, so the road follows a move to another row as well as a reload of the
    // list.
    connect(m_trail, &DataSet::currentChanged, this, [this] { toolkit().guard([this] { showRoad(); }); });
    connect(m_trail, &DataSet::reset, this, [this] { toolkit().guard([this] { showRoad(); }); });
    onEachShowing(*this, [this] { readTrailAtShowing(); });
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
ApprovalTrailDialog::~ApprovalTrailDialog() = default;

// Without the table the controls are disabled, the user is told and no search runs. Otherwise
// search() comes last, because it uses m_extent and the workflow box, which readWorkflowNames()
// has just emptied of any earlier choice.
void ApprovalTrailDialog::readTrailAtShowing()
{
    const bool available = hasTrailTable(dataModule().connection());
    setUsable(available);
    if (!available) {
        tellDatabaseNeedsUpgrade();
        return;
    }
    m_extent = trailExtentOf(dataModule().connection());
    showColumnsOf(m_extent);
    readWorkflowNames();
    search();
}

void ApprovalTrailDialog::showColumnsOf(const TrailExtent &extent)
{
    ui->trailGrid->setColumns(trailColumns(extent));
    ui->roadGrid->setColumns(trailColumns(extent));
}

// The close button is not in the list, so the dialog can be closed even when the trail is missing.
void ApprovalTrailDialog::setUsable(bool usable)
{
    for (QWidget *control : std::initializer_list<QWidget *>{
             ui->searchButton, ui->exportButton, ui->printButton, ui->checkChainButton, ui->workflowBox,
             ui->employeeNumberEdit, ui->actorEdit, ui->fromDate, ui->toDate, ui->overdueOnlyBox})
        control->setEnabled(usable);
}

void ApprovalTrailDialog::readWorkflowNames()
{
    m_workflows->close();
    m_workflows->open();
    ui->workflowBox->clear();
    // The empty first entry becomes the current one, so the workflow filter is blank after a
    // refill.
    ui->workflowBox->addItem(QString());
    for (m_workflows->first(); !m_workflows->eof(); m_workflows->next())
        ui->workflowBox->addItem(m_workflows->text(QStringLiteral("名称")));
}

// Only the workflow name is trimmed; the employee number and the actor go in as typed. A day box
// on its minimum gives a null date.
TrailFilter ApprovalTrailDialog::filter() const
{
    TrailFilter filter;
    filter.workflow = ui->workflowBox->currentText().trimmed();
    filter.employeeNumber = ui->employeeNumberEdit->text();
    filter.actor = ui->actorEdit->text();
    filter.from = chosenDay(*ui->fromDate);
    filter.to = chosenDay(*ui->toDate);
    filter.overdueOnly = ui->overdueOnlyBox->isChecked();
    return filter;
}

void ApprovalTrailDialog::search()
{
    m_trail->close();
    applyQuery(*m_trail, trailStatement(dataModule().connection().engine(), filter(), m_extent));
    m_trail->open();
}

void ApprovalTrailDialog::showRoad()
{
    m_road->close();
    // With no current request the road stays closed rather than showing the previous one.
    if (!m_trail->isActive() || m_trail->isEmpty())
        return;
    // Only the request key is set, so the list's own filters do not narrow the road: a list
    // limited to one actor still shows what others did to the request.
    TrailFilter road;
    road.requestKey = m_trail->value(QStringLiteral("事物id"));
    applyQuery(*m_road, trailStatement(dataModule().connection().engine(), road, m_extent));
    m_road->open();
}

void ApprovalTrailDialog::exportTrail() { exportGridToSpreadsheet(*m_trail, *ui->trailGrid); }

void ApprovalTrailDialog::printTrail() { printGridDirect(*m_trail, *ui->trailGrid, landscape); }

void ApprovalTrailDialog::checkChain()
{
    showChainState(*ui->chainStateLabel, dataModule().connection(), decisionChain());
}
