/*
 * Adds employees to ygzlb one after another. The add button empties the number and name and
 * enables the boxes; submitting asks for confirmation, checks that the entry is complete and its
 * number free, and then inserts, with a failed step ending the run. One data set serves both the
 * number check and the insert, so it gets a new statement for each use, while a second one fills
 * the position box. The insert runs through changeAndRecord, which also receives the new
 * employee's position and validity for the settings trail.
 */
#include "personnel/employee_entry.h"

#include <QApplication>

#include "core/data_module.h"
#include "core/parameter_lists.h"
#include "core/password.h"
#include "core/settings_trail.h"
#include "core/toolkit.h"
#include "personnel/employee_title.h"
#include "ui_employee_entry.h"
#include "widgets/key_press.h"
#include "widgets/password_column_notice.h"
#include "widgets/show_handlers.h"
#include "widgets/window_placement.h"

namespace {

const QString promptCaption = QStringLiteral("系统提示");

// The menu that opens this window belongs to the active window: the main window.
QRect centredOnActiveWindow(const QWidget &window, const QSize &outerSize)
{
    // Null when no window of the application is active; the window is then centred on the
    // available screen area instead. This runs in the constructor, before the new window is shown,
    // so it cannot find the new window itself.
    const QWidget *owner = QApplication::activeWindow();
    return centredIn(owner ? owner->frameGeometry() : availableScreenArea(window), outerSize);
}

} // namespace

EmployeeEntryWindow::EmployeeEntryWindow(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::EmployeeEntryWindow>()), employees(dataModule().connection(), this),
      positions(dataModule().connection(), this)
{
    ui->setupUi(this);
    setOuterGeometry(*this, centredOnActiveWindow(*this, {711, 273}));
    addTitleShadow(ui->titleLabel);

    positions.setSql(parameterListStatement(ParameterListType::Positions));
    // The same field serves as key and as shown text, so what goes into Zw is the position's name,
    // not an id.
    ui->positionBox->setListSource(&positions, QStringLiteral("mc"), QStringLiteral("mc"));

    onEachShowing(*this, [this] { readPositions(); });
    onKeyPress(ui->employeeNumberEdit, [this](QChar &key) { employeeNumberKeyPressed(key); });
    connect(ui->addButton, &QPushButton::clicked, this, guarded(this, &EmployeeEntryWindow::startNewEntry));
    connect(ui->submitButton, &QPushButton::clicked, this, guarded(this, &EmployeeEntryWindow::submitEmployee));
    connect(ui->exitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->helpButton, &QPushButton::clicked, this, guarded(this, &EmployeeEntryWindow::showHelp));
}

EmployeeEntryWindow::~EmployeeEntryWindow() = default;

void EmployeeEntryWindow::readPositions()
{
    // Opening an open data set does nothing: a second show keeps the list.
    positions.open();
}

void EmployeeEntryWindow::startNewEntry()
{
    // Enabled before setFocus, because Qt gives no focus to a disabled widget.
    ui->employeeNumberEdit->setEnabled(true);
    ui->employeeNumberEdit->clear();
    ui->employeeNumberEdit->setFocus();
    ui->nameEdit->setEnabled(true);
    ui->nameEdit->clear();
    // Password and position stay: the next employee often shares them.
    ui->passwordEdit->setEnabled(true);
    ui->positionBox->setEnabled(true);
    ui->submitButton->setEnabled(true);
}

void EmployeeEntryWindow::employeeNumberKeyPressed(QChar &key)
{
    // Character 13 is the carriage return that Enter sends. The text is not trimmed here, so a
    // number box holding just blanks also moves on; submitEmployee catches that later.
    if (key == QChar(13) && !ui->employeeNumberEdit->text().isEmpty())
        ui->nameEdit->setFocus();
}

void EmployeeEntryWindow::submitEmployee()
{
    if (!toolkit().confirm(QStringLiteral("您确认要提交吗？"), promptCaption, BoxIcon::Information))
        return;
    // Trimmed once here, so the checks, the insert and the trail all work with the same number: "
    // 1001 " is looked up and stored as "1001".
    const QString number = ui->employeeNumberEdit->text().trimmed();
    const QString name = ui->nameEdit->text().trimmed();
    // The order matters: an empty number never reaches the query, and nothing is inserted under a
    // number already found. Whichever step stops the run has told the user why, and the boxes keep
    // their contents for correction.
    if (entryIncomplete(number, name) || numberTaken(number) || !insertEmployee(number, name))
        return;
    // Yes clears the number and name for the next employee. No disables the submit button until
    // the add button is pressed, so the entry still in the boxes cannot be submitted a second
    // time.
    if (toolkit().confirm(QStringLiteral("该记录提交成功,继续提交吗?"), promptCaption, BoxIcon::Information))
        startNewEntry();
    else
        ui->submitButton->setEnabled(false);
}

bool EmployeeEntryWindow::entryIncomplete(const QString &number, const QString &name) const
{
    if (number.isEmpty() || name.isEmpty()) {
        toolkit().notice(QStringLiteral("姓名不能为空或员工号不能为空!"), promptCaption, BoxIcon::Information);
        return true;
    }
    if (ui->positionBox->shownText().trimmed().isEmpty()) {
        toolkit().plainNotice(QStringLiteral("请选择职务"));
        return true;
    }
    return false;
}

bool EmployeeEntryWindow::numberTaken(const QString &number)
{
    // Closed first because the data set may still carry the insert statement of the previous
    // employee.
    employees.close();
    employees.setSql({QStringLiteral("select * from ygzlb where Ygh = :ygh")});
    employees.bind(QStringLiteral("ygh"), number);
    employees.open();
    // Read before the close below, while the result is still there. The data set is then free to
    // take the insert statement.
    const bool taken = !employees.isEmpty();
    employees.close();
    if (taken) {
        toolkit().plainNotice(QStringLiteral("此员工号已存在，请重新输入员工号"));
        // With the whole number selected, the next typing replaces it.
        ui->employeeNumberEdit->selectAll();
        ui->employeeNumberEdit->setFocus();
    }
    return taken;
}

bool EmployeeEntryWindow::insertEmployee(const QString &number, const QString &name)
{
    // The password is stored as its hash, exactly as typed. An empty one is
    // stored as empty text, which never matches at the login.
    const QString typed = ui->passwordEdit->text();
    const QString stored = typed.isEmpty() ? QStringLiteral("") : hashPassword(typed);
    // Checked before the insert is prepared, so a password the column cannot take leaves ygzlb and
    // the trail unchanged.
    if (!passwordColumnTakes(QStringLiteral("ygzlb"), stored))
        return false;
    employees.setSql({QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd)"),
                      QStringLiteral("values (:ygh, :xm, :zw, :pswd)")});
    employees.bind(QStringLiteral("ygh"), number);
    employees.bind(QStringLiteral("xm"), name);
    employees.bind(QStringLiteral("zw"), ui->positionBox->keyValue());
    employees.bind(QStringLiteral("pswd"), stored);
    // A new employee counts as valid (yxbz defaults to 1).
    changeAndRecord(dataModule().connection(), [&]() -> std::optional<SettingChange> {
        // The insert runs inside the callback, so the change is handed over for recording only
        // once execute() has returned. The values before are empty, as the employee is new. Those
        // after hold just Zw and yxbz; the name and the password do not go into the trail.
        employees.execute();
        return SettingChange{
            SettingObject::Employee,
            number,
            SettingAction::Addition,
            {},
            {{QStringLiteral("Zw"), ui->positionBox->keyValue()}, {QStringLiteral("yxbz"), QStringLiteral("1")}}};
    });
    return true;
}

void EmployeeEntryWindow::showHelp()
{
    toolkit().plainNotice(QStringLiteral("点击增加按钮,输入员工信息后点击击提交按钮"));
}
