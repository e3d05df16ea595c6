// The request screens with a list long enough that its rows still arrive
// after the window has opened: the window answers meanwhile, a request can be
// decided, the re-read after the decision starts afresh, and closing the
// window ends the read.

#include <memory>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "core/background_read.h"
#include "core/dataset.h"
#include "core/login_context.h"
#include "support/screen_driver.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "workflow/request_overview.h"
#include "workflow/request_processing.h"

namespace {

using ProcessingScreen = RequestProcessingDialog;
using OverviewScreen = RequestOverviewDialog;

// Enough requests that they cannot all be there when the window opens.
constexpr int kRequests = 100000;

// The members keep their declared order: module is built on db, so db has to exist first and is
// destroyed last.
struct Office {
    explicit Office(TestEngine engine) : db(engine), module(db)
    {
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2) values ('请假', '组长', '经理')"));
        // E3 holds the position of stage 1 and, by the numbering of the inserts below, is also the
        // submitter of the third request. His name is what the processing screen has to look up.
        db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd) values ('E3', '张三', '组长', '')"));
        // Request i belongs to employee Ei; every one waits at stage 1.
        if (engine == TestEngine::Sqlite) {
            // The recursive query counts from 1 to kRequests, so one statement writes the whole
            // list; the PostgreSQL branch gets the same rows from generate_series.
            db.exec(QStringLiteral(
                        "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                        "insert into 事物 (工作流, Ygh, 状态, 环节) select '请假', 'E' || i, '申请', 1 from n")
                        .arg(kRequests));
        } else {
            db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) "
                                   "select '请假', 'E' || i, '申请', 1 from generate_series(1, %1) i")
                        .arg(kRequests));
        }
        LoginName = QStringLiteral("E3");
        LoginPosition = QStringLiteral("组长");
    }

    TestDatabase db;
    TestDataModule module;
};

// The engine comes from the rows of initTestCase_data, so each test runs once for each engine, on
// an office of its own.
std::unique_ptr<Office> makeOffice()
{
    QFETCH_GLOBAL(TestEngine, engine);
    return std::make_unique<Office>(engine);
}

// The search goes through the screen's children at each depth. The screen must own a grid, because
// listOf uses the result unchecked.
DataGrid *gridOf(QWidget &screen) { return screen.findChild<DataGrid *>(); }
DataSet *listOf(QWidget &screen) { return gridOf(screen)->dataSet(); }

// qWaitFor keeps processing events while it polls, so the window stays alive during the wait. The
// result is false if the read is still going after 60 seconds.
bool readToTheEnd(QWidget &screen)
{
    return QTest::qWaitFor([&] { return !listOf(screen)->isReading(); }, 60000);
}

// For PostgreSQL alone. The asking session is counted too, so the number has a meaning just in
// comparison with an earlier count.
int sessions(TestDatabase &db)
{
    return db.scalar(QStringLiteral("select count(*) from pg_stat_activity where datname = current_database()"))
        .toInt();
}

} // namespace

class TestListLoading : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }

    void theGridShowsWhatHasArrived()
    {
        auto office = makeOffice();
        ProcessingScreen screen;
        screen.show();
        DataGrid *grid = gridOf(screen);
        DataSet *list = listOf(screen);
        // No event loop runs between show() and this line, so the read must still be under way
        // here, with the first rows already in the grid.
        QVERIFY(list->isReading());
        QVERIFY(grid->model()->rowCount() >= 500);
        QCOMPARE(list->currentRow(), 0);
        auto *status = grid->findChild<QLabel *>(QStringLiteral("readingStatus"));
        QVERIFY(status->isVisible());
        QVERIFY(status->text().startsWith(QStringLiteral("正在读取… ")));
        QVERIFY(status->text().endsWith(QStringLiteral(" 条")));

        QVERIFY(readToTheEnd(screen));
        QCOMPARE(grid->model()->rowCount(), kRequests);
        QVERIFY(!status->isVisible());
        QVERIFY(office->module.toolkit.boxes.isEmpty());
    }

    void aRequestIsDecidedWhileTheListLoads()
    {
        auto office = makeOffice();
        ProcessingScreen screen;
        screen.show();
        QVERIFY(listOf(screen)->isReading());

        // The stage test on the third request, then its decision.
        clickCell(gridOf(screen), 2, 1);
        QCOMPARE(control<QComboBox>(screen, QStringLiteral("employeeNumberBox"))->currentText(),
                 QStringLiteral("E3"));
        QCOMPARE(control<QLineEdit>(screen, QStringLiteral("employeeNameEdit"))->text(), QStringLiteral("张三"));
        auto *decide = control<QPushButton>(screen, QStringLiteral("confirmButton"));
        QVERIFY(decide->isVisible());
        decide->click();
        // Entry 1 of the box is the rejection, as the stored 组长驳回 shows below.
        control<QComboBox>(screen, QStringLiteral("decisionBox"))->setCurrentIndex(1);
        control<QPushButton>(screen, QStringLiteral("saveButton"))->click();
        QCOMPARE(office->module.toolkit.texts(), QStringList{QStringLiteral("确认成功,进入下一环节!")});
        // A rejection moves the request on as well: stage 1 becomes 2, and the decision's text
        // stands in zt1.
        QCOMPARE(office->db.rows(QStringLiteral("select 环节, zt1 from 事物 where Ygh = 'E3'")),
                 QStringList{"2|组长驳回"});

        // The re-read after the decision shows every request once, the
        // decided one at its new stage.
        DataSet *list = listOf(screen);
        QCOMPARE(list->currentRow(), 0);
        QVERIFY(readToTheEnd(screen));
        // Rows of the interrupted first read that slipped into the second would push this count
        // above kRequests.
        QCOMPARE(gridOf(screen)->model()->rowCount(), kRequests);
        QCOMPARE(list->recordCount(), kRequests);
        int decided = 0;
        for (int row = 0; row < list->recordCount(); ++row) {
            if (list->textAt(row, list->fieldIndex(QStringLiteral("Ygh"))) == u"E3") {
                QCOMPARE(list->textAt(row, list->fieldIndex(QStringLiteral("环节"))), QStringLiteral("2"));
                ++decided;
            }
        }
        QCOMPARE(decided, 1);
        QCOMPARE(office->module.toolkit.boxes.size(), 1);
    }

    void closingTheWindowEndsTheRead_data()
    {
        QTest::addColumn<bool>("overview");
        QTest::newRow("processing") << false;
        QTest::newRow("overview") << true;
    }
    void closingTheWindowEndsTheRead()
    {
        QFETCH(bool, overview);
        auto office = makeOffice();
        const bool postgres = office->db.engine() == TestEngine::PostgreSql;
        // Taken before the window opens, so a session left behind by its read would show as a
        // surplus at the end.
        const int sessionsBefore = postgres ? sessions(office->db) : 0;
        QPointer<QDialog> screen;
        if (overview)
            screen = new OverviewScreen;
        else
            screen = new ProcessingScreen;
        // The close deletes the dialog through the event loop, so the test waits with QTRY_VERIFY
        // until the QPointer turns null.
        screen->setAttribute(Qt::WA_DeleteOnClose);
        screen->show();
        // The close proves something just while the read is still running.
        QVERIFY(listOf(*screen)->isReading());
        control<QPushButton>(*screen, QStringLiteral("exitButton"))->click();
        QTRY_VERIFY(screen.isNull());

        // Once the reads have ended, a short run of the event loop delivers what they may have
        // left queued; none of it may open a message box.
        BackgroundRead::waitForAll();
        QTest::qWait(50);
        QVERIFY(office->module.toolkit.boxes.isEmpty());
        // The server lets a session go a moment after the client has.
        if (postgres)
            QTRY_COMPARE(sessions(office->db), sessionsBefore);
    }
};

QTEST_MAIN(TestListLoading)
#include "test_list_loading.moc"
