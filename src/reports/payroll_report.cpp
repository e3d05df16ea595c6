/*
 * Builds a select over Ygxjjgb joined with ygzlb, runs it in one data set and shows the rows in a
 * grid that can be printed as a report. The mode button's caption is the only record of the chosen
 * mode: the popup menu writes it, and the query looks it up in the mode table to find its
 * condition. Both queries close the shared data set, replace its SQL and open it again, so the
 * grid and the report show whichever query ran last.
 */
#include "reports/payroll_report.h"

#include <algorithm>
#include <array>

#include <QAction>
#include <QMenu>
#include <QPoint>

#include "core/data_module.h"
#include "core/toolkit.h"
#include "reports/report_builder.h"
#include "ui_payroll_report.h"
#include "widgets/window_placement.h"

namespace {

// One way to narrow the list: the caption that identifies it and the condition appended to the
// join. Each condition names its parameter ygh, even those on name, department and month, so a
// single bind serves all four.
struct QueryMode {
    const char16_t *caption;
    const char *condition;
};

// In the order 查询 compares them with the mode button's caption.
constexpr std::array<QueryMode, 4> queryModes{{
    {u"按员工工号", "ygzlb.ygh =:ygh"},
    {u"按员工姓名", "ygzlb.xm =:ygh"},
    {u"按所属部门", "ygzlb.Ssbm =:ygh"},
    {u"换月份查询", "Ygxjjgb.yf =:ygh"},
}};

QString modeCaption(const QueryMode &mode) { return QString::fromUtf16(mode.caption); }

// An empty box looks for the empty text, not for NULL.
QString typedValue(const QString &text) { return text.isNull() ? QStringLiteral("") : text; }

} // namespace

PayrollReport::PayrollReport(const PayrollReportDesign &design, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::PayrollReport>()), m_design(design), queryModeMenu(new QMenu(this)),
      payrollRows(dataModule().connection(), this)
{
    ui->setupUi(this);
    setObjectName(design.windowName);
    setWindowTitle(design.caption);
    // Not centred over the main window, as a dialog would be by default.
    setOuterGeometry(*this, {designedScreenPlace, design.size});
    ui->queryPanel->setFixedHeight(design.panelHeight);

    // In the order of queryModes.
    const QList<QAction *> modeActions{ui->actionByEmployeeNumber, ui->actionByName, ui->actionByDepartment,
                                       ui->actionByMonth};
    queryModeMenu->setObjectName(QStringLiteral("queryModeMenu"));
    queryModeMenu->addActions(modeActions);
    // An action's position is its index into queryModes, which is read unchecked: an action
    // without a table entry would read past the array. The index is captured by value because the
    // loop variable is gone by the time an action fires.
    for (qsizetype mode = 0; mode < modeActions.size(); ++mode)
        connect(modeActions[mode], &QAction::triggered, this, [this, mode] { chooseQueryMode(mode); });
    ui->payrollGrid->setColumns(design.columns);
    ui->payrollGrid->setDataSet(&payrollRows);

    connect(ui->queryModeButton, &QWidget::customContextMenuRequested, this,
            guarded(this, &PayrollReport::popUpQueryModes));
    connect(ui->queryButton, &QPushButton::clicked, this, guarded(this, &PayrollReport::queryByChosenMode));
    connect(ui->showAllButton, &QPushButton::clicked, this, guarded(this, &PayrollReport::showAllRows));
    connect(ui->printButton, &QPushButton::clicked, this, guarded(this, &PayrollReport::printReport));
    connect(ui->exitButton, &QPushButton::clicked, this, &QWidget::close);
}

// The window frees itself when closed; the main window's pointer to it is a
// QPointer, which clears itself then, so the next opening builds a new window.
PayrollReport::~PayrollReport() = default;

QString PayrollReport::showAllStatement() const
{
    // The where clause already holds the join condition, so a caller narrows the list by appending
    // " and " and one more condition.
    return QStringLiteral("select %1 from Ygxjjgb,ygzlb where Ygxjjgb.ygh=ygzlb.ygh").arg(m_design.selectList);
}

void PayrollReport::chooseQueryMode(qsizetype mode)
{
    ui->queryModeButton->setText(modeCaption(queryModes[std::size_t(mode)]));
}

void PayrollReport::popUpQueryModes(const QPoint &position)
{
    const QPoint pointer = ui->queryModeButton->mapToGlobal(position);
    // The width comes from the size hint because the menu may not have been laid out yet. With a
    // hint 120 pixels wide and the pointer at x = 500, the menu starts at 440.
    queryModeMenu->popup(pointer - QPoint(queryModeMenu->sizeHint().width() / 2, 0));
}

void PayrollReport::queryByChosenMode()
{
    const QString caption = ui->queryModeButton->text();
    const auto mode = std::find_if(queryModes.cbegin(), queryModes.cend(),
                                   [&](const QueryMode &m) { return modeCaption(m) == caption; });
    // An unknown caption returns before the data set is closed, so the rows of the previous query
    // stay in the grid.
    if (mode == queryModes.cend()) {
        toolkit().plainNotice(QStringLiteral("请选择查询方式"));
        return;
    }
    payrollRows.close();
    payrollRows.setSql({showAllStatement() + QStringLiteral(" and ") + QLatin1String(mode->condition)});
    // The typed text travels as a parameter value and is not spliced into the SQL, so a quote in
    // it cannot change the statement.
    payrollRows.bind(QStringLiteral("ygh"), typedValue(ui->queryValueEdit->text()));
    payrollRows.open();
}

void PayrollReport::showAllRows()
{
    payrollRows.close();
    payrollRows.setSql({showAllStatement()});
    payrollRows.open();
}

void PayrollReport::printReport() { previewGridReport(ui->payrollGrid, m_design.reportTitle); }
