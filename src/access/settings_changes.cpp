/*
 * Lists the recorded changes of settings under the chosen filters, and exports, prints or checks
 * them. Each showing tests for the trail table, switches the controls on or off accordingly and
 * runs a first search. search turns the filter boxes into a statement and loads m_changes, which
 * the grid, the export and the print share. The chain check uses neither the boxes nor m_changes.
 */
#include "access/settings_changes.h"

#include "core/data_module.h"
#include "core/dataset.h"
#include "core/schema.h"
#include "core/settings_trail.h"
#include "core/toolkit.h"
#include "core/trail_chain.h"
#include "ui_settings_changes.h"
#include "widgets/grid_export.h"
#include "widgets/grid_print.h"
#include "widgets/show_handlers.h"
#include "widgets/trail_controls.h"
#include "widgets/upgrade_notice.h"

namespace {

// Field and heading differ in two places: 对象 is headed 类别, and 键 is headed 名称或员工号, since it holds
// either.
QList<GridColumn> changeColumns()
{
    return {
        {QStringLiteral("时间"), QStringLiteral("时间"), 130},
        {QStringLiteral("对象"), QStringLiteral("类别"), 60},
        {QStringLiteral("键"), QStringLiteral("名称或员工号"), 100},
        {QStringLiteral("动作"), QStringLiteral("动作"), 50},
        {QStringLiteral("修改前"), QStringLiteral("修改前"), 200},
        {QStringLiteral("修改后"), QStringLiteral("修改后"), 200},
        {QStringLiteral("操作人"), QStringLiteral("操作人"), 70},
    };
}

// The direct print's code for landscape paper (anything but "HX").
const QString landscape = QStringLiteral("ZX");

} // namespace

SettingsChangesDialog::SettingsChangesDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::SettingsChangesDialog>()),
      m_changes(new DataSet(dataModule().connection(), this))
{
    ui->setupUi(this);
    startDayBoxesUnlimited({ui->fromDate, ui->toDate});
    ui->trailGrid->setColumns(changeColumns());
    ui->trailGrid->setDataSet(m_changes);

    // The filter boxes have no connections of their own, so a changed filter takes effect at the
    // next click here or the next showing.
    connect(ui->searchButton, &QPushButton::clicked, this, guarded(this, &SettingsChangesDialog::search));
    connect(ui->exportButton, &QPushButton::clicked, this, guarded(this, &SettingsChangesDialog::exportChanges));
    connect(ui->printButton, &QPushButton::clicked, this, guarded(this, &SettingsChangesDialog::printChanges));
    connect(ui->checkChainButton, &QPushButton::clicked, this, guarded(this, &SettingsChangesDialog::checkChain));
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::close);
    onEachShowing(*this, [this] { readAtShowing(); });
}

SettingsChangesDialog::~SettingsChangesDialog() = default;

void SettingsChangesDialog::readAtShowing()
{
    const bool available = hasTable(dataModule().connection(), settingsTrailTable);
    // Called for both outcomes, so controls disabled at one showing are enabled again at a later
    // one that finds the table.
    setUsable(available);
    if (!available) {
        tellDatabaseNeedsUpgrade(QStringLiteral("数据库中还没有设置记录，无法显示设置的修改。"));
        return;
    }
    search();
}

void SettingsChangesDialog::setUsable(bool usable)
{
    // The element type is spelled out because the controls are of different widget classes and a
    // common type could not be deduced. closeButton is left out, so the window can still be
    // closed.
    for (QWidget *control : std::initializer_list<QWidget *>{ui->searchButton, ui->exportButton, ui->printButton,
                                                             ui->checkChainButton, ui->objectBox, ui->keyEdit,
                                                             ui->actorEdit, ui->fromDate, ui->toDate})
        control->setEnabled(usable);
}

SettingsTrailFilter SettingsChangesDialog::filter() const
{
    // Inside this body the variable hides the method of the same name. The texts are passed on as
    // typed, without trimming.
    SettingsTrailFilter filter;
    filter.object = ui->objectBox->currentText();
    filter.key = ui->keyEdit->text();
    filter.actor = ui->actorEdit->text();
    filter.from = chosenDay(*ui->fromDate);
    filter.to = chosenDay(*ui->toDate);
    return filter;
}

void SettingsChangesDialog::search()
{
    // The old result is closed before the new statement and its values are set; the statement is
    // built for the engine of the connection.
    m_changes->close();
    applyQuery(*m_changes, settingsTrailStatement(dataModule().connection().engine(), filter()));
    m_changes->open();
}

// Uses the rows of the last search: a name typed into keyEdit since then does not narrow the
// export.
void SettingsChangesDialog::exportChanges() { exportGridToSpreadsheet(*m_changes, *ui->trailGrid); }

// Landscape suits the seven columns, whose widths add up to 810.
void SettingsChangesDialog::printChanges() { printGridDirect(*m_changes, *ui->trailGrid, landscape); }

// Checks the trail itself, so a list narrowed to one person does not narrow the check.
void SettingsChangesDialog::checkChain()
{
    showChainState(*ui->chainStateLabel, dataModule().connection(), settingsChain());
}
