#include "personnel/employee_maintenance.h"

#include <QCloseEvent>
#include <QShowEvent>

#include "widgets/window_placement.h"
#include "core/parameter_lists.h"
#include "core/data_module.h"
#include "widgets/key_press.h"
#include "core/password.h"
#include "core/password_column.h"
#include "core/toolkit.h"
#include "personnel/employee_title.h"
#include "ui_employee_maintenance.h"

namespace {

const QString promptCaption = QStringLiteral("系统提示");
const QString lookUpStatement = QStringLiteral("select * from ygzlb where ygh=:ygh  ");

} // namespace

EmployeeMaintenanceWindow::EmployeeMaintenanceWindow(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::frm_ygzbxxwh>()), Query1(dataModule().connection(), this),
      Query3(dataModule().connection(), this)
{
    ui->setupUi(this);
    setOuterGeometry(*this, centredIn(availableScreenArea(*this), {713, 266}));
    addTitleShadow(ui->titleLabel);

    Query1.setUpdateTarget(QStringLiteral("ygzlb"));
    Query3.setSql(parameterListStatement(ParameterListType::Positions));
    ui->DBEdit3->bind(&Query1, QStringLiteral("Xm"));
    ui->DBEdit2->bind(&Query1, QStringLiteral("pswd"));
    ui->DBEdit2->setMasked(true);
    ui->DBLookupComboBox2->setListSource(&Query3, QStringLiteral("mc"), QStringLiteral("mc"));
    ui->DBLookupComboBox2->bind(&Query1, QStringLiteral("Zw"));

    // The stored password is a hash shown as the mask; only a password typed
    // into the box replaces it.
    connect(ui->DBEdit2, &QLineEdit::textEdited, this, [this] { m_passwordTyped = true; });
    connect(&Query1, &DataSet::reset, this, [this] { m_passwordTyped = false; });

    onKeyPress(ui->Edit1, [this](QChar &key) { Edit1KeyPress(key); });
    connect(ui->Button1, &QPushButton::clicked, this, guarded(this, &EmployeeMaintenanceWindow::Button1Click));
    connect(ui->Button2, &QPushButton::clicked, this, guarded(this, &EmployeeMaintenanceWindow::Button2Click));
    connect(ui->Button5, &QPushButton::clicked, this, guarded(this, &EmployeeMaintenanceWindow::Button5Click));
    connect(ui->Button3, &QPushButton::clicked, this, guarded(this, &EmployeeMaintenanceWindow::Button3Click));
    connect(ui->Button6, &QPushButton::clicked, this, guarded(this, &EmployeeMaintenanceWindow::Button6Click));
    connect(ui->Button4, &QPushButton::clicked, this, guarded(this, &EmployeeMaintenanceWindow::Button4Click));
}

EmployeeMaintenanceWindow::~EmployeeMaintenanceWindow() = default;

void EmployeeMaintenanceWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        toolkit().guard([this] { FormShow(); });
}

void EmployeeMaintenanceWindow::closeEvent(QCloseEvent *event)
{
    toolkit().guard([this] { FormClose(); });
    QWidget::closeEvent(event);
}

void EmployeeMaintenanceWindow::FormShow()
{
    ui->Edit1->setFocus();
    // Opening an open data set does nothing: a second show keeps the list.
    Query3.open();
}

void EmployeeMaintenanceWindow::FormClose() { Query1.cancel(); }

void EmployeeMaintenanceWindow::Edit1KeyPress(QChar &key)
{
    if (key == QChar(13) && !ui->Edit1->text().isEmpty())
        Button1Click();
}

void EmployeeMaintenanceWindow::Button1Click()
{
    if (ui->Edit1->text().trimmed().isEmpty())
        return;
    // The number is looked up as typed: blanks around it count.
    Query1.close();
    Query1.setSql({lookUpStatement});
    Query1.bind(QStringLiteral("ygh"), ui->Edit1->text());
    Query1.open();
    if (Query1.isEmpty()) {
        toolkit().plainNotice(QStringLiteral("对不起！没有员工档案数据！请正确输入员工号！"));
        ui->Edit1->selectAll();
    }
}

void EmployeeMaintenanceWindow::Button5Click()
{
    ui->Edit1->setReadOnly(true);
    ui->DBEdit2->setReadOnly(false);
    ui->DBEdit3->setReadOnly(false);
    ui->DBLookupComboBox2->setEnabled(true);
    ui->Button3->setEnabled(true);
}

void EmployeeMaintenanceWindow::Button3Click()
{
    // Only a looked-up employee is stored. Typing after a look-up that found
    // nobody begins a row of its own, which must not become an employee
    // without a number.
    if (Query1.state() != DataSet::State::Edit)
        return;
    if (!toolkit().informationDialog(QStringLiteral("是否保存员工数据？"), true))
        return;
    if (!takeTypedValues())
        return;
    Query1.post();
    Query1.close();
    Query1.open();
    toolkit().informationDialog(QStringLiteral("数据提交成功!"), false);
    ui->Edit1->setFocus();
    ui->Edit1->setReadOnly(false);
}

bool EmployeeMaintenanceWindow::takeTypedValues()
{
    // Never the mask or the stored hash: those are no typed password. A
    // password emptied on purpose is stored empty and never matches again.
    if (m_passwordTyped) {
        const QString typed = ui->DBEdit2->text();
        const QString stored = typed.isEmpty() ? QStringLiteral("") : hashPassword(typed);
        if (!passwordColumnHolds(dataModule().connection(), QStringLiteral("ygzlb"), stored)) {
            tellPasswordColumnTooNarrow(QStringLiteral("ygzlb"));
            return false;
        }
        Query1.setValue(QStringLiteral("pswd"), stored);
    }
    // A stored position the list does not hold shows as an empty box; it
    // stays as stored rather than being wiped by a change of the name.
    const QString position = ui->DBLookupComboBox2->keyValue();
    if (!position.isEmpty())
        Query1.setValue(QStringLiteral("Zw"), position);
    return true;
}

void EmployeeMaintenanceWindow::Button2Click()
{
    if (!toolkit().confirm(QStringLiteral("您确认要删除吗？"), promptCaption, BoxIcon::Information))
        return;
    Query1.close();
    Query1.setSql({QStringLiteral("delete from ygzlb where Ygh = :ygh")});
    Query1.bind(QStringLiteral("ygh"), ui->Edit1->text().trimmed());
    if (noRowAffected(Query1.execute()))
        toolkit().notice(QStringLiteral("没有此员工号的员工，未删除任何记录!"), promptCaption,
                         BoxIcon::Information);
    else
        toolkit().notice(QStringLiteral("该记录删除成功!"), promptCaption, BoxIcon::Information);
}

void EmployeeMaintenanceWindow::Button6Click()
{
    toolkit().confirm(QStringLiteral("1.输入有效员工号,并回车或点查询,系统显示此员工的信息;\n\r"
                                     "2.若要修改,点击修改按钮,修改完后按提交保存修改;\n\r"
                                     "3.若要删除此员工,点击删除按钮,系统将把此员工号的有效标志改为无效\n\r"),
                      QStringLiteral("员工信息维护帮助"), BoxIcon::None);
}

void EmployeeMaintenanceWindow::Button4Click() { close(); }
