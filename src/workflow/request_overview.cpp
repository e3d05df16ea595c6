#include "workflow/request_overview.h"

#include "core/data_module.h"
#include "ui_request_overview.h"
#include "widgets/show_handlers.h"
#include "widgets/window_placement.h"
#include "workflow/request_columns.h"

RequestOverviewDialog::RequestOverviewDialog(QWidget *parent)
    : QDialog(parent), requests(dataModule().connection(), this), ui(std::make_unique<Ui::RequestOverviewDialog>())
{
    ui->setupUi(this);
    setOuterGeometry(*this, {designedScreenPlace, QSize(745, 367)});

    // No update target: nothing can be written through this list.
    requests.setSql({QStringLiteral("select * from viw事物")});
    requests.setReadsInBackground(true);
    showReadFailures(requests);

    ui->requestGrid->setColumns(
        requestColumns({.workflow = 100, .employeeNumber = 80, .stage = 40, .stagePosition = 80})
        + decisionColumns(90));
    ui->requestGrid->setDataSet(&requests);

    connect(ui->exitButton, &QPushButton::clicked, this, &QDialog::close);
    onEachShowing(*this, [this] { readRequests(); });
}

// The screen's modalInstance() is a QPointer: it clears itself when the
// window is destroyed, so the next opening builds a fresh screen.
RequestOverviewDialog::~RequestOverviewDialog() = default;

void RequestOverviewDialog::readRequests()
{
    if (!requests.isActive())
        requests.open();
}
