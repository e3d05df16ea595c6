#include "personnel/employee_maintenance.h"

#include <QCloseEvent>

#include "core/data_module.h"
#include "core/parameter_lists.h"
#include "core/password.h"
#include "core/settings_trail.h"
#include "core/toolkit.h"
#include "personnel/employee_title.h"
#include "ui_employee_maintenance.h"
#include "widgets/key_press.h"
#include "widgets/password_column_notice.h"
#include "widgets/show_handlers.h"
#include "widgets/window_placement.h"

namespace {

const QString promptCaption = QStringLiteral("系统提示");
const QString lookUpStatement = QStringLiteral("select * from ygzlb where ygh=:ygh  ");

// What decides whom an employee may approve for: the settings trail keeps it.
QStringList approvalFields() { return {QStringLiteral("Zw"), QStringLiteral("yxbz")}; }

// The employee's position and validity as stored; nothing when there is no
// such employee.
std::optional<SettingValues> employeeAsStored(const QString &number)
{
    DataSet stored(dataModule().connection());
    stored.setSql({QStringLiteral("select Zw, yxbz from ygzlb where Ygh = :ygh")});
    stored.bind(QStringLiteral("ygh"), number);
    stored.open();
    if (stored.isEmpty())
        return std::nullopt;
    return currentSettingValues(stored, approvalFields());
}

} // namespace

EmployeeMaintenanceWindow::EmployeeMaintenanceWindow(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::EmployeeMaintenanceWindow>()),
      employee(dataModule().connection(), this), positions(dataModule().connection(), this)
{
    ui->setupUi(this);
    setOuterGeometry(*this, centredIn(availableScreenArea(*this), {713, 266}));
    addTitleShadow(ui->titleLabel);

    employee.setUpdateTarget(QStringLiteral("ygzlb"));
    positions.setSql(parameterListStatement(ParameterListType::Positions));
    ui->nameEdit->bind(&employee, QStringLiteral("Xm"));
    ui->passwordEdit->bind(&employee, QStringLiteral("pswd"));
    ui->passwordEdit->setMasked(true);
    ui->positionBox->setListSource(&positions, QStringLiteral("mc"), QStringLiteral("mc"));
    ui->positionBox->bind(&employee, QStringLiteral("Zw"));

    // The stored password is a hash shown as the mask; only a password typed
    // into the box replaces it.
    connect(ui->passwordEdit, &QLineEdit::textEdited, this, [this] { m_passwordTyped = true; });
    connect(&employee, &DataSet::reset, this, [this] { m_passwordTyped = false; });

    onEachShowing(*this, [this] {
        ui->employeeNumberEdit->setFocus();
        readPositions();
    });
    onKeyPress(ui->employeeNumberEdit, [this](QChar &key) { employeeNumberKeyPressed(key); });
    connect(ui->lookUpButton, &QPushButton::clicked, this,
            guarded(this, &EmployeeMaintenanceWindow::lookUpEmployee));
    connect(ui->deleteButton, &QPushButton::clicked, this,
            guarded(this, &EmployeeMaintenanceWindow::deleteEmployee));
    connect(ui->editButton, &QPushButton::clicked, this, guarded(this, &EmployeeMaintenanceWindow::startEditing));
    connect(ui->submitButton, &QPushButton::clicked, this,
            guarded(this, &EmployeeMaintenanceWindow::submitChange));
    connect(ui->helpButton, &QPushButton::clicked, this, guarded(this, &EmployeeMaintenanceWindow::showHelp));
    connect(ui->exitButton, &QPushButton::clicked, this, &QWidget::close);
}

EmployeeMaintenanceWindow::~EmployeeMaintenanceWindow() = default;

void EmployeeMaintenanceWindow::closeEvent(QCloseEvent *event)
{
    toolkit().guard([this] { dropUnsubmittedChange(); });
    QWidget::closeEvent(event);
}

void EmployeeMaintenanceWindow::readPositions()
{
    // Opening an open data set does nothing: a second show keeps the list.
    positions.open();
}

void EmployeeMaintenanceWindow::dropUnsubmittedChange() { employee.cancel(); }

void EmployeeMaintenanceWindow::employeeNumberKeyPressed(QChar &key)
{
    if (key == QChar(13) && !ui->employeeNumberEdit->text().isEmpty())
        lookUpEmployee();
}

void EmployeeMaintenanceWindow::lookUpEmployee()
{
    if (ui->employeeNumberEdit->text().trimmed().isEmpty())
        return;
    // The number is looked up as typed: blanks around it count.
    employee.close();
    employee.setSql({lookUpStatement});
    employee.bind(QStringLiteral("ygh"), ui->employeeNumberEdit->text());
    employee.open();
    if (employee.isEmpty()) {
        toolkit().plainNotice(QStringLiteral("对不起！没有员工档案数据！请正确输入员工号！"));
        ui->employeeNumberEdit->selectAll();
    }
}

void EmployeeMaintenanceWindow::startEditing()
{
    ui->employeeNumberEdit->setReadOnly(true);
    ui->passwordEdit->setReadOnly(false);
    ui->nameEdit->setReadOnly(false);
    ui->positionBox->setEnabled(true);
    ui->submitButton->setEnabled(true);
}

void EmployeeMaintenanceWindow::submitChange()
{
    // Only a looked-up employee is stored. Typing after a look-up that found
    // nobody begins a row of its own, which must not become an employee
    // without a number.
    if (employee.state() != DataSet::State::Edit)
        return;
    if (!toolkit().informationDialog(QStringLiteral("是否保存员工数据？"), true))
        return;
    const SettingValues before = storedSettingValues(employee, approvalFields());
    if (!takeTypedValues())
        return;
    postAndRecord(dataModule().connection(), employee, [&]() -> std::optional<SettingChange> {
        const QString number = employee.text(QStringLiteral("Ygh"));
        employee.post();
        return SettingChange{SettingObject::Employee, number, SettingAction::Change, before,
                             currentSettingValues(employee, approvalFields())};
    });
    employee.close();
    employee.open();
    toolkit().informationDialog(QStringLiteral("数据提交成功!"), false);
    ui->employeeNumberEdit->setFocus();
    ui->employeeNumberEdit->setReadOnly(false);
}

bool EmployeeMaintenanceWindow::takeTypedValues()
{
    // Never the mask or the stored hash: those are no typed password. A
    // password emptied on purpose is stored empty and never matches again.
    if (m_passwordTyped) {
        const QString typed = ui->passwordEdit->text();
        const QString stored = typed.isEmpty() ? QStringLiteral("") : hashPassword(typed);
        if (!passwordColumnTakes(QStringLiteral("ygzlb"), stored))
            return false;
        employee.setValue(QStringLiteral("pswd"), stored);
    }
    // A stored position the list does not hold shows as an empty box; it
    // stays as stored rather than being wiped by a change of the name.
    const QString position = ui->positionBox->keyValue();
    if (!position.isEmpty())
        employee.setValue(QStringLiteral("Zw"), position);
    return true;
}

void EmployeeMaintenanceWindow::deleteEmployee()
{
    if (!toolkit().confirm(QStringLiteral("您确认要删除吗？"), promptCaption, BoxIcon::Information))
        return;
    const QString number = ui->employeeNumberEdit->text().trimmed();
    employee.close();
    employee.setSql({QStringLiteral("delete from ygzlb where Ygh = :ygh")});
    employee.bind(QStringLiteral("ygh"), number);
    int deleted = 0;
    changeAndRecord(dataModule().connection(), [&]() -> std::optional<SettingChange> {
        const std::optional<SettingValues> before = employeeAsStored(number);
        deleted = employee.execute();
        if (noRowAffected(deleted) || !before)
            return std::nullopt;
        return SettingChange{SettingObject::Employee, number, SettingAction::Deletion, *before, {}};
    });
    if (noRowAffected(deleted))
        toolkit().notice(QStringLiteral("没有此员工号的员工，未删除任何记录!"), promptCaption,
                         BoxIcon::Information);
    else
        toolkit().notice(QStringLiteral("该记录删除成功!"), promptCaption, BoxIcon::Information);
}

void EmployeeMaintenanceWindow::showHelp()
{
    toolkit().confirm(QStringLiteral("1.输入有效员工号,并回车或点查询,系统显示此员工的信息;\n\r"
                                     "2.若要修改,点击修改按钮,修改完后按提交保存修改;\n\r"
                                     "3.若要删除此员工,点击删除按钮,系统将把此员工号的有效标志改为无效\n\r"),
                      QStringLiteral("员工信息维护帮助"), BoxIcon::None);
}
