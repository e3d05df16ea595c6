#include "workflow/request_processing.h"

#include <cmath>

#include <QLocale>
#include <QShowEvent>

#include "widgets/window_placement.h"
#include "core/data_module.h"
#include "core/dataset.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "core/toolkit.h"
#include "ui_request_processing.h"

double CurrentStage = 0;

namespace {

const QString finishedText = QStringLiteral("该申请已经完成全部环节，不能再处理。");
const QString decidedElsewhereText = QStringLiteral(
    "其他用户已经处理了这一环节（或修改、删除了这条申请），您的决定没有保存。\n"
    "申请列表已重新读取，请查看后再操作。");

// Only stages 1 to 5 have a deciding position (t1..t5) and a decision (zt1..zt5).
bool isDecidable(double stage)
{
    return stage >= 1 && stage <= 5 && stage == std::floor(stage);
}

// The shortest decimal writing: whole stages read "1" to "5".
QString stageText(double stage)
{
    return QString::number(stage, 'g', QLocale::FloatingPointShortest);
}

} // namespace

RequestProcessingDialog::RequestProcessingDialog(QWidget *parent)
    : QDialog(parent), ADOQuery1(new DataSet(dataModule().connection(), this)),
      Query3(new DataSet(dataModule().connection(), this)), ui(new Ui::kqcl)
{
    ui->setupUi(this);
    setOuterGeometry(*this, {designedScreenPlace, QSize(745, 367)});

    ADOQuery1->setSql({QStringLiteral("select * from viw事物")});
    // The view is only read; a decision goes to the request itself, and only
    // if the request is still as it was read: nobody decided the stage, and
    // nobody changed the request (its workflow, and so the deciding position)
    // or sent it back and decided it again.
    ADOQuery1->setUpdateTarget(QStringLiteral("事物"), QStringLiteral("id"));
    ADOQuery1->setConcurrencyFields({QStringLiteral("工作流"), QStringLiteral("Ygh"), QStringLiteral("状态"),
                                     QStringLiteral("环节"), QStringLiteral("zt1"), QStringLiteral("zt2"),
                                     QStringLiteral("zt3"), QStringLiteral("zt4"), QStringLiteral("zt5")});
    Query3->setSql({QStringLiteral("select * from 工作流设置")});

    ui->DBGrid1->setColumns({
        {QStringLiteral("工作流"), QStringLiteral("工作流"), 120},
        {QStringLiteral("Ygh"), QStringLiteral("员工工号"), 90},
        {QStringLiteral("环节"), QStringLiteral("环节"), 50},
        {QStringLiteral("t1"), QStringLiteral("环节1"), 90},
        {QStringLiteral("t2"), QStringLiteral("环节2"), 90},
        {QStringLiteral("t3"), QStringLiteral("环节3"), 90},
        {QStringLiteral("t4"), QStringLiteral("环节4"), 90},
        {QStringLiteral("t5"), QStringLiteral("环节5"), 90},
    });
    ui->DBGrid1->setDataSet(ADOQuery1);
    ui->DBLookupComboBox1->setListSource(Query3, QStringLiteral("名称"), QStringLiteral("名称"));
    ui->DBLookupComboBox1->bind(ADOQuery1, QStringLiteral("工作流"));
    // As the view joins the request to its definition: the box shows the
    // workflow whose stages the list holds.
    ui->DBLookupComboBox1->matchKeysAsStored(dataModule().connection().engine());

    connect(ui->DBGrid1, &DataGrid::cellClicked, this, guarded(this, &RequestProcessingDialog::DBGrid1CellClick));
    connect(ui->BitBtn3, &QPushButton::clicked, this, guarded(this, &RequestProcessingDialog::BitBtn3Click));
    connect(ui->BitBtn4, &QPushButton::clicked, this, guarded(this, &RequestProcessingDialog::BitBtn4Click));
    connect(ui->BitBtn5, &QPushButton::clicked, this, guarded(this, &RequestProcessingDialog::BitBtn5Click));
}

RequestProcessingDialog::~RequestProcessingDialog() { delete ui; }

void RequestProcessingDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        toolkit().guard([this] { FormShow(); });
}

void RequestProcessingDialog::done(int result)
{
    toolkit().guard([this] { FormClose(); });
    QDialog::done(result);
}

void RequestProcessingDialog::FormShow()
{
    if (!ADOQuery1->isActive())
        ADOQuery1->open();
    if (!Query3->isActive())
        Query3->open();
    setWindowTitle(QStringLiteral("员工申请") + LoginName);

    ui->ComboBox3->clear();
    ui->ComboBox3->addItem(LoginPosition + QStringLiteral("确认"));
    ui->ComboBox3->addItem(LoginPosition + QStringLiteral("驳回"));
    ui->ComboBox3->setCurrentIndex(-1);
    ui->ComboBox3->clearEditText();
}

bool RequestProcessingDialog::currentStageIsMine()
{
    CurrentStage = ADOQuery1->number(QStringLiteral("环节"));
    if (!isDecidable(CurrentStage))
        return false;
    // Exact comparison: a trailing blank or another letter case is another position.
    return ADOQuery1->text(u't' + stageText(CurrentStage)) == LoginPosition;
}

void RequestProcessingDialog::showDecisionButtons(bool shown)
{
    ui->BitBtn3->setVisible(shown);
    ui->BitBtn4->setVisible(shown);
}

void RequestProcessingDialog::lookUpEmployeeName()
{
    DataSet &freequery = dataModule().scratchQuery();
    freequery.close();
    freequery.setSql({QStringLiteral("select * from  ygzlb where Ygh =:ygh1")});
    freequery.bind(QStringLiteral("ygh1"), ui->ComboBox2->currentText().trimmed());
    freequery.open();
    ui->Edit2->setText(freequery.text(QStringLiteral("Xm")));
}

void RequestProcessingDialog::tellRequestFinished()
{
    toolkit().plainNotice(finishedText);
}

void RequestProcessingDialog::DBGrid1CellClick(const GridColumn &)
{
    ui->ComboBox2->setEditText(ADOQuery1->text(QStringLiteral("Ygh")));
    showDecisionButtons(currentStageIsMine());
    lookUpEmployeeName();
    if (!isDecidable(CurrentStage))
        tellRequestFinished();
}

void RequestProcessingDialog::BitBtn3Click()
{
    ADOQuery1->edit();
    ui->BitBtn4->setEnabled(true);
}

void RequestProcessingDialog::BitBtn4Click()
{
    if (ui->DBLookupComboBox1->shownText().isEmpty() || ui->ComboBox2->currentText().isEmpty()
        || ui->ComboBox3->currentText().isEmpty()) {
        toolkit().plainNotice(QStringLiteral("重要信息不能为空!"));
        return;
    }
    if (!currentStageIsMine()) {
        showDecisionButtons(false);
        ADOQuery1->cancel();
        if (!isDecidable(CurrentStage))
            tellRequestFinished();
        return;
    }
    try {
        storeDecision();
    } catch (const RowChangedElsewhere &) {
        ADOQuery1->cancel();
        showDecisionButtons(false);
        ui->BitBtn4->setEnabled(false);
        toolkit().notice(decidedElsewhereText, QStringLiteral("系统提示"), BoxIcon::Warning);
        reReadRequests();
        return;
    }
    toolkit().plainNotice(QStringLiteral("确认成功,进入下一环节!"));
    ui->BitBtn4->setEnabled(false);
    reReadRequests();
}

void RequestProcessingDialog::storeDecision()
{
    ADOQuery1->setValue(QStringLiteral("zt") + stageText(CurrentStage), ui->ComboBox3->currentText());
    ADOQuery1->setValue(QStringLiteral("环节"), int(CurrentStage) + 1);
    try {
        ADOQuery1->post();
    } catch (const RowChangedElsewhere &) {
        throw;
    } catch (const DatabaseError &) {
        // The row stays in editing as it was read: the stage test of the next
        // 保存 then reads the request's own stage, not the one it would reach.
        ADOQuery1->cancel();
        ADOQuery1->edit();
        throw;
    }
}

void RequestProcessingDialog::reReadRequests()
{
    ADOQuery1->close();
    ADOQuery1->open();
}

void RequestProcessingDialog::BitBtn5Click() { close(); }

void RequestProcessingDialog::FormClose() { ADOQuery1->cancel(); }
