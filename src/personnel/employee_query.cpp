#include "personnel/employee_query.h"

#include <QScreen>
#include <QShowEvent>
#include <QStyle>

#include <vector>

#include "core/parameter_lists.h"
#include "core/data_module.h"
#include "core/toolkit.h"
#include "personnel/employee_title.h"
#include "personnel/pub.h"
#include "ui_employee_query.h"

namespace {

// One criterion of the query: its line and the parameter it binds.
struct Condition {
    bool inUse;
    QString line;
    QString parameter;
    QString value;
};

void prepareTextCombo(QComboBox *box)
{
    // The text is used exactly as typed: no completion from the items.
    box->setCompleter(nullptr);
    box->setCurrentIndex(box->findText(QString()));
}

} // namespace

EmployeeQueryWindow::EmployeeQueryWindow(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::frm_ygzlcx>()), Query1(dataModule().connection(), this),
      Query2(dataModule().connection(), this), Query3(dataModule().connection(), this), Query4(dataModule().connection(), this)
{
    ui->setupUi(this);
    setFixedSize(769, 459);
    addTitleShadow(ui->titleLabel);

    Query2.setSql(parameterListStatement(ParameterListType::Departments));
    Query3.setSql(parameterListStatement(ParameterListType::Titles));
    Query4.setSql(parameterListStatement(ParameterListType::Positions));
    // The empty first entry drops a criterion once chosen.
    const QList<std::pair<DBLookupComboBox *, DataSet *>> lookups{
        {ui->DBLookupComboBox1, &Query2}, {ui->DBLookupComboBox3, &Query3}, {ui->DBLookupComboBox2, &Query4}};
    for (const auto &[box, list] : lookups) {
        box->setAllowClear(true);
        box->setListSource(list, QStringLiteral("mc"), QStringLiteral("mc"));
    }
    for (QComboBox *box : {ui->ComboBox1, ui->ComboBox2, ui->ComboBox3})
        prepareTextCombo(box);

    ui->BitBtn1->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    ui->BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    ui->BitBtn3->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    ui->BitBtn4->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    ui->DBGrid1->setColumns({{QStringLiteral("Ygh"), QStringLiteral("员工号"), 56},
                             {QStringLiteral("Xm"), QStringLiteral("姓名"), 56},
                             {QStringLiteral("Xb"), QStringLiteral("性别"), 36},
                             {QStringLiteral("Zzmm"), QStringLiteral("政治面貌"), 60},
                             {QStringLiteral("Xl"), QStringLiteral("学历"), 40},
                             {QStringLiteral("Qsrq"), QStringLiteral("出生日期"), 72},
                             {QStringLiteral("Ssbm"), QStringLiteral("所属部门"), 72},
                             {QStringLiteral("Sfzh"), QStringLiteral("身份证号"), 132},
                             {QStringLiteral("Rzsj"), QStringLiteral("入职时间"), 72},
                             {QStringLiteral("Zw"), QStringLiteral("职务"), 60},
                             {QStringLiteral("Zc"), QStringLiteral("职称"), 60},
                             {QStringLiteral("Email"), QString(), 120},
                             {QStringLiteral("Sjhm"), QStringLiteral("手机"), 90},
                             {QStringLiteral("Gdlxdh"), QStringLiteral("固定联系电话"), 90},
                             {QStringLiteral("Jtzz"), QStringLiteral("家庭住址"), 160}});
    ui->DBGrid1->setDataSet(&Query1);

    connect(ui->BitBtn1, &QPushButton::clicked, this, guarded(this, &EmployeeQueryWindow::BitBtn1Click));
    connect(ui->BitBtn2, &QPushButton::clicked, this, guarded(this, &EmployeeQueryWindow::BitBtn2Click));
    connect(ui->BitBtn3, &QPushButton::clicked, this, guarded(this, &EmployeeQueryWindow::BitBtn3Click));
    connect(ui->BitBtn4, &QPushButton::clicked, this, guarded(this, &EmployeeQueryWindow::BitBtn4Click));
}

// Closing frees the window (the opener sets WA_DeleteOnClose).
EmployeeQueryWindow::~EmployeeQueryWindow() = default;

void EmployeeQueryWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        toolkit().guard([this] { FormShow(); });
}

void EmployeeQueryWindow::FormShow()
{
    move(screen()->availableGeometry().topLeft());
    for (DataSet *list : {&Query2, &Query3, &Query4}) {
        if (!list->isActive())
            list->open();
    }
}

void EmployeeQueryWindow::BitBtn1Click()
{
    Query1.close();
    // Every value goes exactly as typed or chosen, blanks included.
    const std::vector<Condition> conditions{
        {!ui->DBLookupComboBox1->shownText().isEmpty(), QStringLiteral("and ssbm=:ssbm"),
         QStringLiteral("ssbm"), ui->DBLookupComboBox1->keyValue()},
        {!ui->DBLookupComboBox2->shownText().isEmpty(), QStringLiteral("and zw=:zw"),
         QStringLiteral("zw"), ui->DBLookupComboBox2->keyValue()},
        {!ui->DBLookupComboBox3->shownText().isEmpty(), QStringLiteral("and zc=:zc"),
         QStringLiteral("zc"), ui->DBLookupComboBox3->keyValue()},
        {!ui->ComboBox1->currentText().isEmpty(), QStringLiteral("and xl=:xl"), QStringLiteral("xl"),
         ui->ComboBox1->currentText()},
        {!ui->ComboBox2->currentText().isEmpty(), QStringLiteral("and zzmm=:zzmm"),
         QStringLiteral("zzmm"), ui->ComboBox2->currentText()},
        {!ui->ComboBox3->currentText().isEmpty(), QStringLiteral("and xb=:xb"), QStringLiteral("xb"),
         ui->ComboBox3->currentText()},
        {!ui->Edit1->text().isEmpty(), QStringLiteral("and ygh=:ygh"), QStringLiteral("ygh"),
         ui->Edit1->text()},
        {!ui->Edit2->text().isEmpty(), QStringLiteral("and xm=:xm"), QStringLiteral("xm"),
         ui->Edit2->text()},
    };
    QStringList lines{QStringLiteral("select * from ygzlb where 1=1")};
    for (const Condition &condition : conditions) {
        if (condition.inUse)
            lines.append(condition.line);
    }
    if (ui->CheckBox1->isChecked())
        lines.append(QStringLiteral("and yxbz=1"));
    Query1.setSql(lines);
    for (const Condition &condition : conditions) {
        if (condition.inUse)
            Query1.bind(condition.parameter, condition.value);
    }
    Query1.open();
    if (Query1.isEmpty())
        toolkit().plainNotice(QStringLiteral("没有你所要的员工资料,请确认条件是否正确"));
}

void EmployeeQueryWindow::BitBtn2Click() { ExportGridToExcel(Query1, *ui->DBGrid1); }

void EmployeeQueryWindow::BitBtn3Click() { PrintGridDirect(Query1, *ui->DBGrid1, QStringLiteral("HX")); }

void EmployeeQueryWindow::BitBtn4Click() { close(); }
