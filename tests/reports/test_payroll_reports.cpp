// The salary and tax reports driven like a user, on both engines.

#include <algorithm>
#include <functional>
#include <memory>

#include <QAction>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/main_window.h"
#include "core/login_context.h"
#include "recording/recording_toolkit.h"
#include "report_output.h"
#include "reports/salary_report.h"
#include "reports/tax_report.h"
#include "support/screen_driver.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"

namespace {

using Kind = RecordingToolkit::Kind;

// Three employees and six salary rows: one of them for an employee number
// that has no employee, one with an empty month.
struct Fixture {
    // The database is declared before the module built on it, so it is constructed first and
    // destroyed last.
    explicit Fixture(TestEngine engine) : db(engine), module(db)
    {
        const char *employees[][3] = {
            {"E01", "张三", "销售部"}, {"E02", "李四", "财务部"}, {"E03", "王五", "销售部"}};
        for (const auto &employee : employees)
            db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Ssbm) values (:ygh, :xm, :ssbm)"),
                    {{QStringLiteral("ygh"), QString::fromUtf8(employee[0])},
                     {QStringLiteral("xm"), QString::fromUtf8(employee[1])},
                     {QStringLiteral("ssbm"), QString::fromUtf8(employee[2])}});
        // Six rows, of which a join with the employees leaves five: E99 has no employee. E03
        // appears twice, once with an empty month, which is what a query for an empty month should
        // find.
        const char *salaries[][2] = {{"2024-01", "E01"}, {"2024-02", "E01"}, {"2024-01", "E02"},
                                     {"2024-01", "E99"}, {"", "E03"},        {"2024-01", "E03"}};
        // Basic pay rises by 100 per row, so each row can be told by its amounts. The third row,
        // for E02, gets 3200, a total of 3700 and, after the tax of 35, a net of 3665.
        int amount = 3000;
        for (const auto &salary : salaries) {
            db.exec(QStringLiteral("insert into Ygxjjgb (yf, ygh, Xszmid, jbgz, sm, tax, sjsm) "
                                   "values (:yf, :ygh, '工资薪金', :jbgz, :sm, :tax, :sjsm)"),
                    {{QStringLiteral("yf"), QString::fromUtf8(salary[0])},
                     {QStringLiteral("ygh"), QString::fromUtf8(salary[1])},
                     {QStringLiteral("jbgz"), amount},
                     {QStringLiteral("sm"), amount + 500},
                     {QStringLiteral("tax"), 35},
                     {QStringLiteral("sjsm"), amount + 465}});
            amount += 100;
        }
    }

    TestDatabase db;
    TestDataModule module;
};

// Picks the report by its window name. Whatever is not Form3 becomes the tax report, so a mistyped
// name in a data row would test that one.
std::unique_ptr<PayrollReport> makeReport(const QString &window)
{
    if (window == u"Form3")
        return std::make_unique<SalaryReportDialog>();
    return std::make_unique<TaxReportDialog>();
}

// One report window, shown modeless, found by object name.
struct Screen {
    // The window is created here, so a Fixture must already be alive. Showing it with show()
    // instead of running it modally lets the test go on and drive it.
    explicit Screen(const QString &window) : form(makeReport(window))
    {
        form->move(100, 50);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    }

    // Looks the control up below the form by type and object name; menu actions are found the same
    // way as widgets.
    template <class Widget> Widget *get(const char *name) const
    {
        return control<Widget>(*form, QString::fromLatin1(name));
    }
    DataGrid *grid() const { return get<DataGrid>("payrollGrid"); }
    QToolButton *modeButton() const { return get<QToolButton>("queryModeButton"); }
    void click(const char *button) const { get<QPushButton>(button)->click(); }
    void chooseMode(const char *item) const { get<QAction>(item)->trigger(); }
    // The order of a user's steps: choose the mode, type the value, press the button. The value
    // goes into the box unchanged, so blanks at its ends reach the query.
    void query(const char *item, const QString &value) const
    {
        chooseMode(item);
        get<QLineEdit>("queryValueEdit")->setText(value);
        click("queryButton");
    }

    QStringList headers() const
    {
        QStringList titles;
        // Titles are read from the model, in the model's column order, whatever the view does with
        // its columns.
        for (int column = 0; column < grid()->model()->columnCount(); ++column)
            titles.append(grid()->model()->headerData(column, Qt::Horizontal).toString());
        return titles;
    }
    QString cell(int row, const QString &header) const
    {
        // The header must be one the report has; indexOf gives -1 for another. Going by title
        // keeps the tests right for both reports, whose last columns differ in position.
        const int column = int(headers().indexOf(header));
        return grid()->model()->data(grid()->model()->index(row, column)).toString();
    }
    // Month and employee number of every row shown, sorted.
    QStringList shownRows() const
    {
        // Sorted because the tests make no claim about the order in which an engine delivers rows.
        // Expected lists must be written in the same sorted order: the bar sorts after digits, so
        // a row with an empty month, such as |E03, comes last.
        QStringList rows;
        for (int row = 0; row < grid()->model()->rowCount(); ++row)
            rows.append(cell(row, QStringLiteral("月份")) + QLatin1Char('|')
                        + cell(row, QStringLiteral("员工工号")));
        rows.sort();
        return rows;
    }

    std::unique_ptr<PayrollReport> form;
};

const QStringList salaryHeaders{
    QStringLiteral("月份"),     QStringLiteral("员工工号"), QStringLiteral("姓名"),
    QStringLiteral("所属部门"), QStringLiteral("税目名称"), QStringLiteral("基本工资"),
    QStringLiteral("岗位补帖"), QStringLiteral("住房补帖"), QStringLiteral("加班补贴"),
    QStringLiteral("扣除工资"), QStringLiteral("工资金额"), QStringLiteral("实际收入")};

QStringList taxHeaders()
{
    // Works on a copy, so the salary titles stay as they are. The extra title goes in just before
    // the last one, which makes thirteen columns out of twelve.
    QStringList headers = salaryHeaders;
    headers.insert(headers.indexOf(QStringLiteral("实际收入")), QStringLiteral("交纳税收"));
    return headers;
}

// What is left of the six salary rows once E99, which has no employee, drops out; already in the
// order that shownRows sorts to.
const QStringList everyJoinedRow{QStringLiteral("2024-01|E01"), QStringLiteral("2024-01|E02"),
                                 QStringLiteral("2024-01|E03"), QStringLiteral("2024-02|E01"),
                                 QStringLiteral("|E03")};

} // namespace

class TestPayrollReports : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs the whole class once per engine; test functions with rows of their own run each of them
    // on each engine.
    void initTestCase_data() { addEngineRows(); }

    void opensEmptyWithoutAMode_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<int>("panelHeight");
        QTest::newRow("salary") << QStringLiteral("Form3") << QStringLiteral("员工工资报表") << salaryHeaders
                                << 110;
        QTest::newRow("tax") << QStringLiteral("Form4") << QStringLiteral("员工纳税报表") << taxHeaders() << 86;
    }
    void opensEmptyWithoutAMode()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, window);
        QFETCH(QString, caption);
        QFETCH(QStringList, headers);
        QFETCH(int, panelHeight);
        // The fixture has salary rows, so the empty grid below shows that opening the window does
        // not list them.
        Fixture f(engine);
        Screen s(window);
        QCOMPARE(s.form->objectName(), window);
        QCOMPARE(s.form->windowTitle(), caption);
        QCOMPARE(s.get<QWidget>("queryPanel")->height(), panelHeight);
        QCOMPARE(s.modeButton()->text(), QStringLiteral("查询方式"));
        QCOMPARE(s.modeButton()->toolTip(), QStringLiteral("右键选择查询方式"));
        QVERIFY(s.get<QLineEdit>("queryValueEdit")->text().isEmpty());
        QCOMPARE(s.grid()->model()->rowCount(), 0);
        // The columns are set up before any query has run.
        QCOMPARE(s.headers(), headers);
        // The actions carry no check mark; the chosen mode is to be read from the button's
        // caption.
        for (const char *item : {"actionByEmployeeNumber", "actionByName", "actionByDepartment", "actionByMonth"})
            QVERIFY(!s.get<QAction>(item)->isCheckable());
    }

    // Every mode compares one column with the box's text as typed; only
    // salary rows with an employee are listed.
    void queryModes_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("rows");
        // The four modes are tried on both windows; the special cases after the loop run on the
        // salary report alone.
        for (const QString &window : {QStringLiteral("Form3"), QStringLiteral("Form4")}) {
            // Keeps the name's bytes alive while addRow formats the row titles from them.
            const QByteArray w = window.toLatin1();
            QTest::addRow("%s employee number", w.data()) << window << "actionByEmployeeNumber"
                                                          << "E01" << QStringList{"2024-01|E01", "2024-02|E01"};
            QTest::addRow("%s name", w.data()) << window << "actionByName"
                                               << "李四" << QStringList{"2024-01|E02"};
            // The department belongs to the employee and not to the salary row, so all rows of E01
            // and E03 match, the one with the empty month included.
            QTest::addRow("%s department", w.data())
                << window << "actionByDepartment"
                << "销售部" << QStringList{"2024-01|E01", "2024-01|E03", "2024-02|E01", "|E03"};
            QTest::addRow("%s month", w.data())
                << window << "actionByMonth"
                << "2024-01" << QStringList{"2024-01|E01", "2024-01|E02", "2024-01|E03"};
        }
        // The stored number is E01; with the blank kept, nothing equals it.
        QTest::newRow("number with a blank is not trimmed") << "Form3"
                                                            << "actionByEmployeeNumber"
                                                            << "E01 " << QStringList{};
        QTest::newRow("month typed otherwise") << "Form3"
                                               << "actionByMonth"
                                               << "2024-1" << QStringList{};
        // An empty box is a value like any other and not a request for everything: it finds the
        // one row whose month is empty text.
        QTest::newRow("empty box, empty month") << "Form3"
                                                << "actionByMonth"
                                                << "" << QStringList{"|E03"};
        // The same empty box finds nothing here, since no employee number is empty.
        QTest::newRow("empty box, no empty number") << "Form3"
                                                    << "actionByEmployeeNumber"
                                                    << "" << QStringList{};
        // There is a salary row for E99, but without an employee it is not listed even when asked
        // for by number.
        QTest::newRow("number without employee") << "Form3"
                                                 << "actionByEmployeeNumber"
                                                 << "E99" << QStringList{};
    }
    void queryModes()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, window);
        QFETCH(QString, item);
        QFETCH(QString, value);
        QFETCH(QStringList, rows);
        Fixture f(engine);
        Screen s(window);
        s.query(item.toLatin1().constData(), value);
        QVERIFY(f.module.toolkit.boxes.isEmpty());
        QCOMPARE(s.shownRows(), rows);
        // After a query with a result the first row is the current one; without rows there is none
        // to check.
        if (!rows.isEmpty())
            QCOMPARE(s.grid()->currentIndex().row(), 0);
    }

    void theTaxReportShowsTheTax()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        Screen s(QStringLiteral("Form4"));
        // This name has exactly one salary row, so row 0 is certain. Its amounts follow from the
        // fixture: 3200 + 500 = 3700, less 35 is 3665.
        s.query("actionByName", QStringLiteral("李四"));
        QCOMPARE(s.cell(0, QStringLiteral("交纳税收")).toDouble(), 35.0);
        QCOMPARE(s.cell(0, QStringLiteral("工资金额")).toDouble(), 3700.0);
        QCOMPARE(s.cell(0, QStringLiteral("实际收入")).toDouble(), 3665.0);
        QCOMPARE(s.cell(0, QStringLiteral("姓名")), QStringLiteral("李四"));
        QCOMPARE(s.cell(0, QStringLiteral("所属部门")), QStringLiteral("财务部"));
        QCOMPARE(s.cell(0, QStringLiteral("税目名称")), QStringLiteral("工资薪金"));
    }

    void queryWithoutAModeKeepsTheGrid()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        Screen s(QStringLiteral("Form3"));
        // A value alone is not enough: without a mode the button must answer with a notice and
        // leave the grid as it is.
        s.get<QLineEdit>("queryValueEdit")->setText(QStringLiteral("E01"));
        s.click("queryButton");
        QCOMPARE(f.module.toolkit.boxes.size(), 1);
        QCOMPARE(f.module.toolkit.last().kind, Kind::PlainNotice);
        QCOMPARE(f.module.toolkit.last().text, QStringLiteral("请选择查询方式"));
        QCOMPARE(s.grid()->model()->rowCount(), 0);

        // Listing everything neither needs a mode nor sets one, so the next query is refused
        // again, this time with five rows in the grid that must stay.
        s.click("showAllButton");
        s.click("queryButton");
        QCOMPARE(f.module.toolkit.texts(),
                 (QStringList{QStringLiteral("请选择查询方式"), QStringLiteral("请选择查询方式")}));
        QCOMPARE(s.shownRows(), everyJoinedRow);
    }

    void choosingAModeOnlyChangesTheCaption_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::newRow("employee number") << "actionByEmployeeNumber"
                                         << "按员工工号";
        QTest::newRow("name") << "actionByName"
                              << "按员工姓名";
        QTest::newRow("department") << "actionByDepartment"
                                    << "按所属部门";
        QTest::newRow("month") << "actionByMonth"
                               << "换月份查询";
    }
    void choosingAModeOnlyChangesTheCaption()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, item);
        QFETCH(QString, caption);
        Fixture f(engine);
        Screen s(QStringLiteral("Form3"));
        // The grid is filled first so that an unwanted query would show. The value box is empty,
        // and a query by employee number, for instance, would leave no rows.
        s.click("showAllButton");
        s.chooseMode(item.toLatin1().constData());
        QCOMPARE(s.modeButton()->text(), caption);
        QCOMPARE(s.shownRows(), everyJoinedRow);
        QVERIFY(f.module.toolkit.boxes.isEmpty());
    }

    void showAllIgnoresModeAndValue()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        Screen s(QStringLiteral("Form4"));
        // Narrows the grid to one row first, so the full list afterwards can come only from the
        // second button. Mode and value must still stand there, ready for the next query.
        s.query("actionByEmployeeNumber", QStringLiteral("E02"));
        QCOMPARE(s.shownRows(), QStringList{QStringLiteral("2024-01|E02")});
        s.click("showAllButton");
        QCOMPARE(s.shownRows(), everyJoinedRow);
        QCOMPARE(s.modeButton()->text(), QStringLiteral("按员工工号"));
        QCOMPARE(s.get<QLineEdit>("queryValueEdit")->text(), QStringLiteral("E02"));
    }

    // A left click does nothing; a right click opens the modes centred on the pointer.
    void aRightClickOpensTheModeMenu()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        Screen s(QStringLiteral("Form3"));
        auto *menu = s.get<QMenu>("queryModeMenu");
        // In the button's own coordinates; mapped to the screen further down, where the menu's
        // position is compared with it.
        const QPoint pointer = s.modeButton()->rect().center();
        QTest::mouseClick(s.modeButton(), Qt::LeftButton, {}, pointer);
        QVERIFY(!menu->isVisible());
        QCOMPARE(s.modeButton()->text(), QStringLiteral("查询方式"));

        // What the window makes of a right click (QTest hands mouse events
        // straight to the widget, past that step).
        const QPoint global = s.modeButton()->mapToGlobal(pointer);
        // The event carries both positions: the one inside the button and the one on the screen.
        QContextMenuEvent rightClick(QContextMenuEvent::Mouse, pointer, global);
        QApplication::sendEvent(s.modeButton(), &rightClick);
        // Retried while events are processed, so the menu may open a moment after the event was
        // sent.
        QTRY_VERIFY(menu->isVisible());
        // One pixel of slack, since the centre of an even width falls between two pixels.
        QVERIFY(qAbs(menu->geometry().center().x() - global.x()) <= 1);
        QAction *byName = s.get<QAction>("actionByName");
        // The item is clicked where the menu draws it, so the choice takes the user's way and not
        // a direct trigger.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(byName).center());
        QTRY_VERIFY(!menu->isVisible());
        QCOMPARE(s.modeButton()->text(), QStringLiteral("按员工姓名"));
        // Choosing a mode from the menu does not run a query.
        QCOMPARE(s.grid()->model()->rowCount(), 0);
    }

    void printing_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QPageLayout::Orientation>("orientation");
        // Pixels by which each of the first two column edges is dragged, negative for narrower.
        // With 20 the table grows by 40 in total, enough to turn the twelve columns to landscape;
        // with -20 it shrinks by 40, and thirteen fit upright.
        QTest::addColumn<int>("draggedBy");
        // Twelve default-width columns fit the portrait sheet, thirteen do not;
        // the report follows the widths the user dragged the first two columns to.
        QTest::newRow("salary") << "Form3"
                                << "员工工资报表" << QPageLayout::Portrait << 0;
        QTest::newRow("tax") << "Form4"
                             << "员工纳税报表" << QPageLayout::Landscape << 0;
        QTest::newRow("salary, columns widened") << "Form3"
                                                 << "员工工资报表" << QPageLayout::Landscape << 20;
        QTest::newRow("tax, columns narrowed") << "Form4"
                                               << "员工纳税报表" << QPageLayout::Portrait << -20;
    }
    void printing()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, window);
        QFETCH(QString, title);
        QFETCH(QPageLayout::Orientation, orientation);
        QFETCH(int, draggedBy);
        Fixture f(engine);
        Screen s(window);
        // The expected widths are worked out before dragging, from the widths the grid opened
        // with.
        const QList<int> dragged{s.grid()->columnWidth(0) + draggedBy, s.grid()->columnWidth(1) + draggedBy};
        if (draggedBy != 0) {
            dragColumnEdge(s.grid(), 0, draggedBy);
            dragColumnEdge(s.grid(), 1, draggedBy);
        }
        // Has to exist before the print button is clicked: a modal preview keeps the click from
        // returning until its timer, running in the preview's own event loop, notes the preview
        // and closes it.
        PreviewCloser closer;
        s.click("printButton");
        // Before the first query the print button opens no preview.
        QVERIFY(closer.seen.isEmpty());

        // Nobody has this name, so the query succeeds with no rows. That is enough for printing:
        // one page is expected, without any salary row on it.
        s.query("actionByName", QStringLiteral("无此人"));
        QCOMPARE(s.grid()->model()->rowCount(), 0);
        // The query keeps the widths the user set.
        QCOMPARE((QList<int>{s.grid()->columnWidth(0), s.grid()->columnWidth(1)}), dragged);
        s.click("printButton");
        // Exactly one preview, from the second click.
        QCOMPARE(closer.seen.size(), 1);
        QCOMPARE(closer.seen[0].documentName, title);
        QCOMPARE(closer.seen[0].orientation, orientation);
        QCOMPARE(closer.seen[0].pageCount, 1);
        QVERIFY(f.module.toolkit.boxes.isEmpty());
    }

    void aDatabaseErrorLeavesTheGridEmpty()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        Screen s(QStringLiteral("Form3"));
        s.click("showAllButton");
        // Five of the six salary rows; the one for E99 has no employee. The grid is filled so that
        // the failure has something to clear.
        QCOMPARE(s.grid()->model()->rowCount(), 5);
        f.db.exec(QStringLiteral("drop table Ygxjjgb"));
        // The same button that has just worked now fails on the missing table: one error box, and
        // the old rows are gone rather than left standing as if current.
        s.click("showAllButton");
        QCOMPARE(f.module.toolkit.boxes.size(), 1);
        QCOMPARE(f.module.toolkit.last().kind, Kind::ErrorBox);
        QCOMPARE(s.grid()->model()->rowCount(), 0);
    }

    void exitClosesTheWindow()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        Screen s(QStringLiteral("Form4"));
        s.click("exitButton");
        QVERIFY(!s.form->isVisible());
    }

    // The hidden menu entries show their report modally at its own place on
    // the screen, not centred over the main window, a fresh window at every
    // choice: a mode chosen in one is gone in the next.
    void theMenuOpensAFreshModalWindow_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("window");
        QTest::newRow("salary") << "actionSalaryReport"
                                << "Form3";
        QTest::newRow("tax") << "actionTaxReport"
                             << "Form4";
    }
    void theMenuOpensAFreshModalWindow()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, entry);
        QFETCH(QString, window);
        Fixture f(engine);
        LoginKind = QStringLiteral("1");
        MainWindow main(nullptr);
        main.show();
        // Guarded pointers, because the reports are destroyed during the test; these turn null
        // instead of dangling.
        QList<QPointer<PayrollReport>> shown;
        QStringList modes;
        QList<QPoint> places;
        // Plays the user. A modal report keeps trigger() from returning, so the window is operated
        // from a timer that its event loop serves. Declared after the lists it fills by reference,
        // the timer is destroyed before them.
        QTimer user;
        user.setInterval(20);
        QObject::connect(&user, &QTimer::timeout, [&] {
            for (QWidget *top : QApplication::topLevelWidgets()) {
                auto *report = qobject_cast<PayrollReport *>(top);
                // Skips the main window and reports that are hidden, so a report already closed
                // but not yet destroyed is not recorded a second time.
                if (!report || !report->isVisible() || !report->isModal())
                    continue;
                shown.append(report);
                places.append(report->frameGeometry().topLeft());
                auto *mode = control<QToolButton>(*report, QStringLiteral("queryModeButton"));
                // The caption is noted before a mode is chosen. The next line then chooses one, so
                // that a window used twice would give itself away by its caption the second time.
                modes.append(report->objectName() + QLatin1Char(' ') + mode->text());
                control<QAction>(*report, QStringLiteral("actionByName"))->trigger();
                // Closes the report, which lets the blocked trigger() return.
                control<QPushButton>(*report, QStringLiteral("exitButton"))->click();
            }
        });
        user.start();
        // Each call comes back once the timer has closed the report, so the two windows are open
        // one after the other.
        main.entry(entry)->trigger();
        main.entry(entry)->trigger();
        QCOMPARE(shown.size(), 2);
        const QString fresh = window + QStringLiteral(" 查询方式");
        // Both windows must show the caption of a report without a mode, for instance Form3
        // followed by the button's opening text.
        QCOMPARE(modes, (QStringList{fresh, fresh}));
        // Both reports open at the same fixed point, measured at the outer corner of the window
        // frame.
        QCOMPARE(places, (QList<QPoint>{QPoint(219, 176), QPoint(219, 176)}));
        // Deletion may wait for the event loop, so the check is retried until both pointers are
        // null.
        QTRY_VERIFY(std::all_of(shown.cbegin(), shown.cend(), [](const auto &report) { return report.isNull(); }));
    }
};

// Provides main and the application object for the widgets. The moc output is included below
// because the test class is defined in this source file.
QTEST_MAIN(TestPayrollReports)
#include "test_payroll_reports.moc"
