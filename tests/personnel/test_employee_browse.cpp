// The employee browse window on a real database: paging on the card and the
// table page, the pages' own data sets, and the two editable card boxes.

#include <memory>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include "app/main_window.h"
#include "core/login_context.h"
#include "core/password.h"
#include "employee_screen_support.h"
#include "personnel/employee_browse.h"
#include "recording/recording_toolkit.h"
#include "support/screen_driver.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "widgets/db_edit.h"

namespace {

using namespace employee_test;

// Serves two purposes: the constructor hashes it into each seeded row, and the password test
// searches the card boxes and grid cells for it as plain text.
const QString secret = QStringLiteral("secret");
const Box firstReached = plainNotice(QStringLiteral("已到达第一条记录"));
const Box lastReached = plainNotice(QStringLiteral("已到达最后一条记录"));

// The values double as tab indexes: showPage() hands them to setCurrentIndex() and the tests
// compare them with currentIndex(), so they must follow the order of the tabs.
enum Page { CardPage = 0, TablePage = 1 };

// The window on a database with `employees` employees E01, E02 ..., each
// with every personnel column filled and a password.
struct BrowseScreen {
    // Rows go in before the window is built, so it opens on a filled table. With employees = 0 the
    // loop does not run and the window opens on an empty one.
    BrowseScreen(TestEngine engine, int employees) : db(engine), module(db)
    {
        // Hashed once and shared by all rows, as no test needs the stored passwords to differ.
        const QString hash = hashPassword(secret);
        // The number is padded to two digits with zeros: 1 becomes E01 and 12 becomes E12.
        for (int i = 1; i <= employees; ++i)
            addEmployee(QStringLiteral("E%1").arg(i, 2, 10, QLatin1Char('0')), hash);
        form = std::make_unique<EmployeeBrowseWindow>();
        form->show();
    }

    // Also called while the window is open, to change the table behind its back. Only number, name
    // and password vary; the name is 姓名 plus the number, the other columns are the same for each
    // row. The password is stored as passed, so callers can give a hash, an empty string or clear
    // text.
    void addEmployee(const QString &number, const QString &password)
    {
        db.exec(
            QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd, Xb, Zzmm, Xl, Qsrq, Ssbm, Sfzh, Rzsj, Zc, "
                           "Email, Sjhm, Gdlxdh, Jtzz) values (:ygh, :xm, '职员', :pswd, '男', '党员', '大本', "
                           "'1980-01-02', '销售部', '110101198001020011', '2005-06-07', '工程师', "
                           "'a@example.cn', '13900000000', '010-1234567', '北京市')"),
            {{QStringLiteral("ygh"), number},
             {QStringLiteral("xm"), QStringLiteral("姓名") + number},
             {QStringLiteral("pswd"), password}});
    }

    QTabWidget *pages() const { return form->findChild<QTabWidget *>("pages"); }
    DataGrid *grid() const { return form->findChild<DataGrid *>("employeeGrid"); }
    DBEdit *box(const char *name) const { return form->findChild<DBEdit *>(name); }
    // Finds the button by object name and uses the result at once, so the name must belong to a
    // button of the window, and form must still hold one.
    void click(const QString &button) const { form->findChild<QPushButton *>(button)->click(); }
    void showPage(Page page) const { pages()->setCurrentIndex(page); }

    /// The employee number of the current row, as the page shows it.
    QString shownNumber(Page page) const
    {
        // The card page is read from its edit box, so typed text not yet written would show here
        // too.
        if (page == CardPage)
            return box("employeeNumberEdit")->text();
        // The table page is read from column 0 of the grid's current row. Without a current row,
        // as in an empty table, the result is an empty string, which matches the empty card box.
        const QModelIndex current = grid()->currentIndex();
        return current.isValid() ? grid()->model()->index(current.row(), 0).data().toString() : QString();
    }

    // The order of these members matters: module is built from db, and the window is created last.
    // Destruction runs backwards, so the window goes while the module and the database still
    // exist.
    TestDatabase db;
    TestDataModule module;
    std::unique_ptr<EmployeeBrowseWindow> form;
};

// The four moving buttons of a page: first, previous, next, last.
QStringList movingButtons(Page page)
{
    // The tests pick buttons by position in the returned list, so its order is fixed: for the card
    // page, index 0 is cardFirstButton, 1 cardPriorButton, 2 cardNextButton and 3 cardLastButton.
    const QString prefix = page == CardPage ? QStringLiteral("card") : QStringLiteral("table");
    QStringList names;
    for (const QString &move :
         {QStringLiteral("First"), QStringLiteral("Prior"), QStringLiteral("Next"), QStringLiteral("Last")})
        names.append(prefix + move + QStringLiteral("Button"));
    return names;
}

// Shared by the _data slots of tests that must hold on both pages; each row puts one page in the
// "page" column, which the test reads with QFETCH.
void addPageRows()
{
    QTest::addColumn<Page>("page");
    QTest::newRow("card page") << CardPage;
    QTest::newRow("table page") << TablePage;
}

} // namespace

// Makes Page known to Qt's meta type system, through which test data columns carry their values.
// The macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Page)

class TestEmployeeBrowse : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Global test data: each test function runs once per engine row, and QFETCH_GLOBAL reads the
    // engine. Tests with their own rows run for every combination of engine and row.
    void initTestCase_data() { addEngineRows(); }

    void opensOnTheCardPageAtTheFirstEmployee()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        BrowseScreen s(engine, 3);
        QCOMPARE(s.form->windowTitle(), QStringLiteral("浏览员工基本信息"));
        QCOMPARE(s.form->size(), QSize(729, 427));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(s.form->minimumSize(), s.form->maximumSize());
        QCOMPARE(s.pages()->currentIndex(), int(CardPage));
        QCOMPARE(s.pages()->tabText(CardPage), QStringLiteral("卡式片浏览"));
        QCOMPARE(s.pages()->tabText(TablePage), QStringLiteral("表格式浏览"));
        QCOMPARE(s.shownNumber(CardPage), QStringLiteral("E01"));
        QCOMPARE(s.box("nameEdit")->text(), QStringLiteral("姓名E01"));
        QCOMPARE(s.box("phoneEdit")->text(), QStringLiteral("010-1234567"));
        QCOMPARE(s.module.toolkit.boxes.size(), 0);
    }

    void movingStopsAtBothEndsWithANotice_data() { addPageRows(); }

    void movingStopsAtBothEndsWithANotice()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(Page, page);
        BrowseScreen s(engine, 3);
        s.showPage(page);
        const QStringList buttons = movingButtons(page);
        auto &boxes = s.module.toolkit.boxes;

        s.click(buttons[1]); // 前一条 on the first row
        QCOMPARE(describeAll(boxes), describeAll({firstReached}));
        QCOMPARE(s.shownNumber(page), QStringLiteral("E01"));
        s.click(buttons[2]);
        QCOMPARE(s.shownNumber(page), QStringLiteral("E02"));
        s.click(buttons[1]); // from the second row to the first: no notice
        QCOMPARE(s.shownNumber(page), QStringLiteral("E01"));
        // Still the one box from the first click; reaching the first row by a real move adds none.
        QCOMPARE(boxes.size(), 1);
        s.click(buttons[3]);
        QCOMPARE(s.shownNumber(page), QStringLiteral("E03"));
        s.click(buttons[2]); // 后一条 on the last row
        QCOMPARE(describeAll(boxes), describeAll({firstReached, lastReached}));
        QCOMPARE(s.shownNumber(page), QStringLiteral("E03"));
        s.click(buttons[0]);
        QCOMPARE(s.shownNumber(page), QStringLiteral("E01"));
        // The jumps to the last and the first row have added no notice; only the two steps past an
        // end did.
        QCOMPARE(boxes.size(), 2);
    }

    void withoutEmployeesBothPagesAreEmptyAndReportBothEnds_data() { addPageRows(); }

    void withoutEmployeesBothPagesAreEmptyAndReportBothEnds()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(Page, page);
        BrowseScreen s(engine, 0);
        s.showPage(page);
        const QStringList buttons = movingButtons(page);
        // Clicks first, previous, next and last in that order. The four clicks together must leave
        // just two notices, first-record before last-record.
        for (const QString &button : buttons)
            s.click(button);
        QCOMPARE(describeAll(s.module.toolkit.boxes), describeAll({firstReached, lastReached}));
        QCOMPARE(s.shownNumber(page), QString());
        QCOMPARE(s.grid()->model()->rowCount(), 0);
        // Checked whichever page is showing, as is the row count above, so neither page may hold
        // leftovers while the other is in front.
        for (DBEdit *box : s.form->findChildren<DBEdit *>())
            QCOMPARE(box->text(), QString());
    }

    void eachPageRereadsAndStartsAtTheFirstRowWhenShown()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        BrowseScreen s(engine, 3);
        // Leaves the first row, so that finding E01 on this page later proves that it was
        // repositioned.
        s.click(QStringLiteral("cardLastButton"));
        QCOMPARE(s.shownNumber(CardPage), QStringLiteral("E03"));

        s.showPage(TablePage);
        QCOMPARE(s.shownNumber(TablePage), QStringLiteral("E01"));
        s.click(QStringLiteral("tableNextButton"));
        QCOMPARE(s.shownNumber(TablePage), QStringLiteral("E02"));
        s.addEmployee(QStringLiteral("E04"), QString()); // another workstation adds one
        // Taken before the drag, because it is the present width plus the 30 by which the edge is
        // then pulled.
        const int widened = s.grid()->columnWidth(1) + 30;
        dragColumnEdge(s.grid(), 1, 30);

        s.showPage(CardPage);
        QCOMPARE(s.shownNumber(CardPage), QStringLiteral("E01"));
        // E04 was added after the window opened, so reaching it shows that the card page read the
        // table again when it was shown.
        s.click(QStringLiteral("cardLastButton"));
        QCOMPARE(s.shownNumber(CardPage), QStringLiteral("E04"));
        QCOMPARE(s.grid()->model()->rowCount(), 3); // the table page keeps what it read

        s.showPage(TablePage);
        // Now the table page has read again as well: four rows instead of three, and back from E02
        // to E01.
        QCOMPARE(s.grid()->model()->rowCount(), 4);
        QCOMPARE(s.shownNumber(TablePage), QStringLiteral("E01"));
        QCOMPARE(s.grid()->columnWidth(1), widened); // a re-read keeps the user's width
    }

    void aRowChosenInTheGridIsWhereTheTableButtonsMoveFrom()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        BrowseScreen s(engine, 3);
        s.showPage(TablePage);
        DataGrid *grid = s.grid();
        // visualRect() gives viewport coordinates, so the click has to go to the viewport and not
        // to the grid itself. Row 2 is E03. From there the previous button leads to E02; had the
        // click not moved the current row, the button would have stayed on E01 and raised a
        // notice.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(2, 1)).center());
        s.click(QStringLiteral("tablePriorButton"));
        QCOMPARE(s.shownNumber(TablePage), QStringLiteral("E02"));
        QCOMPARE(s.module.toolkit.boxes.size(), 0);
        // The card page has not moved.
        s.showPage(CardPage);
        QCOMPARE(s.shownNumber(CardPage), QStringLiteral("E01"));
    }

    // "box" is the edit to type into, "button" the one that leaves the row, and "stored" the whole
    // table afterwards, one "number|sex" string per employee. An empty button stands for switching
    // pages instead. Only the middle row may differ from its seeded state.
    void aChangeOfNumberOrSexIsWrittenOnlyWhenMovingToAnotherRow_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("stored");
        const QString unchanged = QStringLiteral("E02|男");
        QTest::newRow("number, 后一条")
            << QStringLiteral("employeeNumberEdit") << QStringLiteral("cardNextButton")
            << QStringList{QStringLiteral("E01|男"), QStringLiteral("E02X|男"), QStringLiteral("E03|男")};
        QTest::newRow("sex, 前一条") << QStringLiteral("sexEdit") << QStringLiteral("cardPriorButton")
                                     << QStringList{QStringLiteral("E01|男"), QStringLiteral("E02|男X"),
                                                    QStringLiteral("E03|男")};
        QTest::newRow("number, 最前一条")
            << QStringLiteral("employeeNumberEdit") << QStringLiteral("cardFirstButton")
            << QStringList{QStringLiteral("E01|男"), QStringLiteral("E02X|男"), QStringLiteral("E03|男")};
        // Switching pages is not a move to another row: the typed X is lost and E02 stays as it
        // was.
        QTest::newRow("number, showing the table page")
            << QStringLiteral("employeeNumberEdit") << QString()
            << QStringList{QStringLiteral("E01|男"), unchanged, QStringLiteral("E03|男")};
    }

    void aChangeOfNumberOrSexIsWrittenOnlyWhenMovingToAnotherRow()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, box);
        QFETCH(QString, button);
        QFETCH(QStringList, stored);
        BrowseScreen s(engine, 3);
        // Starts from E02, the middle row, so that next and previous both have a row to go to.
        s.click(QStringLiteral("cardNextButton"));
        DBEdit *edit = s.box(qPrintable(box));
        edit->setFocus();
        // Puts the cursor behind the text without selecting it, so X is appended (E02 becomes
        // E02X) and does not replace a selection made on focus.
        edit->end(false);
        typeText(edit, QStringLiteral("X"));
        // Sorted by id and not by number, so a changed number cannot alter the order of the rows
        // compared.
        const QString employees = QStringLiteral("select Ygh, Xb from ygzlb order by id");
        QCOMPARE(s.db.rows(employees).value(1), QStringLiteral("E02|男")); // not yet written

        if (button.isEmpty()) {
            // Going to the table page and back makes the card page read again, which is why it
            // returns on E01 and not on the edited row.
            s.showPage(TablePage);
            s.showPage(CardPage);
            QCOMPARE(s.shownNumber(CardPage), QStringLiteral("E01"));
        } else {
            s.click(button);
        }
        QCOMPARE(s.db.rows(employees), stored);
        QCOMPARE(s.module.toolkit.boxes.size(), 0);
    }

    void closingDropsAChangeNotYetWritten()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        BrowseScreen s(engine, 2);
        typeText(s.box("employeeNumberEdit"), QStringLiteral("X"));
        // The window is about to delete itself on closing, so the unique_ptr must give it up first
        // or it would be deleted twice. The QPointer does not own it; it turns null once the
        // window is gone.
        QPointer<EmployeeBrowseWindow> window = s.form.release();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->findChild<QPushButton *>("cardExitButton")->click();
        // Deletion on close is deferred to the event loop, so this keeps processing events until
        // the pointer is null or the wait runs out.
        QTRY_VERIFY(window.isNull());
        QCOMPARE(s.db.rows(QStringLiteral("select Ygh from ygzlb order by id")),
                 (QStringList{QStringLiteral("E01"), QStringLiteral("E02")}));
    }

    void onlyNumberAndSexAreEditableAndThePasswordIsShownNowhere()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        BrowseScreen s(engine, 2);
        s.addEmployee(QStringLiteral("E03"), secret); // a password from an older program, in clear
        // Each page is shown after the insert, so both read the new row, and the last button then
        // makes E03 current. The card boxes checked below thus belong to the employee with the
        // clear password.
        s.showPage(TablePage);
        s.click(QStringLiteral("tableLastButton"));
        s.showPage(CardPage);
        s.click(QStringLiteral("cardLastButton"));

        const QList<DBEdit *> boxes = s.form->findChildren<DBEdit *>();
        QCOMPARE(boxes.size(), 15);
        QStringList editable;
        for (DBEdit *box : boxes) {
            if (!box->isReadOnly())
                editable.append(box->objectName());
            // The text check catches a clear password. The field check catches a hashed one, which
            // need not contain the word: compare() returns 0 for a match, so any spelling of pswd
            // makes the condition false.
            QVERIFY2(!box->text().contains(secret)
                         && box->field().compare(QStringLiteral("pswd"), Qt::CaseInsensitive),
                     qPrintable(box->objectName()));
        }
        // Sorted so that the comparison does not depend on the order in which the boxes are found.
        editable.sort();
        QCOMPARE(editable, (QStringList{QStringLiteral("employeeNumberEdit"), QStringLiteral("sexEdit")}));

        const QStringList titles{
            QStringLiteral("员工号"),   QStringLiteral("姓名"),         QStringLiteral("性别"),
            QStringLiteral("政治面貌"), QStringLiteral("学历"),         QStringLiteral("出生日期"),
            QStringLiteral("所属部门"), QStringLiteral("身份证号"),     QStringLiteral("入职时间"),
            QStringLiteral("职务"),     QStringLiteral("职称"),         QStringLiteral("Email"),
            QStringLiteral("手机"),     QStringLiteral("固定联系电话"), QStringLiteral("家庭住址")};
        QAbstractItemModel *model = s.grid()->model();
        QStringList shownTitles;
        for (int column = 0; column < model->columnCount(); ++column) {
            shownTitles.append(model->headerData(column, Qt::Horizontal).toString());
            for (int row = 0; row < model->rowCount(); ++row)
                QVERIFY(!model->index(row, column).data().toString().contains(secret));
        }
        QCOMPARE(shownTitles, titles);
        // Row 2 is E03 and column 14 the last of the fifteen, the home address, so the grid is
        // filled to its far corner.
        QCOMPARE(model->index(2, 14).data().toString(), QStringLiteral("北京市"));
        // Wider than on the query screen.
        QList<int> widths;
        for (const GridColumn &column : s.grid()->columns())
            widths.append(column.width);
        // One width per title, in the same order: the eighth, 140, belongs to 身份证号.
        QCOMPARE(widths, (QList<int>{64, 64, 40, 64, 48, 80, 80, 140, 80, 64, 64, 120, 96, 96, 160}));
    }

    void menuEntriesOpenANewWindowEachTime_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("基本信息查看 under 人员管理") << QStringLiteral("actionEmployeeBrowse");
        QTest::newRow("its twin under 人事管理") << QStringLiteral("actionRecordsEmployeeBrowse");
    }

    void menuEntriesOpenANewWindowEachTime()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, entry);
        BrowseScreen s(engine, 2);
        // Removes the fixture's own window, which openWindows() would otherwise count as a third.
        s.form.reset();
        LoginKind = QStringLiteral("1");
        MainWindow main(nullptr);
        // The same entry is triggered twice with the first window still open; reusing that window
        // would leave only one in the count below.
        main.entry(entry)->trigger();
        main.entry(entry)->trigger();

        const QList<EmployeeBrowseWindow *> windows = openWindows<EmployeeBrowseWindow>();
        QCOMPARE(windows.size(), 2);
        for (EmployeeBrowseWindow *window : windows) {
            QCOMPARE(window->parentWidget(), nullptr);
            QCOMPARE(window->findChild<DBEdit *>("employeeNumberEdit")->text(), QStringLiteral("E01"));
            window->findChild<QPushButton *>("cardExitButton")->click();
        }
        // The test has not returned to an event loop, so deletions requested by the closing
        // windows are carried out here, while main still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(openWindows<EmployeeBrowseWindow>().isEmpty());
        QVERIFY(s.module.toolkit.boxes.isEmpty());
    }

    void aDatabaseErrorWhileShowingAPageShowsTheErrorBox()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        BrowseScreen s(engine, 1);
        // The window is already open on the card page, so the failure arises only when the table
        // page tries to read its rows.
        s.db.exec(QStringLiteral("drop table ygzlb"));
        s.showPage(TablePage);
        QCOMPARE(s.module.toolkit.boxes.size(), 1);
        QCOMPARE(s.module.toolkit.last().kind, Kind::ErrorBox);
        // The failed read does not undo the switch; the table page stays in front.
        QCOMPARE(s.pages()->currentIndex(), int(TablePage));
    }
};

// Provides a main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestEmployeeBrowse)
#include "test_employee_browse.moc"
