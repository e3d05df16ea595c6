// The main window's menu for each kind of login, and the ways out of it.

#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QTest>

#include "app/main_window.h"
#include "core/login_context.h"
#include "support/test_database.h"

namespace {

// The members are built before the constructor's body runs, so the window already exists when
// LoginKind is set and is shown only afterwards. Tests that use this fixture therefore rely on the
// window fitting its menu to the login when it is shown, not when it is constructed.
struct MainWindowFixture {
    explicit MainWindowFixture(const QString &loginKind)
    {
        LoginKind = loginKind;
        window.show();
    }

    // Database, module, window: each is declared after what it needs, and they are destroyed in
    // reverse order, so the window goes first. These tests run on SQLite only.
    TestDatabase db{TestEngine::Sqlite};
    TestDataModule module{db};
    MainWindow window{nullptr};
};

// Looks at one level only and writes a visible separator as "-", so a separator too many or out of
// place shows up in a comparison.
QStringList visibleCaptions(const QList<QAction *> &actions)
{
    QStringList captions;
    for (const QAction *action : actions) {
        if (action->isVisible())
            captions.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return captions;
}

// The entries a user can choose: visible ones under visible menus.
void collectChoosable(const QList<QAction *> &actions, QStringList &choosable)
{
    for (QAction *action : actions) {
        if (!action->isVisible() || action->isSeparator())
            continue;
        // Only entries without a menu are collected; a menu adds its entries and not its own
        // caption. A hidden menu was skipped above together with all below it, even entries that
        // count as visible themselves. Entries are appended in menu order to the caller's list.
        if (action->menu())
            collectChoosable(action->menu()->actions(), choosable);
        else
            choosable.append(action->text());
    }
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuFitsTheKindOfLogin_data()
    {
        QTest::addColumn<QString>("loginKind");
        QTest::addColumn<QStringList>("menuBar");
        QTest::addColumn<QStringList>("choosable");
        // The employee's lists serve two rows: the kinds "0" and "2" must give the same menu, so
        // an unknown kind never gets the administrator's entries.
        const QStringList employeeBar{QStringLiteral("工作流提交管理"), QStringLiteral("退出")};
        const QStringList employeeEntries{QStringLiteral("工作流提交添加"),
                                          QStringLiteral("工作流处理"),
                                          QStringLiteral("工作流查看"),
                                          QStringLiteral("审批记录"),
                                          QStringLiteral("待我处理"),
                                          QStringLiteral("代理设置"),
                                          QStringLiteral("退出")};
        // Two actions bear the caption 员工基本信息输入, yet it is expected once: only one of them may be
        // reachable. The same holds for 员工基本信息维护.
        QTest::newRow("administrator") << "1"
                                       << QStringList{QStringLiteral("基本设置"), QStringLiteral("人员管理"),
                                                      QStringLiteral("工作流管理"),
                                                      QStringLiteral("工作流提交管理"), QStringLiteral("退出")}
                                       << QStringList{QStringLiteral("职务维护"),
                                                      QStringLiteral("用户管理"),
                                                      QStringLiteral("设置记录"),
                                                      QStringLiteral("邮件队列"),
                                                      QStringLiteral("退出系统"),
                                                      QStringLiteral("员工基本信息输入"),
                                                      QStringLiteral("员工基本信息维护"),
                                                      QStringLiteral("工作流设置"),
                                                      QStringLiteral("工作流提交添加"),
                                                      QStringLiteral("工作流处理"),
                                                      QStringLiteral("工作流查看"),
                                                      QStringLiteral("审批记录"),
                                                      QStringLiteral("待我处理"),
                                                      QStringLiteral("代理设置"),
                                                      QStringLiteral("退出")};
        QTest::newRow("employee") << "0" << employeeBar << employeeEntries;
        QTest::newRow("unknown kind") << "2" << employeeBar << employeeEntries;
    }

    void menuFitsTheKindOfLogin()
    {
        QFETCH(QString, loginKind);
        QFETCH(QStringList, menuBar);
        QFETCH(QStringList, choosable);
        MainWindowFixture f(loginKind);
        QMenuBar *bar = f.window.menuBar();
        QCOMPARE(bar->objectName(), QStringLiteral("menuBar"));
        QCOMPARE(visibleCaptions(bar->actions()), menuBar);
        // The bar alone would not reveal an entry wrongly shown or hidden inside a menu, so the
        // whole tree is walked as well.
        QStringList reachable;
        collectChoosable(bar->actions(), reachable);
        QCOMPARE(reachable, choosable);
    }

    void administratorSettingsMenuSkipsTheHiddenLists()
    {
        MainWindowFixture f(QStringLiteral("1"));
        QMenu *settings = f.window.entry(QStringLiteral("menuBasicSettings"))->menu();
        QVERIFY(settings);
        // 部门参数维护, 职称维护 and 工资账目维护 belong to named actions that still exist but must not be visible
        // here, and no second separator may remain where they are hidden.
        QCOMPARE(
            visibleCaptions(settings->actions()),
            (QStringList{QStringLiteral("职务维护"), QStringLiteral("-"), QStringLiteral("用户管理"),
                         QStringLiteral("设置记录"), QStringLiteral("邮件队列"), QStringLiteral("退出系统")}));
    }

    // Other screens wire their entries by these names.
    void entriesByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("hasPicture");
        // The action's name doubles as the name of the test row, so a failure points at the entry.
        // Captions and hints are Chinese and need fromUtf8; the names are plain ASCII.
        const auto row = [](const char *name, const char *caption, const char *hint, bool picture) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(caption)
                                << QString::fromUtf8(hint) << picture;
        };
        row("menuBasicSettings", "基本设置", "", false);
        // Hidden entries are listed too: they must be found by name even though no user can choose
        // them.
        row("actionDepartments", "部门参数维护", "部门参数维护", true);
        row("actionPositions", "职务维护", "职务维护", true);
        row("actionTitles", "职称维护", "职称维护", true);
        row("actionSalaryAccounts", "工资账目维护", "工资账目维护", true);
        row("actionUserAccounts", "用户管理", "用户管理", true);
        row("actionSettingsChanges", "设置记录", "谁在何时修改了工作流、职务、管理员和员工的职务", false);
        row("actionMailOutbox", "邮件队列", "审批通知邮件的发送情况", false);
        row("actionExitSystem", "退出系统", "", false);
        row("menuPersonnel", "人员管理", "", false);
        row("menuPersonnelRecords", "人事管理", "", false);
        row("actionRecordsEmployeeEntry", "员工基本信息输入", "员工基本信息输入", true);
        row("actionRecordsEmployeeMaintenance", "员工基本信息维护", "员工基本信息维护", true);
        row("actionRecordsEmployeeBrowse", "基本信息查看", "基本信息查看", true);
        row("actionRecordsEmployeeQuery", "条件查询", "条件查询", true);
        // Has the caption of actionRecordsEmployeeEntry but neither hint nor picture, which is why
        // entries are looked up by name and not by caption.
        row("actionEmployeeEntry", "员工基本信息输入", "", false);
        row("actionEmployeeMaintenance", "员工基本信息维护", "", false);
        row("actionEmployeeBrowse", "基本信息查看", "", false);
        row("actionEmployeeQuery", "条件查询", "", false);
        row("menuWorkflow", "工作流管理", "", false);
        row("actionWorkflowDefinitions", "工作流设置", "", false);
        row("menuRequests", "工作流提交管理", "", false);
        row("actionRequestSubmission", "工作流提交添加", "", false);
        row("actionRequestProcessing", "工作流处理", "", false);
        row("actionRequestOverview", "工作流查看", "员工资料报表", true);
        row("actionApprovalTrail", "审批记录", "谁在何时处理了哪条申请", false);
        row("actionPendingRequests", "待我处理", "等待您处理的申请", false);
        row("actionSubstitutes", "代理设置", "请假或出差时指定代理人审批", false);
        row("menuReports", "报表系统", "", false);
        row("actionPersonnelChart", "人事曲线分析", "人事曲线分析", true);
        row("actionSalaryReport", "员工工资报表", "", false);
        row("actionTaxReport", "员工纳税报表", "", false);
        row("actionExit", "退出", "", false);
    }

    void entriesByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, hint);
        QFETCH(bool, hasPicture);
        MainWindowFixture f(QStringLiteral("1"));
        QAction *entry = f.window.entry(name);
        // An unknown name has to stop the row here, before the pointer is used.
        QVERIFY(entry);
        QCOMPARE(entry->text(), caption);
        QCOMPARE(entry->statusTip(), hint);
        QCOMPARE(!entry->icon().isNull(), hasPicture);
        // A picture must come in the 16 by 16 size; an icon that is merely not null could still
        // lack it.
        if (hasPicture)
            QVERIFY(entry->icon().availableSizes().contains(QSize(16, 16)));
        // Entries have no keyboard shortcut, and the next check rules out a mnemonic too, which Qt
        // marks with '&' in the text.
        QVERIFY(entry->shortcut().isEmpty());
        QVERIFY(!entry->text().contains(QLatin1Char('&')));
    }

    void menuHintsShowInTheStatusBar()
    {
        MainWindowFixture f(QStringLiteral("1"));
        // Sends the status tip event that hovering over the entry would cause, so no mouse
        // movement or open menu is needed.
        f.window.entry(QStringLiteral("actionPositions"))->showStatusText(&f.window);
        QCOMPARE(f.window.statusBar()->currentMessage(), QStringLiteral("职务维护"));
    }

    // The count after the login: the requests at a stage the user decides,
    // as the stage test compares positions.
    void statusBarCountsThePendingRequests_data()
    {
        QTest::addColumn<QString>("loginKind");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("shown");
        QTest::newRow("an employee with two waiting") << "0"
                                                      << "经理"
                                                      << "待我处理：2 条";
        QTest::newRow("an administrator with one waiting") << "1"
                                                           << ""
                                                           << "待我处理：1 条";
        // The comparison is exact: "经理 " with its trailing blank does not match the stage's 经理,
        // and the label stays empty instead of showing a count of 0.
        QTest::newRow("a trailing blank holds nothing") << "0"
                                                        << "经理 "
                                                        << "";
        QTest::newRow("nothing waits") << "0"
                                       << "总经理"
                                       << "";
    }
    void statusBarCountsThePendingRequests()
    {
        QFETCH(QString, loginKind);
        QFETCH(QString, position);
        QFETCH(QString, shown);
        // Built by hand and not with the fixture, because the requests and LoginPosition have to
        // be in place before the window is created and counts them.
        TestDatabase db(TestEngine::Sqlite);
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2) values ('请假', '经理', '')"));
        // Two requests wait at stage 1 and one each at stages 2 and 6. Stage 1 is decided by t1,
        // here 经理, so an employee in that position sees 待我处理：2 条. No stage names 总经理, and
        // containing the word 经理 is not enough, so that login sees nothing.
        for (int stage : {1, 1, 2, 6})
            db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 环节) values ('请假', 'E01', :s)"),
                    {{"s", stage}});
        TestDataModule module(db);
        LoginKind = loginKind;
        LoginPosition = position;
        MainWindow window(nullptr);
        window.show();
        auto *count = window.findChild<QLabel *>(QStringLiteral("pendingCountLabel"));
        QVERIFY(count);
        QCOMPARE(count->text(), shown);
        // It stays beside a menu hint.
        window.entry(QStringLiteral("actionRequestProcessing"))->showStatusText(&window);
        // A temporary status message hides ordinary widgets of a QStatusBar but not permanent
        // ones, so this fails if the label is added as an ordinary one. It must be visible even
        // when its text is empty.
        QCOMPARE(count->isVisible(), true);
        QCOMPARE(module.toolkit.boxes.size(), 0);
    }

    void separatorsAreNamedEntries()
    {
        MainWindowFixture f(QStringLiteral("1"));
        // Separators can be looked up through entry() like other actions, so code can show or hide
        // them by name.
        for (const QString &name :
             {QStringLiteral("separatorBeforeAccounts"), QStringLiteral("separatorInRecords")}) {
            QAction *separator = f.window.entry(name);
            QVERIFY2(separator && separator->isSeparator(), qPrintable(name));
        }
        // 退出 sits on the menu bar itself and acts when clicked; with a menu it would only open
        // one.
        QVERIFY(!f.window.entry(QStringLiteral("actionExit"))->menu());
    }

    void leavingEndsTheProgramWithoutAQuestion_data()
    {
        QTest::addColumn<QString>("how");
        // The first two rows hold names for entry(); "close" is no action and selects the branch
        // that closes the window.
        QTest::newRow("退出") << "actionExit";
        QTest::newRow("退出系统") << "actionExitSystem";
        QTest::newRow("closing the window") << "close";
    }

    void leavingEndsTheProgramWithoutAQuestion()
    {
        QFETCH(QString, how);
        MainWindowFixture f(QStringLiteral("1"));
        if (how == QLatin1String("close"))
            f.window.close();
        else
            f.window.entry(how)->trigger();
        // The test toolkit counts the request to end the program instead of carrying it out.
        // Exactly 1 is expected, so a way out that both closes the window and ends the program
        // must not ask twice.
        QCOMPARE(f.module.toolkit.terminateCount, 1);
        QVERIFY(f.module.toolkit.boxes.isEmpty());
    }

    void isAFrameOfItsOwnBesideItsOwner()
    {
        // The fixture creates its window without an owner, so this test builds its own parts.
        TestDatabase db{TestEngine::Sqlite};
        TestDataModule module{db};
        LoginKind = QStringLiteral("1");
        auto owner = std::make_unique<QWidget>();
        owner->show();
        // The owner deletes the window as its child, so it is held by a QPointer, which turns null
        // on deletion, and not by a second owning pointer.
        QPointer<MainWindow> window = new MainWindow(owner.get());
        window->show();
        QCOMPARE(window->windowTitle(), QStringLiteral("动态分布的工作流-设计制作Velmora"));
        // The size is that of the whole frame, title bar and borders included, not of the area
        // inside.
        QCOMPARE(window->frameGeometry().size(), QSize(634, 378));
        QCOMPARE(window->centralWidget(), window->mdiArea());

        // Hiding a parent hides the widgets inside it but not a child that is a window of its own,
        // so the window must stay visible. Deleting the owner is different and takes the window
        // along.
        owner->hide();
        QVERIFY(window->isVisible());
        owner.reset();
        QVERIFY(!window);
    }
};

// Creates the application object and runs the slots; the moc include after it is needed because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
