#include "app/main_window.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMdiArea>
#include <QStatusBar>

#include "app/pictures.h"
#include "core/data_module.h"
#include "core/login_context.h"
#include "core/stage_limits.h"
#include "core/sys_config.h"
#include "core/toolkit.h"
#include "core/trail_queries.h"
#include "ui_main_window.h"
#include "widgets/show_handlers.h"
#include "widgets/window_placement.h"

namespace {

// The personnel and payroll entries the menu keeps hidden. With [ui]
// extended_menus=1 in SysConfig.ini an administrator sees them.
constexpr const char *extendedEntries[] = {"actionDepartments",    "actionTitles",         "actionSalaryAccounts",
                                           "menuPersonnelRecords", "actionEmployeeBrowse", "actionEmployeeQuery",
                                           "menuReports",          "actionPersonnelChart"};

void showExtendedEntries(const MainWindow &main)
{
    if (ReadSetting(QStringLiteral("ui"), QStringLiteral("extended_menus"), QStringLiteral("0")) != u"1")
        return;
    for (const char *name : extendedEntries)
        main.entry(QLatin1String(name))->setVisible(true);
}

} // namespace

MainWindow::MainWindow(QWidget *owner)
    : QMainWindow(nullptr), ui(std::make_unique<Ui::MainWindow>()), menuPictures(drawMenuPictures()),
      pendingCountLabel(new QLabel(this))
{
    ui->setupUi(this);
    setOuterGeometry(*this, centredIn(availableScreenArea(*this), {634, 378}));
    setUpMenuEntries();
    pendingCountLabel->setObjectName(QStringLiteral("pendingCountLabel"));
    // A permanent widget: the menu hints the status bar shows leave it alone.
    ui->statusBar->addPermanentWidget(pendingCountLabel);
    onEachShowing(*this, [this] {
        showMenusOfLogin();
        showPendingCount();
    });
    // Reminders of requests past their stage's time limit, at the login and
    // every few minutes while the program runs.
    auto *reminders = new ReminderCheck(dataModule().connection(), this);
    onFirstShowing(*this, [reminders] { reminders->checkNow(); });
    // A hidden Qt parent would hide this window too, so the owner is only a
    // logical one: the window goes when its owner goes.
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] { delete this; });

    for (QAction *exit : {ui->actionExitSystem, ui->actionExit})
        connect(exit, &QAction::triggered, this, guarded(this, &MainWindow::endProgram));
    wireAccessEntries(*this);
    wireWorkflowEntries(*this);
    wireParameterEntries(*this);
    wirePersonnelEntries(*this);
    wireReportEntries(*this);
}

MainWindow::~MainWindow() = default;

QMdiArea *MainWindow::mdiArea() const { return ui->MdiFrame; }

QAction *MainWindow::entry(const QString &name) const { return findChild<QAction *>(name); }

void MainWindow::showPendingCount()
{
    const int waiting = pendingCount(dataModule().connection(), pendingForLogin());
    pendingCountLabel->setText(waiting > 0 ? QStringLiteral("待我处理：%1 条").arg(waiting) : QString());
}

void MainWindow::showMenusOfLogin()
{
    if (LoginKind == QLatin1String("1")) {
        showExtendedEntries(*this);
        return;
    }
    for (QMenu *administratorMenu : {ui->menuBasicSettings, ui->menuPersonnel, ui->menuWorkflow})
        administratorMenu->menuAction()->setVisible(false);
}

void MainWindow::endProgram() { toolkit().terminate(); }

void MainWindow::closeEvent(QCloseEvent *event)
{
    toolkit().guard([this] { endProgram(); });
    event->accept();
}

// What the form cannot say itself: a menu's entry in its parent is its menu
// action, which takes the menu's name and its visibility; entries carry their
// picture as an index into the menu pictures.
void MainWindow::setUpMenuEntries()
{
    for (QMenu *menu : {ui->menuBasicSettings, ui->menuPersonnel, ui->menuPersonnelRecords, ui->menuWorkflow,
                        ui->menuRequests, ui->menuReports}) {
        QAction *menuEntry = menu->menuAction();
        menuEntry->setObjectName(menu->objectName());
        const QVariant visible = menu->property("entryVisible");
        if (visible.isValid())
            menuEntry->setVisible(visible.toBool());
    }
    for (QAction *action : findChildren<QAction *>()) {
        const QVariant imageIndex = action->property("imageIndex");
        if (imageIndex.isValid())
            action->setIcon(menuPictures.value(imageIndex.toInt()));
    }
}
