// Window sizes and places. The offscreen platform draws a frame of its own
// around every top-level window, so a window designed by its outer size must
// come out with its frame, not its client area, of that size.

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/main_window.h"
#include "core/login_context.h"
#include "support/screen_driver.h"
#include "support/test_database.h"
#include "widgets/window_placement.h"

namespace {

/// Where a screen's frame is put.
enum class Place { Fixed, ScreenCentre, DesktopCentre, MainWindowCentre };

// Hidden widgets are skipped even when the name matches, because a closed account dialog stays in
// the top-level list. Null means "not open yet"; the polling timer of
// screensOpenWithTheirDesignedFrame relies on that and tries again at its next tick.
QWidget *shownWindow(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    }
    return nullptr;
}

/// Runs one step of opening a screen: a main menu entry by its name, or a
/// button as "window/button". A modal screen's step returns when it closes.
void runStep(const MainWindow &main, const QString &step)
{
    // "actionSalaryReport" gives one part and triggers a menu entry; "frm_yhgl/addButton" gives
    // two and clicks a button. The window named in front of the slash must have been opened by an
    // earlier step.
    const QStringList parts = step.split(u'/');
    if (parts.size() == 1) {
        main.entry(step)->trigger();
        return;
    }
    QWidget *window = shownWindow(parts[0]);
    QVERIFY2(window, qPrintable(parts[0]));
    control<QPushButton>(*window, parts[1])->click();
}

// frameGeometry() counts the window frame, geometry() only the client area. The size tests ask for
// this difference because without a frame both rectangles are equal and a wrongly sized window
// would pass.
bool hasFrame(const QWidget &window) { return window.frameGeometry() != window.geometry(); }

// Screens free themselves when closed; the account dialogs are only hidden.
void closeEveryWindowBut(const QWidget &kept)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget != &kept && widget->isVisible())
            widget->close();
    }
    // Deferred deletions normally wait for the event loop. They are carried out here so that the
    // second pass does not meet screens that are already on their way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The list is fetched again since the first one may still hold pointers to screens freed a
    // line above. What remains without a parent, such as a hidden dialog, is deleted so that the
    // next data row cannot find it by name.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget != &kept && !widget->parentWidget())
            delete widget;
    }
}

} // namespace

// Needed for addColumn and QFETCH, which carry a Place inside a QVariant. It specialises a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Place)

class TestWindowPlacement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // The data module is built on the database, so the database comes first here and goes last
        // in cleanup(). Both are new for each data row, so no row sees what another one stored.
        db = std::make_unique<TestDatabase>(TestEngine::Sqlite);
        module = std::make_unique<TestDataModule>(*db);
        db->exec(QStringLiteral("insert into yhklb (dlyh, pswd) values ('admin', '')"));
        // The login is kept outside this class and outlives a test, so it is set again each time,
        // before a main window is created.
        LoginName = QStringLiteral("admin");
        LoginKind = QStringLiteral("1");
    }

    void cleanup()
    {
        module.reset();
        db.reset();
    }

    // The helper alone, on a bare window: set before or after showing, the
    // frame ends up with the outer rectangle.
    void outerRectangleIncludesTheFrame_data()
    {
        QTest::addColumn<bool>("setWhileShown");
        QTest::newRow("set before the window shows") << false;
        QTest::newRow("set on a shown window") << true;
    }

    void outerRectangleIncludesTheFrame()
    {
        QFETCH(bool, setWhileShown);
        const QRect outer(120, 90, 401, 233);
        QWidget window;
        // Showing first lets the platform put its frame on, so the helper meets a window whose
        // margins exist. In the other row it is called while there is no frame yet, and the fit
        // can only be completed at show().
        if (setWhileShown) {
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
        setOuterGeometry(window, outer);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QVERIFY(hasFrame(window));
        QCOMPARE(window.frameGeometry(), outer);
        // With a frame around it the client area must be smaller than 401 by 233 in both
        // directions; a frame on one side pair only would not do.
        QVERIFY(window.size().width() < outer.width() && window.size().height() < outer.height());
    }

    // The frame is fitted once: what the user does to the window afterwards stays.
    void laterSizeAndPlaceStay()
    {
        QWidget window;
        setOuterGeometry(window, QRect(50, 60, 300, 200));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // If the fit were repeated at every show, the second show() would bring back 300 by 200 at
        // (50, 60). size() is the client area and pos() the frame's corner, the same measures that
        // resize() and move() take, so the values compare directly.
        window.resize(420, 310);
        window.move(10, 20);
        window.hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(420, 310));
        QCOMPARE(window.pos(), QPoint(10, 20));
    }

    void mainWindowIsCentredOnTheScreenWithItsFrame()
    {
        MainWindow main(nullptr);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(hasFrame(main));
        QCOMPARE(main.frameGeometry().size(), QSize(634, 378));
        const QPoint offCentre = main.frameGeometry().center() - main.screen()->availableGeometry().center();
        // QRect::center() rounds to whole pixels, so each axis may be off by one.
        // manhattanLength() adds both axes, hence the limit of 2.
        QVERIFY2(offCentre.manhattanLength() <= 2, "the main window is centred on the screen");
    }

    // Every screen that is designed by its outer size, opened the way the
    // user opens it, from the shown main window.
    void screensOpenWithTheirDesignedFrame_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("windowName");
        QTest::addColumn<QSize>("outerSize");
        QTest::addColumn<Place>("place");

        // The account dialogs take two steps, since the button can only be found once frm_yhgl is
        // shown. The other rows need just a menu entry.
        QTest::newRow("增加用户") << QStringList{QStringLiteral("actionUserAccounts"),
                                                 QStringLiteral("frm_yhgl/addButton")}
                                  << QStringLiteral("Frm_adduser") << QSize(254, 248) << Place::ScreenCentre;
        QTest::newRow("修改密码") << QStringList{QStringLiteral("actionUserAccounts"),
                                                 QStringLiteral("frm_yhgl/changeButton")}
                                  << QStringLiteral("Frm_changepawd") << QSize(254, 287) << Place::DesktopCentre;
        QTest::newRow("工作流设置调整") << QStringList{QStringLiteral("actionWorkflowDefinitions")}
                                        << QStringLiteral("Form2") << QSize(741, 371) << Place::DesktopCentre;
        QTest::newRow("工作流提交添加") << QStringList{QStringLiteral("actionRequestSubmission")}
                                        << QStringLiteral("kq") << QSize(741, 414) << Place::Fixed;
        QTest::newRow("工作流处理") << QStringList{QStringLiteral("actionRequestProcessing")}
                                    << QStringLiteral("kqcl") << QSize(745, 367) << Place::Fixed;
        QTest::newRow("工作流查看") << QStringList{QStringLiteral("actionRequestOverview")}
                                    << QStringLiteral("viw") << QSize(745, 367) << Place::Fixed;
        QTest::newRow("员工基本信息输入")
            << QStringList{QStringLiteral("actionRecordsEmployeeEntry")} << QStringLiteral("frm_ygzbxxsr")
            << QSize(711, 273) << Place::MainWindowCentre;
        QTest::newRow("员工基本信息维护")
            << QStringList{QStringLiteral("actionRecordsEmployeeMaintenance")} << QStringLiteral("frm_ygzbxxwh")
            << QSize(713, 266) << Place::ScreenCentre;
        QTest::newRow("员工工资报表") << QStringList{QStringLiteral("actionSalaryReport")}
                                      << QStringLiteral("Form3") << QSize(671, 480) << Place::Fixed;
        QTest::newRow("员工纳税报表") << QStringList{QStringLiteral("actionTaxReport")} << QStringLiteral("Form4")
                                      << QSize(696, 480) << Place::Fixed;
    }

    void screensOpenWithTheirDesignedFrame()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, windowName);
        QFETCH(QSize, outerSize);
        QFETCH(Place, place);

        MainWindow main(nullptr);
        main.show();
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));

        // A modal screen is looked at, and closed, from inside its own loop.
        QRect frame;
        bool framed = false;
        // The timer runs before the first step because a modal screen blocks runStep in a nested
        // event loop, where only events such as this tick still get through.
        QTimer look;
        look.setInterval(10);
        connect(&look, &QTimer::timeout, this, [&] {
            QWidget *window = shownWindow(windowName);
            if (!window)
                return;
            // Stopping also tells the test that the screen was seen. The frame is copied before
            // close(), as the window may not exist afterwards.
            look.stop();
            frame = window->frameGeometry();
            framed = hasFrame(*window);
            window->close();
        });
        look.start();
        for (const QString &step : steps)
            runStep(main, step);
        // A screen that is not modal lets its step return before any tick has seen it, so events
        // are processed here until the timer has stopped.
        QTRY_VERIFY(!look.isActive());
        // Done before the checks: a failed one returns at once and would leave windows open for
        // the next row.
        closeEveryWindowBut(main);

        QVERIFY(framed);
        QCOMPARE(frame.size(), outerSize);
        QPoint expectedCentre;
        switch (place) {
        // A fixed place is compared exactly by its corner and ends the test; the other places go
        // on to the comparison of centres with its tolerance.
        case Place::Fixed: QCOMPARE(frame.topLeft(), QPoint(219, 176)); return;
        case Place::ScreenCentre: expectedCentre = main.screen()->availableGeometry().center(); break;
        // The virtual geometry spans all screens together, while ScreenCentre uses one screen.
        // With a single screen both give the same point.
        case Place::DesktopCentre: expectedCentre = main.screen()->availableVirtualGeometry().center(); break;
        case Place::MainWindowCentre: expectedCentre = main.frameGeometry().center(); break;
        }
        QVERIFY2((frame.center() - expectedCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("centre %1,%2 instead of %3,%4")
                                .arg(frame.center().x())
                                .arg(frame.center().y())
                                .arg(expectedCentre.x())
                                .arg(expectedCentre.y())));
    }

private:
    std::unique_ptr<TestDatabase> db;
    std::unique_ptr<TestDataModule> module;
};

QTEST_MAIN(TestWindowPlacement)
#include "test_window_placement.moc"
