#include "personnel/employee_browse.h"

#include <QShowEvent>

#include "widgets/window_placement.h"
#include "core/data_module.h"
#include "core/toolkit.h"
#include "personnel/employee_title.h"
#include "ui_employee_browse.h"

namespace {

const QStringList employeesStatement{QStringLiteral("select * from ygzlb")};

} // namespace

EmployeeBrowseWindow::EmployeeBrowseWindow(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::Frm_llygzbxx>()), Query1(dataModule().connection(), this),
      Query2(dataModule().connection(), this)
{
    ui->setupUi(this);
    setFixedSize(729, 427);
    centreOnScreen(*this);
    addTitleShadow(ui->titleLabel1);
    addTitleShadow(ui->titleLabel2);

    Query1.setSql(employeesStatement);
    Query1.setUpdateTarget(QStringLiteral("ygzlb"), QStringLiteral("id"));
    Query2.setSql(employeesStatement);

    const QList<std::pair<DBEdit *, QString>> cardBoxes{
        {ui->DBEdit1, QStringLiteral("Ygh")},    {ui->DBEdit3, QStringLiteral("Xm")},
        {ui->DBEdit8, QStringLiteral("Xb")},     {ui->DBEdit9, QStringLiteral("Zzmm")},
        {ui->DBEdit10, QStringLiteral("Xl")},    {ui->DBEdit13, QStringLiteral("Qsrq")},
        {ui->DBEdit2, QStringLiteral("Sfzh")},   {ui->DBEdit11, QStringLiteral("Ssbm")},
        {ui->DBEdit14, QStringLiteral("Rzsj")},  {ui->DBEdit15, QStringLiteral("Zw")},
        {ui->DBEdit12, QStringLiteral("Zc")},    {ui->DBEdit7, QStringLiteral("Jtzz")},
        {ui->DBEdit4, QStringLiteral("Email")},  {ui->DBEdit5, QStringLiteral("Sjhm")},
        {ui->DBEdit6, QStringLiteral("Gdlxdh")},
    };
    for (const auto &[box, field] : cardBoxes)
        box->bind(&Query1, field);

    ui->DBGrid1->setColumns({{QStringLiteral("Ygh"), QStringLiteral("员工号"), 64},
                             {QStringLiteral("Xm"), QStringLiteral("姓名"), 64},
                             {QStringLiteral("Xb"), QStringLiteral("性别"), 40},
                             {QStringLiteral("Zzmm"), QStringLiteral("政治面貌"), 64},
                             {QStringLiteral("Xl"), QStringLiteral("学历"), 48},
                             {QStringLiteral("Qsrq"), QStringLiteral("出生日期"), 80},
                             {QStringLiteral("Ssbm"), QStringLiteral("所属部门"), 80},
                             {QStringLiteral("Sfzh"), QStringLiteral("身份证号"), 140},
                             {QStringLiteral("Rzsj"), QStringLiteral("入职时间"), 80},
                             {QStringLiteral("Zw"), QStringLiteral("职务"), 64},
                             {QStringLiteral("Zc"), QStringLiteral("职称"), 64},
                             {QStringLiteral("Email"), QString(), 120},
                             {QStringLiteral("Sjhm"), QStringLiteral("手机"), 96},
                             {QStringLiteral("Gdlxdh"), QStringLiteral("固定联系电话"), 96},
                             {QStringLiteral("Jtzz"), QStringLiteral("家庭住址"), 160}});
    ui->DBGrid1->setDataSet(&Query2);

    connect(ui->PageControl1, &QTabWidget::currentChanged, this,
            guarded(this, &EmployeeBrowseWindow::PageControl1Change));
    connect(ui->Button1, &QPushButton::clicked, this, guarded(this, &EmployeeBrowseWindow::Button1Click));
    connect(ui->Button2, &QPushButton::clicked, this, guarded(this, &EmployeeBrowseWindow::Button2Click));
    connect(ui->Button3, &QPushButton::clicked, this, guarded(this, &EmployeeBrowseWindow::Button3Click));
    connect(ui->Button4, &QPushButton::clicked, this, guarded(this, &EmployeeBrowseWindow::Button4Click));
    connect(ui->Button5, &QPushButton::clicked, this, guarded(this, &EmployeeBrowseWindow::Button5Click));
    connect(ui->Button6, &QPushButton::clicked, this, guarded(this, &EmployeeBrowseWindow::Button6Click));
    connect(ui->Button7, &QPushButton::clicked, this, guarded(this, &EmployeeBrowseWindow::Button7Click));
    connect(ui->Button8, &QPushButton::clicked, this, guarded(this, &EmployeeBrowseWindow::Button8Click));
    connect(ui->Button9, &QPushButton::clicked, this, guarded(this, &EmployeeBrowseWindow::Button9Click));
    connect(ui->Button10, &QPushButton::clicked, this, guarded(this, &EmployeeBrowseWindow::Button10Click));
}

// Closing frees the window (the opener sets WA_DeleteOnClose); a change that
// was not yet written goes with the data set.
EmployeeBrowseWindow::~EmployeeBrowseWindow() = default;

void EmployeeBrowseWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The page on top becomes visible with the window, but not again when
    // the window is merely restored.
    if (!event->spontaneous())
        toolkit().guard([this] { PageControl1Change(ui->PageControl1->currentIndex()); });
}

void EmployeeBrowseWindow::PageControl1Change(int page)
{
    if (ui->PageControl1->widget(page) == ui->TabSheet1)
        TabSheet1Show();
    else if (ui->PageControl1->widget(page) == ui->TabSheet2)
        TabSheet2Show();
}

void EmployeeBrowseWindow::reopenAtFirst(DataSet &query)
{
    // Closing drops a change that was not yet written.
    query.close();
    query.open();
    query.first();
}

void EmployeeBrowseWindow::moveToPrior(DataSet &query)
{
    query.prior();
    if (query.bof())
        toolkit().plainNotice(QStringLiteral("已到达第一条记录"));
}

void EmployeeBrowseWindow::moveToNext(DataSet &query)
{
    query.next();
    if (query.eof())
        toolkit().plainNotice(QStringLiteral("已到达最后一条记录"));
}

void EmployeeBrowseWindow::TabSheet1Show() { reopenAtFirst(Query1); }
void EmployeeBrowseWindow::TabSheet2Show() { reopenAtFirst(Query2); }

void EmployeeBrowseWindow::Button1Click() { Query1.first(); }
void EmployeeBrowseWindow::Button2Click() { moveToPrior(Query1); }
void EmployeeBrowseWindow::Button3Click() { moveToNext(Query1); }
void EmployeeBrowseWindow::Button4Click() { Query1.last(); }
void EmployeeBrowseWindow::Button5Click() { close(); }

void EmployeeBrowseWindow::Button6Click() { Query2.first(); }
void EmployeeBrowseWindow::Button7Click() { moveToPrior(Query2); }
void EmployeeBrowseWindow::Button8Click() { moveToNext(Query2); }
void EmployeeBrowseWindow::Button9Click() { Query2.last(); }
void EmployeeBrowseWindow::Button10Click() { close(); }
