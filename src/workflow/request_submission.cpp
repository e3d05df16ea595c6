#include "workflow/request_submission.h"

#include <QSignalBlocker>

#include "core/data_module.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "core/request_road.h"
#include "core/toolkit.h"
#include "core/trail_queries.h"
#include "ui_request_submission.h"
#include "widgets/show_handlers.h"
#include "widgets/window_placement.h"

namespace {

const QString changedElsewhereText = QStringLiteral("其他用户已经修改、处理或删除了这条申请，您的修改没有保存。\n"
                                                    "申请列表已重新读取，请查看后再操作。");

} // namespace

RequestSubmissionDialog::RequestSubmissionDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::RequestSubmissionDialog>()),
      requests(dataModule().connection(), this), workflows(dataModule().connection(), this),
      sameStoredText(dataModule().connection().engine())
{
    ui->setupUi(this);
    setOuterGeometry(*this, {designedScreenPlace, QSize(741, 414)});

    // An employee picks his own number from the list; an administrator may
    // type any number.
    ui->employeeNumberBox->setEditable(!employeeLogin());
    // The status box offers "申请" but opens empty.
    ui->statusBox->setCurrentIndex(-1);

    // An employee works on his own requests only. The number is the one the
    // login found in ygzlb: the typed login name may carry blanks.
    applyQuery(requests,
               ownRequestsStatement(employeeLogin() ? LoginEmployeeNumber : QString(), QStringLiteral("事物")));
    writeOnlyAsRead(requests);
    workflows.setSql({QStringLiteral("select * from 工作流设置")});

    ui->requestGrid->setColumns({{QStringLiteral("工作流"), QStringLiteral("工作流"), 160},
                                 {QStringLiteral("Ygh"), QStringLiteral("员工工号"), 120},
                                 {QStringLiteral("状态"), QStringLiteral("状态"), 120}});
    ui->requestGrid->setDataSet(&requests);
    ui->workflowBox->setListSource(&workflows, QStringLiteral("名称"), QStringLiteral("名称"));
    ui->workflowBox->bind(&requests, QStringLiteral("工作流"));
    // The box finds a request's definition as the database matches the two
    // (the processing list's view joins them so), not by the exact text.
    ui->workflowBox->matchKeysAsStored(dataModule().connection().engine());

    connect(ui->employeeNumberBox, &QComboBox::currentTextChanged, this,
            guarded(this, &RequestSubmissionDialog::lookUpEmployeeName));
    connect(ui->requestGrid, &DataGrid::cellClicked, this,
            guarded(this, &RequestSubmissionDialog::showClickedEmployee));
    connect(ui->addButton, &QPushButton::clicked, this, guarded(this, &RequestSubmissionDialog::addRequest));
    connect(ui->changeButton, &QPushButton::clicked, this, guarded(this, &RequestSubmissionDialog::changeRequest));
    connect(ui->saveButton, &QPushButton::clicked, this, guarded(this, &RequestSubmissionDialog::saveRequest));
    connect(ui->deleteButton, &QPushButton::clicked, this, guarded(this, &RequestSubmissionDialog::deleteRequest));
    connect(ui->exitButton, &QPushButton::clicked, this, &QDialog::close);
    onEachShowing(*this, [this] { readRequests(); });
}

// The screen's modalInstance() is a QPointer: it clears itself when the
// window is destroyed, so the next opening builds a fresh screen.
RequestSubmissionDialog::~RequestSubmissionDialog() = default;

bool RequestSubmissionDialog::employeeLogin() const { return LoginKind == QLatin1String("0"); }

void RequestSubmissionDialog::readRequests()
{
    // Opening an open data set does nothing: a second show keeps the rows.
    requests.open();
    workflows.open();
    setWindowTitle(QStringLiteral("员工申请") + LoginName);
    fillEmployeeNumbers();
}

void RequestSubmissionDialog::fillEmployeeNumbers()
{
    DataSet &list = dataModule().scratchQuery();
    list.close();
    if (employeeLogin()) {
        list.setSql({QStringLiteral("select Ygh from ygzlb where Ygh = :ygh")});
        list.bind(QStringLiteral("ygh"), LoginEmployeeNumber);
    } else {
        list.setSql({QStringLiteral("select Ygh from ygzlb")});
    }
    list.open();
    QStringList numbers;
    for (list.first(); !list.eof(); list.next())
        numbers.append(list.text(QStringLiteral("Ygh")));

    // Filling the box is no change of the number: no name lookup runs.
    const QSignalBlocker quiet(ui->employeeNumberBox);
    ui->employeeNumberBox->clear();
    ui->employeeNumberBox->addItems(numbers);
    ui->employeeNumberBox->setCurrentIndex(-1);
}

void RequestSubmissionDialog::lookUpEmployeeName()
{
    DataSet &lookup = dataModule().scratchQuery();
    lookup.close();
    lookup.setSql({QStringLiteral("select * from  ygzlb where Ygh =:ygh1")});
    lookup.bind(QStringLiteral("ygh1"), ui->employeeNumberBox->currentText().trimmed());
    lookup.open();
    ui->employeeNameEdit->setText(lookup.isEmpty() ? QString() : lookup.text(QStringLiteral("Xm")));
}

void RequestSubmissionDialog::showEmployeeNumber(const QString &number)
{
    const QSignalBlocker quiet(ui->employeeNumberBox);
    if (ui->employeeNumberBox->isEditable()) {
        ui->employeeNumberBox->setEditText(number);
        return;
    }
    // The request was listed because the database took its number for the
    // login's: the list entry is found the same way.
    QStringList numbers;
    for (int index = 0; index < ui->employeeNumberBox->count(); ++index)
        numbers.append(ui->employeeNumberBox->itemText(index));
    ui->employeeNumberBox->setCurrentIndex(int(sameStoredText.indexIn(numbers, number)));
}

void RequestSubmissionDialog::showClickedEmployee(const GridColumn &)
{
    showEmployeeNumber(requests.text(QStringLiteral("Ygh")));
    lookUpEmployeeName();
}

bool RequestSubmissionDialog::requestIncomplete() const
{
    // Only the empty text counts as empty.
    if (!ui->workflowBox->shownText().isEmpty() && !ui->employeeNumberBox->currentText().isEmpty()
        && !ui->statusBox->currentText().isEmpty())
        return false;
    toolkit().plainNotice(QStringLiteral("重要信息不能为空!"));
    return true;
}

void RequestSubmissionDialog::writeRequest(const QString &workflow)
{
    writeAtFirstStage(requests, workflow, ui->statusBox->currentText());
}

void RequestSubmissionDialog::writeEmployeeNumber()
{
    requests.setValue(QStringLiteral("Ygh"), ui->employeeNumberBox->currentText());
}

void RequestSubmissionDialog::addRequest()
{
    if (requestIncomplete())
        return;
    storeNewRequest(ui->workflowBox->shownText());
}

void RequestSubmissionDialog::storeNewRequest(const QString &workflow)
{
    // The caller reads `workflow` from the box: a pending choice is dropped here.
    requests.cancel();
    requests.append();
    writeRequest(workflow);
    writeEmployeeNumber();
    postSubmission(requests);
}

void RequestSubmissionDialog::changeRequest()
{
    requests.edit();
    ui->saveButton->setEnabled(true);
    ui->employeeNumberBox->setEnabled(false);
}

void RequestSubmissionDialog::saveRequest()
{
    if (requestIncomplete())
        return;
    const QVariant changedRequest = requests.value(QStringLiteral("id"));
    try {
        storeChangedRequest();
    } catch (const RowChangedElsewhere &) {
        requests.cancel();
        endChange();
        toolkit().notice(changedElsewhereText, QStringLiteral("系统提示"), BoxIcon::Warning);
        return;
    } catch (const DatabaseError &) {
        // The request stays in editing as the database holds it, so that a
        // second 保存 writes the boxes into it again; should the list (read
        // again after the failure) no longer hold it, the change ends.
        requests.cancel();
        if (!changedRequest.isNull() && requests.value(QStringLiteral("id")) == changedRequest) {
            requests.edit();
        } else {
            ui->saveButton->setEnabled(false);
            ui->employeeNumberBox->setEnabled(true);
        }
        throw;
    }
    toolkit().plainNotice(QStringLiteral("修改成功!"));
    endChange();
}

void RequestSubmissionDialog::endChange()
{
    ui->saveButton->setEnabled(false);
    ui->employeeNumberBox->setEnabled(true);
    requests.close();
    requests.open();
}

void RequestSubmissionDialog::storeChangedRequest()
{
    // A changed request starts again at stage 1; its decisions stay, and so
    // does its employee number: the number box follows clicks only and may
    // hold another request's number or a typed one. Only a request begun by
    // 修改 on an empty list takes its number from the box.
    if (requests.state() == DataSet::State::Insert) {
        writeRequest(ui->workflowBox->shownText());
        writeEmployeeNumber();
        postSubmission(requests);
        return;
    }
    const RequestStage stageBefore(requests.number(QStringLiteral("环节")));
    writeRequest(ui->workflowBox->shownText());
    postChange(requests, stageBefore);
}

void RequestSubmissionDialog::deleteRequest()
{
    if (!toolkit().question(QStringLiteral("删除数据将不可恢复!是否继续进行!"), QStringLiteral("警告"),
                            BoxIcon::Warning))
        return;
    removeRequest(requests);
}

void RequestSubmissionDialog::dropUnsavedChange() { requests.cancel(); }

void RequestSubmissionDialog::done(int result)
{
    toolkit().guard([this] { dropUnsavedChange(); });
    QDialog::done(result);
}
