/*
 * Shows the rows of ygzlb on two tab pages, as a card of bound boxes and as a grid, with a
 * separate data set behind each page. The constructor sets statements and bindings but opens
 * nothing; reading starts when the window is shown or the page changes, and both lead to showPage.
 * That closes and reopens the data set of the page in view and goes to its first row, so a place
 * reached on one page is lost after a visit to the other. The buttons move the data set of their
 * own page, directly or through the shared helpers that add a notice at either end.
 */
#include "personnel/employee_browse.h"

#include "core/data_module.h"
#include "core/toolkit.h"
#include "personnel/employee_grid_columns.h"
#include "personnel/employee_title.h"
#include "ui_employee_browse.h"
#include "widgets/show_handlers.h"
#include "widgets/window_placement.h"

namespace {

// Both data sets run this same statement but keep separate current rows, so stepping through the
// cards does not move the grid.
const QStringList employeesStatement{QStringLiteral("select * from ygzlb")};

} // namespace

EmployeeBrowseWindow::EmployeeBrowseWindow(QWidget *parent)
    : QWidget(parent), ui(std::make_unique<Ui::EmployeeBrowseWindow>()),
      cardEmployees(dataModule().connection(), this), tableEmployees(dataModule().connection(), this)
{
    // Has to come first: it creates the widgets that every ui pointer below refers to.
    ui->setupUi(this);
    // The size is fixed before centring, so that the centre is worked out from the final size.
    setFixedSize(729, 427);
    centreOnScreen(*this);
    addTitleShadow(ui->cardTitleLabel);
    addTitleShadow(ui->tableTitleLabel);

    cardEmployees.setSql(employeesStatement);
    // Changes made on the card are written back to ygzlb. The row is identified by id because the
    // employee number is itself one of the boxes that can be changed.
    cardEmployees.setUpdateTarget(QStringLiteral("ygzlb"), QStringLiteral("id"));
    tableEmployees.setSql(employeesStatement);
    cardEmployees.setReadsInBackground(true);
    showReadFailures(cardEmployees);
    tableEmployees.setReadsInBackground(true);
    showReadFailures(tableEmployees);

    const QList<std::pair<DBEdit *, QString>> cardBoxes{
        {ui->employeeNumberEdit, QStringLiteral("Ygh")},
        {ui->nameEdit, QStringLiteral("Xm")},
        {ui->sexEdit, QStringLiteral("Xb")},
        {ui->politicalStatusEdit, QStringLiteral("Zzmm")},
        {ui->educationEdit, QStringLiteral("Xl")},
        {ui->birthDateEdit, QStringLiteral("Qsrq")},
        {ui->idNumberEdit, QStringLiteral("Sfzh")},
        {ui->departmentEdit, QStringLiteral("Ssbm")},
        {ui->hireDateEdit, QStringLiteral("Rzsj")},
        {ui->positionEdit, QStringLiteral("Zw")},
        {ui->professionalTitleEdit, QStringLiteral("Zc")},
        {ui->addressEdit, QStringLiteral("Jtzz")},
        {ui->emailEdit, QStringLiteral("Email")},
        {ui->mobileEdit, QStringLiteral("Sjhm")},
        {ui->phoneEdit, QStringLiteral("Gdlxdh")},
    };
    for (const auto &[box, field] : cardBoxes)
        box->bind(&cardEmployees, field);

    // The widths follow the column order of employeeGridColumns, not the order of the card boxes
    // above: the eighth, 140, belongs to the identity card number, which comes after the
    // department here.
    ui->employeeGrid->setColumns(
        employeeGridColumns({64, 64, 40, 64, 48, 80, 80, 140, 80, 64, 64, 120, 96, 96, 160}));
    ui->employeeGrid->setDataSet(&tableEmployees);

    // The page on top becomes visible with the window.
    onEachShowing(*this, [this] { showPage(ui->pages->currentIndex()); });
    // Qt sends this signal when the current page changes, not when the window appears, so the
    // handler for each showing above is needed to read the first page.
    connect(ui->pages, &QTabWidget::currentChanged, this, guarded(this, &EmployeeBrowseWindow::showPage));
    connect(ui->cardFirstButton, &QPushButton::clicked, this,
            guarded(this, &EmployeeBrowseWindow::firstCardEmployee));
    connect(ui->cardPriorButton, &QPushButton::clicked, this,
            guarded(this, &EmployeeBrowseWindow::priorCardEmployee));
    connect(ui->cardNextButton, &QPushButton::clicked, this,
            guarded(this, &EmployeeBrowseWindow::nextCardEmployee));
    connect(ui->cardLastButton, &QPushButton::clicked, this,
            guarded(this, &EmployeeBrowseWindow::lastCardEmployee));
    connect(ui->cardExitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui->tableFirstButton, &QPushButton::clicked, this,
            guarded(this, &EmployeeBrowseWindow::firstTableEmployee));
    connect(ui->tablePriorButton, &QPushButton::clicked, this,
            guarded(this, &EmployeeBrowseWindow::priorTableEmployee));
    connect(ui->tableNextButton, &QPushButton::clicked, this,
            guarded(this, &EmployeeBrowseWindow::nextTableEmployee));
    connect(ui->tableLastButton, &QPushButton::clicked, this,
            guarded(this, &EmployeeBrowseWindow::lastTableEmployee));
    connect(ui->tableExitButton, &QPushButton::clicked, this, &QWidget::close);
}

// Closing frees the window (the opener sets WA_DeleteOnClose); a change that
// was not yet written goes with the data set.
EmployeeBrowseWindow::~EmployeeBrowseWindow() = default;

void EmployeeBrowseWindow::showPage(int page)
{
    // Pages are told apart by widget rather than by index, so changing their order in the form
    // does not mix up the two data sets. For an index without a page, widget() gives null and
    // nothing is read.
    if (ui->pages->widget(page) == ui->cardPage)
        rereadCardEmployees();
    else if (ui->pages->widget(page) == ui->tablePage)
        rereadTableEmployees();
}

void EmployeeBrowseWindow::reopenAtFirst(DataSet &query)
{
    // Closing drops a change that was not yet written.
    query.close();
    // Opening a data set that is already open does nothing, so without the close above the old
    // rows would stay.
    query.open();
    query.first();
}

void EmployeeBrowseWindow::moveToPrior(DataSet &query)
{
    // The step is tried first and bof() asked afterwards: arriving on the first row from the
    // second brings no notice, while another press there does.
    query.prior();
    if (query.bof())
        toolkit().plainNotice(QStringLiteral("已到达第一条记录"));
}

void EmployeeBrowseWindow::moveToNext(DataSet &query)
{
    // The mirror image of moveToPrior: the notice belongs to a step that finds no further row, not
    // to the arrival on the last one.
    query.next();
    if (query.eof())
        toolkit().plainNotice(QStringLiteral("已到达最后一条记录"));
}

void EmployeeBrowseWindow::rereadCardEmployees() { reopenAtFirst(cardEmployees); }
void EmployeeBrowseWindow::rereadTableEmployees() { reopenAtFirst(tableEmployees); }

void EmployeeBrowseWindow::firstCardEmployee() { cardEmployees.first(); }
void EmployeeBrowseWindow::priorCardEmployee() { moveToPrior(cardEmployees); }
void EmployeeBrowseWindow::nextCardEmployee() { moveToNext(cardEmployees); }
void EmployeeBrowseWindow::lastCardEmployee() { cardEmployees.last(); }

void EmployeeBrowseWindow::firstTableEmployee() { tableEmployees.first(); }
void EmployeeBrowseWindow::priorTableEmployee() { moveToPrior(tableEmployees); }
void EmployeeBrowseWindow::nextTableEmployee() { moveToNext(tableEmployees); }
void EmployeeBrowseWindow::lastTableEmployee() { tableEmployees.last(); }
