#include "workflow/workflow_definitions.h"

#include <QShowEvent>

#include "widgets/window_placement.h"
#include "core/parameter_lists.h"
#include "core/data_module.h"
#include "widgets/db_lookup_combo_box.h"
#include "core/toolkit.h"
#include "ui_workflow_definitions.h"

namespace {

const QStringList stageFields{QStringLiteral("t1"), QStringLiteral("t2"), QStringLiteral("t3"),
                              QStringLiteral("t4"), QStringLiteral("t5")};

// An empty stage is stored as empty text, not as NULL.
QString storedText(const QString &text) { return text.isNull() ? QStringLiteral("") : text; }

} // namespace

WorkflowDefinitionsDialog::WorkflowDefinitionsDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::Form2>()), ADOTable1(dataModule().connection(), this),
      Query3(dataModule().connection(), this)
{
    ui->setupUi(this);
    setOuterGeometry(*this, centredIn(availableDesktopArea(*this), {741, 371}));

    ADOTable1.setTable(QStringLiteral("工作流设置"));
    Query3.setSql(parameterListStatement(ParameterListType::Positions));

    ui->DBGrid1->setColumns({{QStringLiteral("名称"), QStringLiteral("名称"), 140},
                             {QStringLiteral("t1"), QStringLiteral("环节1"), 100},
                             {QStringLiteral("t2"), QStringLiteral("环节2"), 100},
                             {QStringLiteral("t3"), QStringLiteral("环节3"), 100},
                             {QStringLiteral("t4"), QStringLiteral("环节4"), 100},
                             {QStringLiteral("t5"), QStringLiteral("环节5"), 100}});
    ui->DBGrid1->setDataSet(&ADOTable1);
    const QList<DBLookupComboBox *> boxes = stageBoxes();
    for (qsizetype stage = 0; stage < boxes.size(); ++stage) {
        boxes[stage]->setListSource(&Query3, QStringLiteral("mc"), QStringLiteral("mc"));
        boxes[stage]->bind(&ADOTable1, stageFields[stage]);
    }

    connect(ui->DBGrid1, &DataGrid::cellClicked, this, guarded(this, &WorkflowDefinitionsDialog::DBGrid1CellClick));
    connect(ui->BitBtn1, &QPushButton::clicked, this, guarded(this, &WorkflowDefinitionsDialog::BitBtn1Click));
    connect(ui->BitBtn3, &QPushButton::clicked, this, guarded(this, &WorkflowDefinitionsDialog::BitBtn3Click));
    connect(ui->BitBtn4, &QPushButton::clicked, this, guarded(this, &WorkflowDefinitionsDialog::BitBtn4Click));
    connect(ui->BitBtn2, &QPushButton::clicked, this, guarded(this, &WorkflowDefinitionsDialog::BitBtn2Click));
    connect(ui->BitBtn5, &QPushButton::clicked, this, guarded(this, &WorkflowDefinitionsDialog::BitBtn5Click));
}

// The main window's pointer to this screen is a QPointer: it clears itself
// when the window is destroyed, so the next opening builds a fresh screen.
WorkflowDefinitionsDialog::~WorkflowDefinitionsDialog() = default;

QList<DBLookupComboBox *> WorkflowDefinitionsDialog::stageBoxes() const
{
    return {ui->DBLookupComboBox1, ui->DBLookupComboBox2, ui->DBLookupComboBox3,
            ui->DBLookupComboBox4, ui->DBLookupComboBox5};
}

QStringList WorkflowDefinitionsDialog::shownStages() const
{
    QStringList stages;
    for (const DBLookupComboBox *box : stageBoxes())
        stages.append(storedText(box->shownText()));
    return stages;
}

bool WorkflowDefinitionsDialog::nameMissing() const
{
    // Only the empty text counts: a name of blanks is stored as typed.
    if (!ui->Edit1->text().isEmpty())
        return false;
    toolkit().plainNotice(QStringLiteral("重要信息不能为空!"));
    return true;
}

void WorkflowDefinitionsDialog::writeDefinition(const QStringList &stages)
{
    ADOTable1.setValue(QStringLiteral("名称"), ui->Edit1->text());
    for (qsizetype stage = 0; stage < stageFields.size(); ++stage)
        ADOTable1.setValue(stageFields[stage], stages[stage]);
}

void WorkflowDefinitionsDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        toolkit().guard([this] { FormShow(); });
}

void WorkflowDefinitionsDialog::FormShow()
{
    // Opening an open data set does nothing: a second show keeps the rows.
    ADOTable1.open();
    Query3.open();
}

void WorkflowDefinitionsDialog::DBGrid1CellClick(const GridColumn &)
{
    ui->Edit1->setText(ADOTable1.text(QStringLiteral("名称")));
}

void WorkflowDefinitionsDialog::BitBtn1Click()
{
    if (nameMissing())
        return;
    // The stages are those shown before a pending choice is dropped.
    const QStringList stages = shownStages();
    ADOTable1.cancel();
    ADOTable1.append();
    writeDefinition(stages);
    ADOTable1.post();
}

void WorkflowDefinitionsDialog::BitBtn3Click()
{
    ADOTable1.edit();
    ui->BitBtn4->setEnabled(true);
}

void WorkflowDefinitionsDialog::BitBtn4Click()
{
    if (nameMissing())
        return;
    writeDefinition(shownStages());
    ADOTable1.post();
    toolkit().plainNotice(QStringLiteral("修改成功!"));
    ui->BitBtn4->setEnabled(false);
    ADOTable1.close();
    ADOTable1.open();
}

void WorkflowDefinitionsDialog::BitBtn2Click()
{
    if (!toolkit().question(QStringLiteral("删除数据将不可恢复!是否继续进行!"), QStringLiteral("警告"),
                            BoxIcon::Warning))
        return;
    ADOTable1.remove();
}

void WorkflowDefinitionsDialog::BitBtn5Click() { close(); }

void WorkflowDefinitionsDialog::FormClose() { ADOTable1.cancel(); }

void WorkflowDefinitionsDialog::done(int result)
{
    toolkit().guard([this] { FormClose(); });
    QDialog::done(result);
}
