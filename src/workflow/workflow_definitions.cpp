/*
 * Edits workflow definitions, each a name with a position for each of five stages, and the hour
 * limits kept per workflow name. The stage boxes are bound to the `definitions` data set, while
 * the name box and the limit boxes are not and are filled and read by hand. Adding and saving read
 * the boxes, write the row, post it together with a settings trail entry and then store the
 * limits. Saving needs a preceding change, which puts the row into editing and enables the save
 * button.
 */
#include "workflow/workflow_definitions.h"

#include <QSpinBox>

#include "core/data_module.h"
#include "core/parameter_lists.h"
#include "core/request_stage.h"
#include "core/settings_trail.h"
#include "core/stage_limits.h"
#include "core/toolkit.h"
#include "ui_workflow_definitions.h"
#include "widgets/db_lookup_combo_box.h"
#include "widgets/show_handlers.h"
#include "widgets/window_placement.h"

namespace {

// Index 0 is stage 1. This list, stageBoxes() and limitBoxes() are matched by index alone, so they
// must keep the same order and length.
const QStringList stageFields = RequestStage::positionColumns();

// What the settings trail keeps of a definition.
QStringList definitionFields() { return QStringList{QStringLiteral("名称")} + stageFields; }

// An empty stage is stored as empty text, not as NULL.
QString storedText(const QString &text) { return text.isNull() ? QStringLiteral("") : text; }

} // namespace

WorkflowDefinitionsDialog::WorkflowDefinitionsDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::WorkflowDefinitionsDialog>()),
      definitions(dataModule().connection(), this), positions(dataModule().connection(), this)
{
    ui->setupUi(this);
    setOuterGeometry(*this, centredIn(availableDesktopArea(*this), {741, 371}));

    definitions.setTable(QStringLiteral("工作流设置"));
    positions.setSql(parameterListStatement(ParameterListType::Positions));

    QList<GridColumn> columns{{QStringLiteral("名称"), QStringLiteral("名称"), 140}};
    // The grid gets one column for each decidable stage after the name, taken from RequestStage
    // and not from the boxes.
    for (const RequestStage stage : RequestStage::decidable())
        columns.append({stage.positionColumn(), QStringLiteral("环节") + stage.text(), 100});
    ui->definitionGrid->setColumns(columns);
    ui->definitionGrid->setDataSet(&definitions);
    const QList<DBLookupComboBox *> boxes = stageBoxes();
    for (qsizetype stage = 0; stage < boxes.size(); ++stage) {
        boxes[stage]->setListSource(&positions, QStringLiteral("mc"), QStringLiteral("mc"));
        boxes[stage]->bind(&definitions, stageFields[stage]);
    }

    // The limits are not part of the definition row, so they have to be looked up again whenever
    // the current values change.
    connect(&definitions, &DataSet::currentValuesChanged, this,
            guarded(this, &WorkflowDefinitionsDialog::showLimits));
    connect(ui->definitionGrid, &DataGrid::cellClicked, this,
            guarded(this, &WorkflowDefinitionsDialog::showClickedName));
    connect(ui->addButton, &QPushButton::clicked, this, guarded(this, &WorkflowDefinitionsDialog::addDefinition));
    connect(ui->changeButton, &QPushButton::clicked, this,
            guarded(this, &WorkflowDefinitionsDialog::changeDefinition));
    connect(ui->saveButton, &QPushButton::clicked, this,
            guarded(this, &WorkflowDefinitionsDialog::saveDefinition));
    connect(ui->deleteButton, &QPushButton::clicked, this,
            guarded(this, &WorkflowDefinitionsDialog::deleteDefinition));
    connect(ui->exitButton, &QPushButton::clicked, this, &QDialog::close);
    onEachShowing(*this, [this] { readDefinitions(); });
}

// The screen's modalInstance() is a QPointer: it clears itself when the
// window is destroyed, so the next opening builds a fresh screen.
WorkflowDefinitionsDialog::~WorkflowDefinitionsDialog() = default;

QList<DBLookupComboBox *> WorkflowDefinitionsDialog::stageBoxes() const
{
    return {ui->stage1Box, ui->stage2Box, ui->stage3Box, ui->stage4Box, ui->stage5Box};
}

QList<QSpinBox *> WorkflowDefinitionsDialog::limitBoxes() const
{
    return {ui->limit1Box, ui->limit2Box, ui->limit3Box, ui->limit4Box, ui->limit5Box};
}

void WorkflowDefinitionsDialog::showLimits()
{
    // A closed or empty data set gives a null name, which finds no limits and so shows zeros.
    const QString name =
        definitions.isActive() && !definitions.isEmpty() ? definitions.text(QStringLiteral("名称")) : QString();
    const QList<int> hours = m_limits.value(name);
    const QList<QSpinBox *> boxes = limitBoxes();
    for (qsizetype stage = 0; stage < boxes.size(); ++stage) {
        boxes[stage]->setEnabled(m_limitsKept);
        // value() gives 0 past the end of the list: stored hours of 24 and 48 show as 24, 48, 0,
        // 0, 0, and a workflow without limits shows five zeros.
        boxes[stage]->setValue(hours.value(stage));
    }
}

QList<int> WorkflowDefinitionsDialog::shownLimits() const
{
    QList<int> hours;
    for (const QSpinBox *box : limitBoxes())
        hours.append(box->value());
    return hours;
}

// Stores the hours under `name` and clears those under `before` when the name has changed. A null
// `before` means a new definition. Renaming "A" to "B" stores an empty list for "A" and the hours
// for "B" in one transaction, so neither half is kept without the other.
void WorkflowDefinitionsDialog::storeLimits(const QString &before, const QString &name, const QList<int> &hours)
{
    if (!m_limitsKept)
        return;
    Connection &connection = dataModule().connection();
    connection.transaction([&] {
        if (!before.isNull() && before != name)
            storeStageLimits(connection, before, {});
        storeStageLimits(connection, name, hours);
    });
    // The copy in memory follows only after the transaction, so a failure leaves it as it was.
    // With an unchanged name the entry is removed and put back with the new hours.
    if (!before.isNull())
        m_limits.remove(before);
    m_limits.insert(name, hours);
}

QStringList WorkflowDefinitionsDialog::shownStages() const
{
    QStringList stages;
    // shownText() is what the box displays, which is taken here in stage order; a null text
    // becomes an empty one on the way.
    for (const DBLookupComboBox *box : stageBoxes())
        stages.append(storedText(box->shownText()));
    return stages;
}

bool WorkflowDefinitionsDialog::nameMissing() const
{
    // Only the empty text counts: a name of blanks is stored as typed.
    if (!ui->nameEdit->text().isEmpty())
        return false;
    toolkit().plainNotice(QStringLiteral("重要信息不能为空!"));
    return true;
}

// The row must already be in editing or being added, and `stages` must hold a text for each of
// stageFields, as shownStages gives.
void WorkflowDefinitionsDialog::writeDefinition(const QStringList &stages)
{
    definitions.setValue(QStringLiteral("名称"), ui->nameEdit->text());
    for (qsizetype stage = 0; stage < stageFields.size(); ++stage)
        definitions.setValue(stageFields[stage], stages[stage]);
}

void WorkflowDefinitionsDialog::readDefinitions()
{
    // Opening an open data set does nothing: a second show keeps the rows.
    definitions.open();
    positions.open();
    Connection &connection = dataModule().connection();
    // Unlike the rows, the limits are read anew at each showing. Without the table the limit boxes
    // are disabled and storeLimits does nothing.
    m_limitsKept = hasStageLimitsTable(connection);
    m_limits = allStageLimits(connection);
    // When the data set was already open nothing may have signalled a change, so the boxes are
    // refreshed here.
    showLimits();
}

void WorkflowDefinitionsDialog::showClickedName(const GridColumn &)
{
    // The name box is not bound to the data set; a click on the grid is what copies the name into
    // it.
    ui->nameEdit->setText(definitions.text(QStringLiteral("名称")));
}

void WorkflowDefinitionsDialog::addDefinition()
{
    if (nameMissing())
        return;
    // The stages are those shown before a pending choice is dropped.
    const QStringList stages = shownStages();
    definitions.cancel();
    const QList<int> hours = shownLimits();
    definitions.append();
    writeDefinition(stages);
    // The row is posted first, so the trail entry is built from the row as posted. An addition has
    // no values before it, hence the empty list.
    postAndRecord(dataModule().connection(), definitions, [this]() -> std::optional<SettingChange> {
        definitions.post();
        return SettingChange{SettingObject::Workflow,
                             definitions.text(QStringLiteral("名称")),
                             SettingAction::Addition,
                             {},
                             currentSettingValues(definitions, definitionFields())};
    });
    // The null name says that there is no earlier name whose limits would have to be cleared.
    storeLimits(QString(), ui->nameEdit->text(), hours);
}

void WorkflowDefinitionsDialog::changeDefinition()
{
    // Editing starts first: if it raises an error, the save button is not enabled.
    definitions.edit();
    ui->saveButton->setEnabled(true);
}

void WorkflowDefinitionsDialog::saveDefinition()
{
    if (nameMissing())
        return;
    // Both the old values and the old name are taken before writeDefinition overwrites the row.
    const SettingValues before = storedSettingValues(definitions, definitionFields());
    const QString nameBefore = definitions.text(QStringLiteral("名称"));
    // The hours are read before the row is written, because a change of the current values runs
    // showLimits, which would replace what the user typed with the hours held in m_limits.
    const QList<int> hours = shownLimits();
    writeDefinition(shownStages());
    postAndRecord(dataModule().connection(), definitions, [&]() -> std::optional<SettingChange> {
        definitions.post();
        // definitionFields() puts the name first, so the first value before the change is the old
        // name. Renaming "A" to "B" is recorded under "A", with "B" among the new values.
        return SettingChange{SettingObject::Workflow, before.constFirst().second, SettingAction::Change, before,
                             currentSettingValues(definitions, definitionFields())};
    });
    storeLimits(nameBefore, ui->nameEdit->text(), hours);
    toolkit().plainNotice(QStringLiteral("修改成功!"));
    ui->saveButton->setEnabled(false);
    // Opening an open data set does nothing, so it is closed first to have the rows read again.
    definitions.close();
    definitions.open();
}

void WorkflowDefinitionsDialog::deleteDefinition()
{
    if (!toolkit().question(QStringLiteral("删除数据将不可恢复!是否继续进行!"), QStringLiteral("警告"),
                            BoxIcon::Warning))
        return;
    // The values are taken before remove(), while the row is still current; the entry then has old
    // values and no new ones.
    postAndRecord(dataModule().connection(), definitions, [this]() -> std::optional<SettingChange> {
        // An empty list has no row to delete: remove() says so.
        const SettingValues before = storedSettingValues(definitions, definitionFields());
        definitions.remove();
        return SettingChange{
            SettingObject::Workflow, before.constFirst().second, SettingAction::Deletion, before, {}};
    });
}

void WorkflowDefinitionsDialog::dropUnsavedChange() { definitions.cancel(); }

void WorkflowDefinitionsDialog::done(int result)
{
    // An edit still pending is cancelled before the dialog closes. The data set stays open, so the
    // edit would otherwise still be there at the next showing.
    toolkit().guard([this] { dropUnsavedChange(); });
    QDialog::done(result);
}
