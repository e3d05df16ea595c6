/*
 * Lists the requests and takes a decision on the current one in steps: a click runs the stage
 * test, 确认操作 puts the row into editing, and 保存 tests again, asks for a reason and posts. The stage
 * test leaves its stage in lastReadStage, which storeDecision posts with, so the test must come
 * first. A stored decision, and one refused because the row changed elsewhere, both end with the
 * list read again.
 */
#include "workflow/request_processing.h"

#include "core/data_module.h"
#include "core/dataset.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "core/request_road.h"
#include "core/toolkit.h"
#include "ui_request_processing.h"
#include "widgets/show_handlers.h"
#include "widgets/window_placement.h"
#include "workflow/decision_questions.h"
#include "workflow/request_columns.h"

namespace {

const QString finishedText = QStringLiteral("该申请已经完成全部环节，不能再处理。");
const QString movedOnText = QStringLiteral("确认成功,进入下一环节!");
const QString rejectedAndEndedText = QStringLiteral("驳回成功,该申请已结束!");
const QString decidedElsewhereText =
    QStringLiteral("其他用户已经处理了这一环节（或修改、删除了这条申请），您的决定没有保存。\n"
                   "申请列表已重新读取，请查看后再操作。");

} // namespace

RequestProcessingDialog::RequestProcessingDialog(QWidget *parent)
    : QDialog(parent), requests(dataModule().connection(), this),
      ui(std::make_unique<Ui::RequestProcessingDialog>()), workflows(dataModule().connection(), this)
{
    ui->setupUi(this);
    setOuterGeometry(*this, {designedScreenPlace, QSize(745, 367)});

    requests.setSql({QStringLiteral("select * from viw事物")});
    requests.setReadsInBackground(true);
    showReadFailures(requests);
    // The view is only read.
    decideThroughRequestTable(requests);
    workflows.setSql({QStringLiteral("select * from 工作流设置")});

    ui->requestGrid->setColumns(
        requestColumns({.workflow = 120, .employeeNumber = 90, .stage = 50, .stagePosition = 90}));
    ui->requestGrid->setDataSet(&requests);
    ui->workflowBox->setListSource(&workflows, QStringLiteral("名称"), QStringLiteral("名称"));
    ui->workflowBox->bind(&requests, QStringLiteral("工作流"));
    // As the view joins the request to its definition: the box shows the
    // workflow whose stages the list holds.
    ui->workflowBox->matchKeysAsStored(dataModule().connection().engine());

    connect(ui->requestGrid, &DataGrid::cellClicked, this,
            guarded(this, &RequestProcessingDialog::testStageOfClickedRequest));
    connect(ui->confirmButton, &QPushButton::clicked, this,
            guarded(this, &RequestProcessingDialog::beginDecision));
    connect(ui->saveButton, &QPushButton::clicked, this, guarded(this, &RequestProcessingDialog::saveDecision));
    connect(ui->exitButton, &QPushButton::clicked, this, &QDialog::close);
    // The order matters: the list must be open before a row is tested, and the login's own texts
    // come first so that the start request's test can replace them with those of another position.
    onEachShowing(*this, [this] {
        readRequests();
        offerDecisions(LoginPosition);
        testStageOfStartRequest();
    });
}

// The screen's modalInstance() is a QPointer: it clears itself when the
// window is destroyed, so the next opening builds a fresh screen.
RequestProcessingDialog::~RequestProcessingDialog() = default;

void RequestProcessingDialog::done(int result)
{
    // The data sets stay open after closing, and readRequests does not reopen them, so a row left
    // in editing would still be in editing at the next showing.
    toolkit().guard([this] { dropUnsavedDecision(); });
    QDialog::done(result);
}

void RequestProcessingDialog::readRequests()
{
    if (!requests.isActive())
        requests.open();
    if (!workflows.isActive())
        workflows.open();
    setWindowTitle(QStringLiteral("员工申请") + LoginName);
}

void RequestProcessingDialog::offerDecisions(const QString &position)
{
    // The box already offers this position's texts; refilling it would wipe the user's choice.
    if (ui->decisionBox->count() > 0 && ui->decisionBox->itemText(0) == position + confirmVerdict)
        return;
    ui->decisionBox->clear();
    ui->decisionBox->addItem(position + confirmVerdict);
    ui->decisionBox->addItem(position + rejectVerdict);
    // Qt selects the first item added to an empty box, which would preselect the confirmation.
    // With nothing chosen, saveDecision refuses until the user picks a text.
    ui->decisionBox->setCurrentIndex(-1);
    ui->decisionBox->clearEditText();
}

bool RequestProcessingDialog::currentStageIsMine()
{
    // Stored even when the test then refuses, because callers ask lastReadStage afterwards whether
    // the request is finished.
    lastReadStage = RequestStage(requests.number(QStringLiteral("环节")));
    return testStageTellingUser(requests, lastReadStage);
}

void RequestProcessingDialog::startAtRequest(const QVariant &requestKey) { startRequest = requestKey; }

void RequestProcessingDialog::testStageOfStartRequest()
{
    if (!startRequest.isValid())
        return;
    if (moveToRequest(requests, startRequest))
        testStageOfClickedRequest({});
    // Used up whether or not the request was found, so a later showing does not jump to it again.
    startRequest = QVariant();
}

void RequestProcessingDialog::showDecisionButtons(bool shown)
{
    ui->confirmButton->setVisible(shown);
    ui->saveButton->setVisible(shown);
}

void RequestProcessingDialog::lookUpEmployeeName()
{
    // The scratch query is shared through the data module: rows that another caller still has open
    // in it are lost here.
    DataSet &freequery = dataModule().scratchQuery();
    freequery.close();
    freequery.setSql({QStringLiteral("select * from  ygzlb where Ygh =:ygh1")});
    freequery.bind(QStringLiteral("ygh1"), ui->employeeNumberBox->currentText().trimmed());
    freequery.open();
    ui->employeeNameEdit->setText(freequery.text(QStringLiteral("Xm")));
}

void RequestProcessingDialog::tellRequestFinished() { toolkit().plainNotice(finishedText); }

void RequestProcessingDialog::testStageOfClickedRequest(const GridColumn &)
{
    ui->employeeNumberBox->setEditText(requests.text(QStringLiteral("Ygh")));
    const bool mine = currentStageIsMine();
    showDecisionButtons(mine);
    if (mine)
        offerDecisions(decidingPosition(requests, lastReadStage));
    lookUpEmployeeName();
    // Reads the stage set by currentStageIsMine above, so it must stay after that call. The
    // employee's name is looked up for finished requests too.
    if (!lastReadStage.isDecidable())
        tellRequestFinished();
}

void RequestProcessingDialog::beginDecision()
{
    // No stage test here; saveDecision repeats it before anything is stored.
    requests.edit();
    ui->saveButton->setEnabled(true);
}

void RequestProcessingDialog::saveDecision()
{
    // Missing input leaves the row in editing, so the user can fill the gap and press 保存 again.
    if (ui->workflowBox->shownText().isEmpty() || ui->employeeNumberBox->currentText().isEmpty()
        || ui->decisionBox->currentText().isEmpty()) {
        toolkit().plainNotice(QStringLiteral("重要信息不能为空!"));
        return;
    }
    // The stage number comes from the list's copy of the row. A decision stored by someone else
    // since that was read surfaces as RowChangedElsewhere when posting.
    if (!currentStageIsMine()) {
        showDecisionButtons(false);
        requests.cancel();
        if (!lastReadStage.isDecidable())
            tellRequestFinished();
        return;
    }
    // A rejection that needs a reason and gets none stores nothing.
    const std::optional<QString> reason = reasonFor(ui->decisionBox->currentText());
    // Only a cancel ends here; the row stays in editing and 保存 enabled, so the user can try again.
    if (!reason)
        return;
    DecisionOutcome outcome{};
    try {
        outcome = storeDecision(*reason);
    } catch (const RowChangedElsewhere &) {
        // Ends the editing before the list is closed and read again; the typed decision is given
        // up.
        leaveDecision();
        toolkit().notice(decidedElsewhereText, QStringLiteral("系统提示"), BoxIcon::Warning);
        reReadRequests();
        return;
    }
    // The decision is stored by now, so listeners hear of it even if reading the list again fails.
    Q_EMIT decisionStored();
    toolkit().plainNotice(outcome.rejectionEnded ? rejectedAndEndedText : movedOnText);
    ui->saveButton->setEnabled(false);
    reReadRequests();
}

DecisionOutcome RequestProcessingDialog::storeDecision(const QString &reason)
{
    // Kept from before the post, because after a failure another row, or none, may be the current
    // one.
    const QVariant clickedRequest = requests.value(QStringLiteral("id"));
    try {
        return postDecision(requests, lastReadStage, ui->decisionBox->currentText(), reason);
    } catch (const RowChangedElsewhere &) {
        // Passed on untouched, since saveDecision itself ends the decision in this case; the
        // handler below would put the row back into editing.
        throw;
    } catch (const DatabaseError &) {
        // The clicked request stays in editing as it was read: the stage test
        // of the next 保存 then reads its own stage, not the one it would
        // reach. Should the list (read again after the failure) no longer
        // hold it, nothing can be saved until the user clicks a request.
        requests.cancel();
        // If request 41 was clicked and is still current, editing resumes on it. If 42 has taken
        // its place, resuming would let the next 保存 write the decision into the wrong request.
        if (requests.value(QStringLiteral("id")) == clickedRequest)
            requests.edit();
        else
            leaveDecision();
        throw;
    }
}

void RequestProcessingDialog::leaveDecision()
{
    requests.cancel();
    showDecisionButtons(false);
    // Hiding is not enough: the next permitted click shows both buttons again, and 保存 must then
    // wait until 确认操作 has put that row into editing.
    ui->saveButton->setEnabled(false);
}

void RequestProcessingDialog::reReadRequests()
{
    // open() does nothing on an open data set, so without the close the old rows would stay.
    requests.close();
    requests.open();
}

void RequestProcessingDialog::dropUnsavedDecision() { requests.cancel(); }
