#include "workflow/request_overview.h"

#include <QShowEvent>

#include "widgets/window_placement.h"
#include "core/data_module.h"
#include "core/dataset.h"
#include "core/toolkit.h"
#include "ui_request_overview.h"


RequestOverviewDialog::RequestOverviewDialog(QWidget *parent) : QDialog(parent), ADOQuery1(new DataSet(dataModule().connection(), this)), ui(new Ui::viw)
{
    ui->setupUi(this);
    setOuterGeometry(*this, {designedScreenPlace, QSize(745, 367)});

    // No update target: nothing can be written through this list.
    ADOQuery1->setSql({QStringLiteral("select * from viw事物")});

    ui->DBGrid1->setColumns({
        {QStringLiteral("工作流"), QStringLiteral("工作流"), 100},
        {QStringLiteral("Ygh"), QStringLiteral("员工工号"), 80},
        {QStringLiteral("环节"), QStringLiteral("环节"), 40},
        {QStringLiteral("t1"), QStringLiteral("环节1"), 80},
        {QStringLiteral("t2"), QStringLiteral("环节2"), 80},
        {QStringLiteral("t3"), QStringLiteral("环节3"), 80},
        {QStringLiteral("t4"), QStringLiteral("环节4"), 80},
        {QStringLiteral("t5"), QStringLiteral("环节5"), 80},
        {QStringLiteral("zt1"), QStringLiteral("环节1确认"), 90},
        {QStringLiteral("zt2"), QStringLiteral("环节2确认"), 90},
        {QStringLiteral("zt3"), QStringLiteral("环节3确认"), 90},
        {QStringLiteral("zt4"), QStringLiteral("环节4确认"), 90},
        {QStringLiteral("zt5"), QStringLiteral("环节5确认"), 90},
    });
    ui->DBGrid1->setDataSet(ADOQuery1);

    connect(ui->BitBtn5, &QPushButton::clicked, this, guarded(this, &RequestOverviewDialog::BitBtn5Click));
}

RequestOverviewDialog::~RequestOverviewDialog() { delete ui; }

void RequestOverviewDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        toolkit().guard([this] { FormShow(); });
}

void RequestOverviewDialog::FormShow()
{
    if (!ADOQuery1->isActive())
        ADOQuery1->open();
}

void RequestOverviewDialog::BitBtn5Click() { close(); }
