// The three ways the main menu opens a screen, with stand-in screens.

#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "app/main_window.h"
#include "core/errors.h"
#include "recording/recording_toolkit.h"
#include "support/test_database.h"
#include "widgets/screen_openers.h"
#include "widgets/show_handlers.h"

// Opens small test screens in a new window, inside the MDI frame and modally, then checks how many
// exist, which window holds them and when they are destroyed. ListScreen serves the two non-modal
// openers, while ModalScreen counts its constructions, so a reused dialog would show. The screens
// are watched through QPointers, which turn null once a screen is deleted; that deletion is
// deferred, so a case runs the pending deletes before it looks. The last case counts the calls of
// show handlers instead.
class ListScreen : public QWidget {
    Q_OBJECT
public:
    explicit ListScreen(QWidget *parent = nullptr) : QWidget(parent) {}
};

class ModalScreen : public QDialog {
    Q_OBJECT
public:
    explicit ModalScreen(QWidget *parent = nullptr) : QDialog(parent) { ++built; }
    static inline int built = 0;
};

namespace {

// A widget released through deleteLater() goes only when its posted event is delivered. The test
// body does not return to the event loop by itself, so this delivers those events by hand.
void runDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

} // namespace

class TestScreenOpeners : public QObject {
    Q_OBJECT
    RecordingToolkit m_toolkit;

private Q_SLOTS:
    // Some cases install a data module of their own, which takes its toolkit with it.
    void init() { setToolkit(&m_toolkit); }
    void cleanup() { setToolkit(nullptr); }

    void newWindowEveryTime()
    {
        QPointer<ListScreen> newest;
        QPointer<ListScreen> first = openNewWindow(&newest);
        QPointer<ListScreen> second = openNewWindow(&newest);
        QVERIFY(first && second && first != second);
        QCOMPARE(newest, second);
        QVERIFY(first->isVisible() && first->isWindow());
        QVERIFY(second->isVisible() && second->isWindow());

        // Closing the first window must leave the second alone; newest empties only when the
        // window it points to is closed.
        first->close();
        runDeferredDeletes();
        QVERIFY(!first);
        QVERIFY(second && second->isVisible());
        second->close();
        runDeferredDeletes();
        QVERIFY(!newest);
    }

    void childWindowInsideTheFrame()
    {
        TestDatabase db{TestEngine::Sqlite};
        TestDataModule module{db};
        MainWindow main(nullptr);
        main.show();
        QPointer<ListScreen> newest;
        QPointer<ListScreen> first = openChildWindow(main.mdiArea(), &newest);
        QPointer<ListScreen> second = openChildWindow(main.mdiArea(), &newest);
        QCOMPARE(main.mdiArea()->subWindowList().size(), 2);
        QCOMPARE(main.mdiArea()->subWindowList().last()->widget(), second.data());
        QCOMPARE(newest, second);
        QVERIFY(!first->isWindow());

        // In the MDI area the screen's parent is its QMdiSubWindow, so closing the parent removes
        // the frame together with the screen and leaves 1 of 2.
        first->parentWidget()->close();
        runDeferredDeletes();
        QVERIFY(!first);
        QCOMPARE(main.mdiArea()->subWindowList().size(), 1);
    }

    void modalAtMostOnceAndFreshAtEachOpening()
    {
        QWidget owner;
        owner.show();
        QPointer<ModalScreen> &instance = modalInstance<ModalScreen>();
        int closedFromInside = 0;
        const auto closeFromInside = [&] {
            // openModal() returns only after the dialog has closed, so the checks are queued
            // beforehand and run from the dialog's own event loop.
            QTimer::singleShot(0, &owner, [&] {
                ++closedFromInside;
                QVERIFY(instance->isModal() && instance->isVisible());
                QCOMPARE(instance->parentWidget(), &owner);
                instance->close();
            });
        };

        closeFromInside();
        openModal<ModalScreen>(&owner);
        runDeferredDeletes();
        QVERIFY(!instance);

        closeFromInside();
        openModal<ModalScreen>(&owner);
        runDeferredDeletes();
        QVERIFY(!instance);

        QCOMPARE(closedFromInside, 2);
        QCOMPARE(ModalScreen::built, 2);
    }

    // An error while loading shows the error box and the window stays.
    void showHandlersRunAtTheProgramsShowings()
    {
        QWidget window;
        int eachShowing = 0;
        int firstShowing = 0;
        onEachShowing(window, [&] { ++eachShowing; });
        onFirstShowing(window, [&] {
            ++firstShowing;
            throw DatabaseError(QStringLiteral("读取失败"));
        });

        window.show();
        window.hide();
        window.show();

        QCOMPARE(eachShowing, 2);
        QCOMPARE(firstShowing, 1);
        // The failed call still counts as the first showing: the second show() neither runs the
        // handler again nor adds another box.
        QCOMPARE(m_toolkit.boxes.size(), 1);
        QVERIFY(window.isVisible());
    }
};

QTEST_MAIN(TestScreenOpeners)
#include "test_screen_openers.moc"
