#include "workflow/request_submission.h"

#include <QShowEvent>
#include <QSignalBlocker>

#include "widgets/window_placement.h"
#include "core/data_module.h"
#include "core/login_context.h"
#include "core/toolkit.h"
#include "ui_request_submission.h"

RequestSubmissionDialog::RequestSubmissionDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::kq>()), ADOQuery1(dataModule().connection(), this),
      Query3(dataModule().connection(), this), sameStoredText(dataModule().connection().engine())
{
    ui->setupUi(this);
    setOuterGeometry(*this, {designedScreenPlace, QSize(741, 414)});

    // An employee picks his own number from the list; an administrator may
    // type any number.
    ui->ComboBox2->setEditable(!employeeLogin());
    // The status box offers "申请" but opens empty.
    ui->ComboBox3->setCurrentIndex(-1);

    // An employee works on his own requests only. The number is the one the
    // login found in ygzlb: the typed login name may carry blanks.
    if (employeeLogin()) {
        ADOQuery1.setSql({QStringLiteral("select * from 事物 where Ygh = :ygh")});
        ADOQuery1.bind(QStringLiteral("ygh"), LoginEmployeeNumber);
    } else {
        ADOQuery1.setSql({QStringLiteral("select * from 事物")});
    }
    ADOQuery1.setUpdateTarget(QStringLiteral("事物"));
    Query3.setSql({QStringLiteral("select * from 工作流设置")});

    ui->DBGrid1->setColumns({{QStringLiteral("工作流"), QStringLiteral("工作流"), 160},
                             {QStringLiteral("Ygh"), QStringLiteral("员工工号"), 120},
                             {QStringLiteral("状态"), QStringLiteral("状态"), 120}});
    ui->DBGrid1->setDataSet(&ADOQuery1);
    ui->DBLookupComboBox1->setListSource(&Query3, QStringLiteral("名称"), QStringLiteral("名称"));
    ui->DBLookupComboBox1->bind(&ADOQuery1, QStringLiteral("工作流"));
    // The box finds a request's definition as the database matches the two
    // (the processing list's view joins them so), not by the exact text.
    ui->DBLookupComboBox1->matchKeysAsStored(dataModule().connection().engine());

    connect(ui->ComboBox2, &QComboBox::currentTextChanged, this, guarded(this, &RequestSubmissionDialog::ComboBox2Change));
    connect(ui->DBGrid1, &DataGrid::cellClicked, this, guarded(this, &RequestSubmissionDialog::DBGrid1CellClick));
    connect(ui->BitBtn1, &QPushButton::clicked, this, guarded(this, &RequestSubmissionDialog::BitBtn1Click));
    connect(ui->BitBtn3, &QPushButton::clicked, this, guarded(this, &RequestSubmissionDialog::BitBtn3Click));
    connect(ui->BitBtn4, &QPushButton::clicked, this, guarded(this, &RequestSubmissionDialog::BitBtn4Click));
    connect(ui->BitBtn2, &QPushButton::clicked, this, guarded(this, &RequestSubmissionDialog::BitBtn2Click));
    connect(ui->BitBtn5, &QPushButton::clicked, this, guarded(this, &RequestSubmissionDialog::BitBtn5Click));
}

// The main window's pointer to this screen is a QPointer: it clears itself
// when the window is destroyed, so the next opening builds a fresh screen.
RequestSubmissionDialog::~RequestSubmissionDialog() = default;

bool RequestSubmissionDialog::employeeLogin() const { return LoginKind == QLatin1String("0"); }

void RequestSubmissionDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        toolkit().guard([this] { FormShow(); });
}

void RequestSubmissionDialog::FormShow()
{
    // Opening an open data set does nothing: a second show keeps the rows.
    ADOQuery1.open();
    Query3.open();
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
    const QSignalBlocker quiet(ui->ComboBox2);
    ui->ComboBox2->clear();
    ui->ComboBox2->addItems(numbers);
    ui->ComboBox2->setCurrentIndex(-1);
}

void RequestSubmissionDialog::ComboBox2Change()
{
    DataSet &lookup = dataModule().scratchQuery();
    lookup.close();
    lookup.setSql({QStringLiteral("select * from  ygzlb where Ygh =:ygh1")});
    lookup.bind(QStringLiteral("ygh1"), ui->ComboBox2->currentText().trimmed());
    lookup.open();
    ui->Edit2->setText(lookup.isEmpty() ? QString() : lookup.text(QStringLiteral("Xm")));
}

void RequestSubmissionDialog::showEmployeeNumber(const QString &number)
{
    const QSignalBlocker quiet(ui->ComboBox2);
    if (ui->ComboBox2->isEditable()) {
        ui->ComboBox2->setEditText(number);
        return;
    }
    // The request was listed because the database took its number for the
    // login's: the list entry is found the same way.
    QStringList numbers;
    for (int index = 0; index < ui->ComboBox2->count(); ++index)
        numbers.append(ui->ComboBox2->itemText(index));
    ui->ComboBox2->setCurrentIndex(int(sameStoredText.indexIn(numbers, number)));
}

void RequestSubmissionDialog::DBGrid1CellClick(const GridColumn &)
{
    showEmployeeNumber(ADOQuery1.text(QStringLiteral("Ygh")));
    ComboBox2Change();
}

bool RequestSubmissionDialog::requestIncomplete() const
{
    // Only the empty text counts as empty.
    if (!ui->DBLookupComboBox1->shownText().isEmpty() && !ui->ComboBox2->currentText().isEmpty()
        && !ui->ComboBox3->currentText().isEmpty())
        return false;
    toolkit().plainNotice(QStringLiteral("重要信息不能为空!"));
    return true;
}

void RequestSubmissionDialog::writeRequest(const QString &workflow)
{
    ADOQuery1.setValue(QStringLiteral("工作流"), workflow);
    ADOQuery1.setValue(QStringLiteral("状态"), ui->ComboBox3->currentText());
    ADOQuery1.setValue(QStringLiteral("环节"), 1);
}

void RequestSubmissionDialog::writeEmployeeNumber()
{
    ADOQuery1.setValue(QStringLiteral("Ygh"), ui->ComboBox2->currentText());
}

void RequestSubmissionDialog::BitBtn1Click()
{
    if (requestIncomplete())
        return;
    // The workflow is the one shown before a pending choice is dropped.
    const QString workflow = ui->DBLookupComboBox1->shownText();
    ADOQuery1.cancel();
    ADOQuery1.append();
    writeRequest(workflow);
    writeEmployeeNumber();
    ADOQuery1.post();
}

void RequestSubmissionDialog::BitBtn3Click()
{
    ADOQuery1.edit();
    ui->BitBtn4->setEnabled(true);
    ui->ComboBox2->setEnabled(false);
}

void RequestSubmissionDialog::BitBtn4Click()
{
    if (requestIncomplete())
        return;
    // A changed request starts again at stage 1; its decisions stay, and so
    // does its employee number: the number box follows clicks only and may
    // hold another request's number or a typed one. Only a request begun by
    // 修改 on an empty list takes its number from the box.
    writeRequest(ui->DBLookupComboBox1->shownText());
    if (ADOQuery1.state() == DataSet::State::Insert)
        writeEmployeeNumber();
    ADOQuery1.post();
    toolkit().plainNotice(QStringLiteral("修改成功!"));
    ui->BitBtn4->setEnabled(false);
    ui->ComboBox2->setEnabled(true);
    ADOQuery1.close();
    ADOQuery1.open();
}

void RequestSubmissionDialog::BitBtn2Click()
{
    if (!toolkit().question(QStringLiteral("删除数据将不可恢复!是否继续进行!"), QStringLiteral("警告"),
                            BoxIcon::Warning))
        return;
    ADOQuery1.remove();
}

void RequestSubmissionDialog::BitBtn5Click() { close(); }

void RequestSubmissionDialog::FormClose() { ADOQuery1.cancel(); }

void RequestSubmissionDialog::done(int result)
{
    toolkit().guard([this] { FormClose(); });
    QDialog::done(result);
}
