#include "personnel/employee_entry.h"

#include <QApplication>
#include <QShowEvent>

#include "widgets/window_placement.h"
#include "core/parameter_lists.h"
#include "core/data_module.h"
#include "widgets/key_press.h"
#include "core/password.h"
#include "core/password_column.h"
#include "core/toolkit.h"
#include "personnel/employee_title.h"
#include "ui_employee_entry.h"

namespace {

const QString promptCaption = QStringLiteral("系统提示");

// The menu that opens this window belongs to the active window: the main window.
QRect centredOnActiveWindow(const QWidget &window, const QSize &outerSize)
{
    const QWidget *owner = QApplication::activeWindow();
    return centredIn(owner ? owner->frameGeometry() : availableScreenArea(window), outerSize);
}

} // namespace

EmployeeEntryWindow::EmployeeEntryWindow(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::frm_ygzbxxsr>()), Query1(dataModule().connection(), this),
      Query3(dataModule().connection(), this)
{
    ui->setupUi(this);
    setOuterGeometry(*this, centredOnActiveWindow(*this, {711, 273}));
    addTitleShadow(ui->titleLabel);

    Query3.setSql(parameterListStatement(ParameterListType::Positions));
    ui->DBLookupComboBox2->setListSource(&Query3, QStringLiteral("mc"), QStringLiteral("mc"));

    onKeyPress(ui->Edit1, [this](QChar &key) { Edit1KeyPress(key); });
    connect(ui->Button1, &QPushButton::clicked, this, guarded(this, &EmployeeEntryWindow::Button1Click));
    connect(ui->Button3, &QPushButton::clicked, this, guarded(this, &EmployeeEntryWindow::Button3Click));
    connect(ui->Button4, &QPushButton::clicked, this, guarded(this, &EmployeeEntryWindow::Button4Click));
    connect(ui->Button2, &QPushButton::clicked, this, guarded(this, &EmployeeEntryWindow::Button2Click));
}

EmployeeEntryWindow::~EmployeeEntryWindow() = default;

void EmployeeEntryWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        toolkit().guard([this] { FormShow(); });
}

void EmployeeEntryWindow::FormShow()
{
    // Opening an open data set does nothing: a second show keeps the list.
    Query3.open();
}

void EmployeeEntryWindow::Button1Click()
{
    ui->Edit1->setEnabled(true);
    ui->Edit1->clear();
    ui->Edit1->setFocus();
    ui->Edit2->setEnabled(true);
    ui->Edit2->clear();
    // Password and position stay: the next employee often shares them.
    ui->Edit3->setEnabled(true);
    ui->DBLookupComboBox2->setEnabled(true);
    ui->Button3->setEnabled(true);
}

void EmployeeEntryWindow::Edit1KeyPress(QChar &key)
{
    if (key == QChar(13) && !ui->Edit1->text().isEmpty())
        ui->Edit2->setFocus();
}

void EmployeeEntryWindow::Button3Click()
{
    if (!toolkit().confirm(QStringLiteral("您确认要提交吗？"), promptCaption, BoxIcon::Information))
        return;
    const QString number = ui->Edit1->text().trimmed();
    const QString name = ui->Edit2->text().trimmed();
    if (entryIncomplete(number, name) || numberTaken(number) || !insertEmployee(number, name))
        return;
    if (toolkit().confirm(QStringLiteral("该记录提交成功,继续提交吗?"), promptCaption,
                          BoxIcon::Information))
        Button1Click();
    else
        ui->Button3->setEnabled(false);
}

bool EmployeeEntryWindow::entryIncomplete(const QString &number, const QString &name) const
{
    if (number.isEmpty() || name.isEmpty()) {
        toolkit().notice(QStringLiteral("姓名不能为空或员工号不能为空!"), promptCaption,
                         BoxIcon::Information);
        return true;
    }
    if (ui->DBLookupComboBox2->shownText().trimmed().isEmpty()) {
        toolkit().plainNotice(QStringLiteral("请选择职务"));
        return true;
    }
    return false;
}

bool EmployeeEntryWindow::numberTaken(const QString &number)
{
    Query1.close();
    Query1.setSql({QStringLiteral("select * from ygzlb where Ygh = :ygh")});
    Query1.bind(QStringLiteral("ygh"), number);
    Query1.open();
    const bool taken = !Query1.isEmpty();
    Query1.close();
    if (taken) {
        toolkit().plainNotice(QStringLiteral("此员工号已存在，请重新输入员工号"));
        ui->Edit1->selectAll();
        ui->Edit1->setFocus();
    }
    return taken;
}

bool EmployeeEntryWindow::insertEmployee(const QString &number, const QString &name)
{
    // The password is stored as its hash, exactly as typed. An empty one is
    // stored as empty text, which never matches at the login.
    const QString typed = ui->Edit3->text();
    const QString stored = typed.isEmpty() ? QStringLiteral("") : hashPassword(typed);
    if (!passwordColumnHolds(dataModule().connection(), QStringLiteral("ygzlb"), stored)) {
        tellPasswordColumnTooNarrow(QStringLiteral("ygzlb"));
        return false;
    }
    Query1.setSql({QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd)"),
                   QStringLiteral("values (:ygh, :xm, :zw, :pswd)")});
    Query1.bind(QStringLiteral("ygh"), number);
    Query1.bind(QStringLiteral("xm"), name);
    Query1.bind(QStringLiteral("zw"), ui->DBLookupComboBox2->keyValue());
    Query1.bind(QStringLiteral("pswd"), stored);
    Query1.execute();
    return true;
}

void EmployeeEntryWindow::Button4Click() { close(); }

void EmployeeEntryWindow::Button2Click()
{
    toolkit().plainNotice(QStringLiteral("点击增加按钮,输入员工信息后点击击提交按钮"));
}
