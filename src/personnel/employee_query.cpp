/*
 * Searches ygzlb by criteria and shows the result in a grid that can be exported or printed.
 * Showing the window moves it to the corner of the screen and fills the three lookup boxes from
 * the parameter lists; no employees are read until the query button is pressed. queryEmployees
 * then turns the filled boxes into a statement with one line and one bound parameter for each.
 * Export and print work on the data set that this query leaves behind, so they depend on it having
 * run.
 */
#include "personnel/employee_query.h"

#include <vector>

#include <QStyle>

#include "core/data_module.h"
#include "core/parameter_lists.h"
#include "core/toolkit.h"
#include "personnel/employee_grid_columns.h"
#include "personnel/employee_title.h"
#include "ui_employee_query.h"
#include "widgets/grid_export.h"
#include "widgets/grid_print.h"
#include "widgets/show_handlers.h"
#include "widgets/window_placement.h"

namespace {

// One criterion of the query: its line and the parameter it binds.
struct Condition {
    // False when the criterion's box is empty; then neither its line nor its value reaches the
    // query.
    bool inUse;
    QString line;
    // Has to match the name after the colon in the line, without the colon itself: "zw" for "and
    // zw=:zw".
    QString parameter;
    QString value;
};

void prepareTextCombo(QComboBox *box)
{
    // The text is used exactly as typed: no completion from the items.
    box->setCompleter(nullptr);
    // Selects the empty item. If the box has none, findText gives -1, which leaves nothing
    // selected; either way the criterion starts out unused.
    box->setCurrentIndex(box->findText(QString()));
}

} // namespace

EmployeeQueryWindow::EmployeeQueryWindow(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::EmployeeQueryWindow>()), employees(dataModule().connection(), this),
      departments(dataModule().connection(), this), professionalTitles(dataModule().connection(), this),
      positions(dataModule().connection(), this)
{
    ui->setupUi(this);
    setFixedSize(769, 459);
    addTitleShadow(ui->titleLabel);

    employees.setReadsInBackground(true);
    showReadFailures(employees);
    // The statements are only set here; readLists opens the lists when the window is first shown.
    departments.setSql(parameterListStatement(ParameterListType::Departments));
    professionalTitles.setSql(parameterListStatement(ParameterListType::Titles));
    positions.setSql(parameterListStatement(ParameterListType::Positions));
    // The empty first entry drops a criterion once chosen.
    const QList<std::pair<DBLookupComboBox *, DataSet *>> lookups{{ui->departmentBox, &departments},
                                                                  {ui->professionalTitleBox, &professionalTitles},
                                                                  {ui->positionBox, &positions}};
    for (const auto &[box, list] : lookups) {
        box->setAllowClear(true);
        box->setListSource(list, QStringLiteral("mc"), QStringLiteral("mc"));
    }
    for (QComboBox *box : {ui->educationBox, ui->politicalStatusBox, ui->sexBox})
        prepareTextCombo(box);

    ui->queryButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    ui->excelButton->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    ui->printButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    ui->exitButton->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    // The same columns as in the employee browse grid, mostly a little narrower; the order is that
    // of employeeGridColumns.
    ui->employeeGrid->setColumns(
        employeeGridColumns({56, 56, 36, 60, 40, 72, 72, 132, 72, 60, 60, 120, 90, 90, 160}));
    ui->employeeGrid->setDataSet(&employees);

    // Each showing puts the window back in the top-left corner of the screen.
    onEachShowing(*this, [this] {
        // The available area leaves out parts of the screen the desktop reserves, such as a
        // taskbar, so the title bar does not end up beneath one.
        move(availableScreenArea(*this).topLeft());
        readLists();
    });
    connect(ui->queryButton, &QPushButton::clicked, this, guarded(this, &EmployeeQueryWindow::queryEmployees));
    connect(ui->excelButton, &QPushButton::clicked, this, guarded(this, &EmployeeQueryWindow::exportEmployees));
    connect(ui->printButton, &QPushButton::clicked, this, guarded(this, &EmployeeQueryWindow::printEmployees));
    connect(ui->exitButton, &QPushButton::clicked, this, &QWidget::close);
}

// Closing frees the window (the opener sets WA_DeleteOnClose).
EmployeeQueryWindow::~EmployeeQueryWindow() = default;

void EmployeeQueryWindow::readLists()
{
    for (DataSet *list : {&departments, &professionalTitles, &positions}) {
        // A list already read is kept, so entries added to it while this window exists do not
        // appear in its box.
        if (!list->isActive())
            list->open();
    }
}

// The filled criteria are joined with "and" and compared for equality, so a name has to match as a
// whole; part of one is not searched for. Whether a lookup box counts as filled is decided by its
// shown text, while the value bound is its key; both come from the field mc.
void EmployeeQueryWindow::queryEmployees()
{
    employees.close();
    // Every value goes exactly as typed or chosen, blanks included.
    const std::vector<Condition> conditions{
        {!ui->departmentBox->shownText().isEmpty(), QStringLiteral("and ssbm=:ssbm"), QStringLiteral("ssbm"),
         ui->departmentBox->keyValue()},
        {!ui->positionBox->shownText().isEmpty(), QStringLiteral("and zw=:zw"), QStringLiteral("zw"),
         ui->positionBox->keyValue()},
        {!ui->professionalTitleBox->shownText().isEmpty(), QStringLiteral("and zc=:zc"), QStringLiteral("zc"),
         ui->professionalTitleBox->keyValue()},
        {!ui->educationBox->currentText().isEmpty(), QStringLiteral("and xl=:xl"), QStringLiteral("xl"),
         ui->educationBox->currentText()},
        {!ui->politicalStatusBox->currentText().isEmpty(), QStringLiteral("and zzmm=:zzmm"),
         QStringLiteral("zzmm"), ui->politicalStatusBox->currentText()},
        {!ui->sexBox->currentText().isEmpty(), QStringLiteral("and xb=:xb"), QStringLiteral("xb"),
         ui->sexBox->currentText()},
        {!ui->employeeNumberEdit->text().isEmpty(), QStringLiteral("and ygh=:ygh"), QStringLiteral("ygh"),
         ui->employeeNumberEdit->text()},
        {!ui->nameEdit->text().isEmpty(), QStringLiteral("and xm=:xm"), QStringLiteral("xm"),
         ui->nameEdit->text()},
    };
    // The condition 1=1 holds for every row and lets each further line begin with "and". With a
    // department and a sex chosen, the lines after it are "and ssbm=:ssbm" and "and xb=:xb"; with
    // nothing chosen or ticked, all employees are listed.
    QStringList lines{QStringLiteral("select * from ygzlb where 1=1")};
    for (const Condition &condition : conditions) {
        if (condition.inUse)
            lines.append(condition.line);
    }
    // Compares with a fixed value, so unlike the other criteria it needs no parameter.
    if (ui->validOnlyCheck->isChecked())
        lines.append(QStringLiteral("and yxbz=1"));
    employees.setSql(lines);
    // A second pass, because the parameters belong to the statement set just above. Criteria not
    // in use are skipped again, as the statement has no parameter of their name.
    for (const Condition &condition : conditions) {
        if (condition.inUse)
            employees.bind(condition.parameter, condition.value);
    }
    employees.open();
    // The boxes keep their contents after the notice, so a single criterion can be corrected and
    // the query run again.
    if (employees.isEmpty())
        toolkit().plainNotice(QStringLiteral("没有你所要的员工资料,请确认条件是否正确"));
}

// Exports the rows of the last query, not what the boxes say now: a criterion changed since then
// counts only after another press of the query button. The same goes for printing below.
void EmployeeQueryWindow::exportEmployees() { exportGridToSpreadsheet(employees, *ui->employeeGrid); }

void EmployeeQueryWindow::printEmployees() { printGridDirect(employees, *ui->employeeGrid, QStringLiteral("HX")); }
