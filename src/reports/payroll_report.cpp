#include "reports/payroll_report.h"

#include <QAction>
#include <QMenu>
#include <QPoint>

#include <algorithm>
#include <array>

#include "widgets/window_placement.h"
#include "core/data_module.h"
#include "core/toolkit.h"
#include "reports/report_builder.h"
#include "ui_payroll_report.h"

namespace {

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
    : QDialog(parent), ui(std::make_unique<Ui::PayrollReport>()), m_design(design),
      PopupMenu1(new QMenu(this)), ADOQuery1(dataModule().connection(), this)
{
    ui->setupUi(this);
    setObjectName(design.windowName);
    setWindowTitle(design.caption);
    // Not centred over the main window, as a dialog would be by default.
    setOuterGeometry(*this, {designedScreenPlace, design.size});
    ui->Panel1->setFixedHeight(design.panelHeight);

    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    PopupMenu1->addActions({ui->N1, ui->N2, ui->N3, ui->N4});
    ui->DBGrid1->setColumns(design.columns);
    ui->DBGrid1->setDataSet(&ADOQuery1);

    connect(ui->N1, &QAction::triggered, this, guarded(this, &PayrollReport::N1Click));
    connect(ui->N2, &QAction::triggered, this, guarded(this, &PayrollReport::N2Click));
    connect(ui->N3, &QAction::triggered, this, guarded(this, &PayrollReport::N3Click));
    connect(ui->N4, &QAction::triggered, this, guarded(this, &PayrollReport::N4Click));
    connect(ui->SpeedButton1, &QWidget::customContextMenuRequested, this,
            guarded(this, &PayrollReport::SpeedButton1ContextPopup));
    connect(ui->BitBtn1, &QPushButton::clicked, this, guarded(this, &PayrollReport::BitBtn1Click));
    connect(ui->BitBtn4, &QPushButton::clicked, this, guarded(this, &PayrollReport::BitBtn4Click));
    connect(ui->BitBtn2, &QPushButton::clicked, this, guarded(this, &PayrollReport::BitBtn2Click));
    connect(ui->BitBtn3, &QPushButton::clicked, this, guarded(this, &PayrollReport::BitBtn3Click));
}

// The window frees itself when closed; the main window's pointer to it is a
// QPointer, which clears itself then, so the next opening builds a new window.
PayrollReport::~PayrollReport() = default;

QString PayrollReport::showAllStatement() const
{
    return QStringLiteral("select %1 from Ygxjjgb,ygzlb where Ygxjjgb.ygh=ygzlb.ygh")
        .arg(m_design.selectList);
}

void PayrollReport::N1Click() { ui->SpeedButton1->setText(modeCaption(queryModes[0])); }

void PayrollReport::N2Click() { ui->SpeedButton1->setText(modeCaption(queryModes[1])); }

void PayrollReport::N3Click() { ui->SpeedButton1->setText(modeCaption(queryModes[2])); }

void PayrollReport::N4Click() { ui->SpeedButton1->setText(modeCaption(queryModes[3])); }

void PayrollReport::SpeedButton1ContextPopup(const QPoint &position)
{
    const QPoint pointer = ui->SpeedButton1->mapToGlobal(position);
    PopupMenu1->popup(pointer - QPoint(PopupMenu1->sizeHint().width() / 2, 0));
}

void PayrollReport::BitBtn1Click()
{
    const QString caption = ui->SpeedButton1->text();
    const auto mode = std::find_if(queryModes.cbegin(), queryModes.cend(),
                                   [&](const QueryMode &m) { return modeCaption(m) == caption; });
    if (mode == queryModes.cend()) {
        toolkit().plainNotice(QStringLiteral("请选择查询方式"));
        return;
    }
    ADOQuery1.close();
    ADOQuery1.setSql({showAllStatement() + QStringLiteral(" and ") + QLatin1String(mode->condition)});
    ADOQuery1.bind(QStringLiteral("ygh"), typedValue(ui->Edit1->text()));
    ADOQuery1.open();
}

void PayrollReport::BitBtn4Click()
{
    ADOQuery1.close();
    ADOQuery1.setSql({showAllStatement()});
    ADOQuery1.open();
}

void PayrollReport::BitBtn2Click() { PreviewGridReport(ui->DBGrid1, m_design.reportTitle); }

void PayrollReport::BitBtn3Click() { close(); }
