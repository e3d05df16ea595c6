// The employee query window on a real database: the criteria, each an exact
// condition on a bound parameter, and the export and print buttons.

#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "app/main_window.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "employee_screen_support.h"
#include "personnel/employee_query.h"
#include "recording/recording_toolkit.h"
#include "support/screen_driver.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "widgets/db_lookup_combo_box.h"

namespace {

using namespace employee_test;

// The one box expected when a query finds no rows. Tests compare it through describeAll, so an
// added, missing or different box fails them.
const Box noResult = plainNotice(QStringLiteral("没有你所要的员工资料,请确认条件是否正确"));

// Departments, positions and titles in jbcsb (and a salary account that no
// list may show), and six employees; E03 is not valid, " E05" is stored with
// a leading blank, and two names carry quotes and SQL.
struct QueryScreen {
    // Both tables are filled before the window is constructed, so the rows are there whenever the
    // window reads its lists. Every test starts from this same state: seven rows in jbcsb, six in
    // ygzlb, no criterion set and no query run.
    explicit QueryScreen(TestEngine engine) : db(engine), module(db)
    {
        // The number is lx, which separates the lists sharing jbcsb: 2 for departments, 3 for
        // positions, 4 for titles, 1 for the salary account. The opening test expects each pair of
        // names in the order given here.
        const QList<std::pair<QString, int>> lists{{QStringLiteral("销售部"), 2},  {QStringLiteral("财务部"), 2},
                                                   {QStringLiteral("经理"), 3},    {QStringLiteral("职员"), 3},
                                                   {QStringLiteral("工程师"), 4},  {QStringLiteral("会计师"), 4},
                                                   {QStringLiteral("基本工资"), 1}};
        for (const auto &[name, kind] : lists)
            db.exec(QStringLiteral("insert into jbcsb (mc, lx) values (:mc, :lx)"),
                    {{QStringLiteral("mc"), name}, {QStringLiteral("lx"), kind}});
        //            Ygh      Xm                 Xb     Zzmm     Xl      Ssbm      Zw      Zc       yxbz
        addEmployee({"E01", "张三", "男", "党员", "大本", "销售部", "经理", "工程师"}, 1);
        addEmployee({"E02", "李四", "女", "团员", "硕研", "财务部", "职员", "会计师"}, 1);
        // The only row with yxbz 0. It shares department, sex and title with E01, so a query
        // matching both shows whether the check box took effect.
        addEmployee({"E03", "王五", "男", "群众", "大专", "销售部", "职员", "工程师"}, 0);
        // 博士 is deliberately absent from the education box's fixed entries, so this row can be
        // found by education only if typed text is accepted.
        addEmployee({"E04", "O'Brien", "女", "党员", "博士", "财务部", "经理", "会计师"}, 1);
        addEmployee({" E05", "赵六", "男", "群众", "大本", "财务部", "职员", "工程师"}, 1);
        addEmployee({"E06", "x' or 1=1 --", "女", "团员", "大专", "销售部", "职员", "会计师"}, 1);
        form = std::make_unique<EmployeeQueryWindow>();
        form->show();
    }

    // The values must be eight, in the order of the fields list below. The loop runs over the
    // fields, so a shorter list would be read past its end.
    void addEmployee(const QList<const char *> &values, int valid)
    {
        const QStringList fields{QStringLiteral("ygh"),  QStringLiteral("xm"), QStringLiteral("xb"),
                                 QStringLiteral("zzmm"), QStringLiteral("xl"), QStringLiteral("ssbm"),
                                 QStringLiteral("zw"),   QStringLiteral("zc")};
        QVariantMap bindings{{QStringLiteral("yxbz"), valid}};
        // The literals are UTF-8 and need decoding before they are bound, or the Chinese values
        // would not compare equal to what the tests type.
        for (int i = 0; i < fields.size(); ++i)
            bindings.insert(fields[i], QString::fromUtf8(values[i]));
        db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Xb, Zzmm, Xl, Ssbm, Zw, Zc, pswd, yxbz) "
                               "values (:ygh, :xm, :xb, :zzmm, :xl, :ssbm, :zw, :zc, '', :yxbz)"),
                bindings);
    }

    // Both the object name and the widget type must match. Otherwise findChild returns null, and
    // callers such as grid() and click() use the pointer directly.
    template <class Widget> Widget *find(const QString &name) const { return form->findChild<Widget *>(name); }
    DataGrid *grid() const { return find<DataGrid>(QStringLiteral("employeeGrid")); }
    QCheckBox *onlyValid() const { return find<QCheckBox>(QStringLiteral("validOnlyCheck")); }
    // The click signal is delivered before this returns, which is why tests read the grid and the
    // recorded boxes straight afterwards.
    void click(const QString &button) const { find<QPushButton>(button)->click(); }

    /// Sets a criterion as a user would: choosing in a lookup box, typing
    /// into a combo box or an edit box.
    void setCriterion(const QString &control, const QString &value) const
    {
        // The lookup box must be tried first: it is a QComboBox too, so the next branch would also
        // find it and type into it instead of choosing an entry.
        if (auto *lookup = find<DBLookupComboBox>(control)) {
            // A failed check in this helper returns from the helper only. The failure is recorded,
            // but the calling test carries on with its next statement.
            QVERIFY2(choose(lookup, value), qPrintable(value));
        } else if (auto *combo = find<QComboBox>(control)) {
            // Typing as into a focused box, where completion would act.
            form->activateWindow();
            // A widget gets keyboard focus only in an active window, so the activation has to be
            // complete before setFocus.
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
            combo->setFocus();
            // Only an editable combo box has a line edit; for any other, lineEdit() is null.
            retype(combo->lineEdit(), value);
        } else {
            retype(find<QLineEdit>(control), value);
        }
    }

    /// 查询, then the employee numbers the grid shows, sorted.
    QStringList query() const
    {
        // Runs with whatever criteria and check box state are current. Nothing is reset, so
        // successive calls in one test build on each other.
        click(QStringLiteral("queryButton"));
        QStringList numbers;
        for (int row = 0; row < grid()->model()->rowCount(); ++row)
            numbers.append(grid()->model()->index(row, 0).data().toString());
        // Sorting makes the comparison independent of the order the database returns. A blank
        // sorts before a letter, so \" E05\" comes first and expected lists must be written that
        // way.
        numbers.sort();
        return numbers;
    }

    // The order matters: module is built from db, and destruction runs in reverse, so the window
    // goes first and the database last.
    TestDatabase db;
    TestDataModule module;
    // Held by pointer so that it can be created after the rows are inserted, and dropped early by
    // the menu test.
    std::unique_ptr<EmployeeQueryWindow> form;
};

// Keeps empty items and box order, so a test can check where the empty entry stands as well as the
// names.
QStringList entries(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

// Does not sort, unlike query(); the caller lists the numbers in sorted order.
QStringList numbers(std::initializer_list<const char *> list)
{
    QStringList result;
    for (const char *number : list)
        result.append(QString::fromUtf8(number));
    return result;
}

} // namespace

class TestEmployeeQuery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Supplies the global data behind QFETCH_GLOBAL, so each test function runs once per engine
    // row, and once per combination when it has data rows of its own.
    void initTestCase_data() { addEngineRows(); }

    void opensAtTheTopLeftWithEmptyCriteriaAndTheListsFromJbcsb()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QueryScreen s(engine);
        QCOMPARE(s.form->windowTitle(), QStringLiteral("员工资料查询"));
        QCOMPARE(s.form->size(), QSize(769, 459));
        // pos() includes the window frame, so it is the frame's corner that must meet the usable
        // area of the screen, clear of any task bar.
        QCOMPARE(s.form->pos(), s.form->screen()->availableGeometry().topLeft());
        QVERIFY(s.onlyValid()->isChecked());
        QCOMPARE(s.onlyValid()->text(), QStringLiteral("不包括无效员工"));

        // Each lookup box: an empty first entry to drop the criterion, then its list.
        const QList<std::pair<QString, QStringList>> lookups{
            {QStringLiteral("departmentBox"), {QString(), QStringLiteral("销售部"), QStringLiteral("财务部")}},
            {QStringLiteral("positionBox"), {QString(), QStringLiteral("经理"), QStringLiteral("职员")}},
            {QStringLiteral("professionalTitleBox"),
             {QString(), QStringLiteral("工程师"), QStringLiteral("会计师")}}};
        // An exact comparison also proves that the kinds do not mix: 基本工资 would show up here as an
        // extra item.
        for (const auto &[name, items] : lookups) {
            auto *box = s.find<DBLookupComboBox>(name);
            QCOMPARE(entries(box), items);
            QCOMPARE(box->shownText(), QString());
        }
        const QList<std::pair<QString, QStringList>> combos{
            {QStringLiteral("educationBox"),
             {QStringLiteral("博研"), QStringLiteral("硕研"), QStringLiteral("大本"), QStringLiteral("大专"),
              QStringLiteral("高中"), QStringLiteral("初中"), QStringLiteral("小学"), QString()}},
            {QStringLiteral("politicalStatusBox"),
             {QStringLiteral("党员"), QStringLiteral("团员"), QStringLiteral("群众"), QString()}},
            {QStringLiteral("sexBox"), {QStringLiteral("男"), QStringLiteral("女"), QString()}}};
        // In these boxes the empty item comes last, not first. The current text must still be
        // empty, so a box that simply opened on its first item, such as 博研, would fail.
        for (const auto &[name, items] : combos) {
            auto *box = s.find<QComboBox>(name);
            QCOMPARE(entries(box), items);
            QCOMPARE(box->currentText(), QString());
        }
        for (const QString &edit : {QStringLiteral("employeeNumberEdit"), QStringLiteral("nameEdit")})
            QCOMPARE(s.find<QLineEdit>(edit)->text(), QString());

        // Before the first query the grid has no rows, yet its column headings are already in
        // place.
        QCOMPARE(s.grid()->model()->rowCount(), 0);
        QStringList titles;
        for (int column = 0; column < s.grid()->model()->columnCount(); ++column)
            titles.append(s.grid()->model()->headerData(column, Qt::Horizontal).toString());
        QCOMPARE(titles, (QStringList{
                             QStringLiteral("员工号"), QStringLiteral("姓名"), QStringLiteral("性别"),
                             QStringLiteral("政治面貌"), QStringLiteral("学历"), QStringLiteral("出生日期"),
                             QStringLiteral("所属部门"), QStringLiteral("身份证号"), QStringLiteral("入职时间"),
                             QStringLiteral("职务"), QStringLiteral("职称"), QStringLiteral("Email"),
                             QStringLiteral("手机"), QStringLiteral("固定联系电话"), QStringLiteral("家庭住址")}));
        // Narrower than on the browse screen's table page.
        QList<int> widths;
        // Fifteen widths, in the same order as the fifteen titles above; adding or moving a column
        // means changing both lists.
        for (const GridColumn &column : s.grid()->columns())
            widths.append(column.width);
        QCOMPARE(widths, (QList<int>{56, 56, 36, 60, 40, 72, 72, 132, 72, 60, 60, 120, 90, 90, 160}));
        // The empty grid on opening is not reported as an empty result.
        QCOMPARE(s.module.toolkit.boxes.size(), 0);
    }

    void withoutCriteriaTheCheckBoxDecidesAboutInvalidEmployees()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QueryScreen s(engine);
        // Five of the six: E03 is left out while the box is checked, and appears in the second
        // query once it is cleared.
        QCOMPARE(s.query(), numbers({" E05", "E01", "E02", "E04", "E06"}));
        s.onlyValid()->setChecked(false);
        QCOMPARE(s.query(), numbers({" E05", "E01", "E02", "E03", "E04", "E06"}));
        QCOMPARE(s.module.toolkit.boxes.size(), 0);
    }

    // The expected numbers count invalid employees, because the test clears the check box first;
    // that is why E03 appears under 销售部.
    void eachCriterionAloneIsAnExactCondition_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("department") << QStringLiteral("departmentBox") << QStringLiteral("销售部")
                                    << numbers({"E01", "E03", "E06"});
        QTest::newRow("position") << QStringLiteral("positionBox") << QStringLiteral("经理")
                                  << numbers({"E01", "E04"});
        QTest::newRow("title") << QStringLiteral("professionalTitleBox") << QStringLiteral("会计师")
                               << numbers({"E02", "E04", "E06"});
        QTest::newRow("education") << QStringLiteral("educationBox") << QStringLiteral("大本")
                                   << numbers({" E05", "E01"});
        // Typed text counts as a criterion even when no entry matches it.
        QTest::newRow("education not in the list")
            << QStringLiteral("educationBox") << QStringLiteral("博士") << numbers({"E04"});
        // 大 begins both 大本 and 大专. If the box completed it while typing, the query would find
        // employees; an empty result shows that the text was used as typed.
        QTest::newRow("education, a prefix of an entry")
            << QStringLiteral("educationBox") << QStringLiteral("大") << QStringList();
        QTest::newRow("political status")
            << QStringLiteral("politicalStatusBox") << QStringLiteral("团员") << numbers({"E02", "E06"});
        QTest::newRow("sex") << QStringLiteral("sexBox") << QStringLiteral("女") << numbers({"E02", "E04", "E06"});
        // Some databases ignore trailing blanks when comparing strings, which would make this
        // equal to 女 and find three employees. The criterion has to be stricter than that.
        QTest::newRow("sex with a blank") << QStringLiteral("sexBox") << QStringLiteral("女 ") << QStringList();
        QTest::newRow("number") << QStringLiteral("employeeNumberEdit") << QStringLiteral("E01")
                                << numbers({"E01"});
        QTest::newRow("number with a trailing blank")
            << QStringLiteral("employeeNumberEdit") << QStringLiteral("E01 ") << QStringList();
        // Together with the next row this shows that blanks are trimmed neither from the typed
        // number nor from the stored one: \" E05\" finds the employee, \"E05\" finds nobody.
        QTest::newRow("number stored with a leading blank")
            << QStringLiteral("employeeNumberEdit") << QStringLiteral(" E05") << numbers({" E05"});
        QTest::newRow("that number typed without it")
            << QStringLiteral("employeeNumberEdit") << QStringLiteral("E05") << QStringList();
        QTest::newRow("name") << QStringLiteral("nameEdit") << QStringLiteral("李四") << numbers({"E02"});
        QTest::newRow("name with a quote")
            << QStringLiteral("nameEdit") << QStringLiteral("O'Brien") << numbers({"E04"});
        // Pasted into the statement text, this would end the string early and make the condition
        // true for everyone. As a bound value it finds just the employee who has that name.
        QTest::newRow("name that reads as SQL, matched literally")
            << QStringLiteral("nameEdit") << QStringLiteral("x' or 1=1 --") << numbers({"E06"});
        // Between quotes in the statement text this would read as '' or '1'='1', true for every
        // row, so an empty result is the proof that it was compared as a name.
        QTest::newRow("SQL that would match everyone")
            << QStringLiteral("nameEdit") << QStringLiteral("' or '1'='1") << QStringList();
        // The empty result alone would not reveal a deletion; the row counts at the end of the
        // test do.
        QTest::newRow("SQL that would delete") << QStringLiteral("employeeNumberEdit")
                                               << QStringLiteral("E01'; delete from ygzlb; --") << QStringList();
    }

    void eachCriterionAloneIsAnExactCondition()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QStringList, found);
        QueryScreen s(engine);
        s.onlyValid()->setChecked(false);
        s.setCriterion(control, value);
        QCOMPARE(s.query(), found);
        // Ties the notice to the result: exactly one box when nothing is found, none when
        // something is.
        QCOMPARE(describeAll(s.module.toolkit.boxes), found.isEmpty() ? describeAll({noResult}) : QStringList());
        // Nothing typed reaches the database as anything but a value.
        QCOMPARE(s.db.scalar(QStringLiteral("select count(*) from ygzlb")).toInt(), 6);
        QCOMPARE(s.db.scalar(QStringLiteral("select count(*) from jbcsb")).toInt(), 7);
    }

    // Narrows one result step by step in the same window, so each query also depends on the
    // criteria set before it.
    void criteriaCombineAndKeepTheirValuesBetweenQueries()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QueryScreen s(engine);
        s.setCriterion(QStringLiteral("departmentBox"), QStringLiteral("销售部"));
        s.setCriterion(QStringLiteral("sexBox"), QStringLiteral("男"));
        QCOMPARE(s.query(), numbers({"E01"})); // E03 is not valid
        // A column the user widened keeps its width through the next queries.
        const int widened = s.grid()->columnWidth(1) + 30;
        // Done between queries, so the width has to survive three more of them, the last one with
        // an empty result.
        dragColumnEdge(s.grid(), 1, 30);
        s.onlyValid()->setChecked(false);
        QCOMPARE(s.query(), numbers({"E01", "E03"}));
        // Of E01 and E03 only E03 is 职员. It is also 群众, so adding 党员 next leaves nobody.
        s.setCriterion(QStringLiteral("positionBox"), QStringLiteral("职员"));
        QCOMPARE(s.query(), numbers({"E03"}));
        s.setCriterion(QStringLiteral("politicalStatusBox"), QStringLiteral("党员"));
        QCOMPARE(s.query(), QStringList());
        // The row of the previous result, E03, must be gone rather than left standing behind the
        // notice.
        QCOMPARE(s.grid()->model()->rowCount(), 0);
        // One box after four queries: only the last one, which found nothing, gave a notice.
        QCOMPARE(describeAll(s.module.toolkit.boxes), describeAll({noResult}));
        QCOMPARE(s.grid()->columnWidth(1), widened);
    }

    void emptyingACriterionDropsIt()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QueryScreen s(engine);
        s.onlyValid()->setChecked(false);
        s.setCriterion(QStringLiteral("positionBox"), QStringLiteral("经理"));
        s.setCriterion(QStringLiteral("educationBox"), QStringLiteral("博士"));
        s.setCriterion(QStringLiteral("nameEdit"), QStringLiteral("O'Brien"));
        // E04 is the only employee who meets all three. Each criterion must then be dropped for
        // all six to return, since any one left behind would still exclude someone.
        QCOMPARE(s.query(), numbers({"E04"}));
        // The lookup's empty entry, the combo box's empty item, a cleared edit box.
        s.setCriterion(QStringLiteral("positionBox"), QString());
        auto *education = s.find<QComboBox>(QStringLiteral("educationBox"));
        // Picks the empty item from the list, the way a user drops the criterion without deleting
        // text.
        education->setCurrentIndex(education->findText(QString()));
        s.find<QLineEdit>(QStringLiteral("nameEdit"))->clear();
        QCOMPARE(s.query(), numbers({" E05", "E01", "E02", "E03", "E04", "E06"}));
    }

    void excelBeforeAnyQueryIsAnErrorAndOpensNoSheet()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QueryScreen s(engine);
        s.click(QStringLiteral("excelButton"));
        // The expected text is taken from the error class itself, so the test follows a change of
        // its wording.
        QCOMPARE(describeAll(s.module.toolkit.boxes),
                 describeAll({{Kind::ErrorBox, DataSetClosed().message(), applicationTitle(), BoxIcon::Error}}));
        QVERIFY(s.module.toolkit.openedFiles.isEmpty());
    }

    // Three valid employees match 女: E02, E04 and E06.
    void excelHandsTheResultToTheSpreadsheet()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QueryScreen s(engine);
        s.setCriterion(QStringLiteral("sexBox"), QStringLiteral("女"));
        s.query();
        s.click(QStringLiteral("excelButton"));
        QCOMPARE(s.module.toolkit.boxes.size(), 0);
        QCOMPARE(s.module.toolkit.openedFiles.size(), 1);
        const QString sheet = s.module.toolkit.openedFiles.first();
        // The export writes a real file, which is checked for content before it is removed; the
        // order of these two lines cannot be swapped.
        QVERIFY(QFileInfo(sheet).size() > 0);
        QFile::remove(sheet);
        // The result is left on its last row.
        QCOMPARE(s.grid()->currentIndex().row(), 2);
    }

    void printingAnEmptyOrMissingResultDoesNothing()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QueryScreen s(engine);
        s.click(QStringLiteral("printButton"));
        // Unlike the Excel button, printing before any query is silent and not an error.
        QCOMPARE(s.module.toolkit.boxes.size(), 0);
        s.setCriterion(QStringLiteral("employeeNumberEdit"), QStringLiteral("无此人"));
        s.query();
        s.click(QStringLiteral("printButton"));
        // The single notice comes from the query; the print click after it adds no second box.
        QCOMPARE(describeAll(s.module.toolkit.boxes), describeAll({noResult}));
    }

    void aDatabaseErrorWhileQueryingShowsTheErrorBox()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QueryScreen s(engine);
        // Dropped after the window has opened, so the failure arises in the query and not while
        // the lists are loaded.
        s.db.exec(QStringLiteral("drop table ygzlb"));
        s.click(QStringLiteral("queryButton"));
        QCOMPARE(s.module.toolkit.boxes.size(), 1);
        // Only the kind is checked, because the message of a database error depends on the engine.
        QCOMPARE(s.module.toolkit.last().kind, Kind::ErrorBox);
        QCOMPARE(s.grid()->model()->rowCount(), 0);
    }

    void menuEntriesOpenANewWindowEachTime_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("条件查询 under 人员管理") << QStringLiteral("actionEmployeeQuery");
        QTest::newRow("its twin under 人事管理") << QStringLiteral("actionRecordsEmployeeQuery");
    }

    void menuEntriesOpenANewWindowEachTime()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, entry);
        QueryScreen s(engine);
        // The fixture's own window has to go first, or it could be counted among those opened from
        // the menu.
        s.form.reset();
        LoginKind = QStringLiteral("1");
        MainWindow main(nullptr);
        main.entry(entry)->trigger();
        main.entry(entry)->trigger();

        const QList<EmployeeQueryWindow *> windows = openWindows<EmployeeQueryWindow>();
        QCOMPARE(windows.size(), 2);
        for (EmployeeQueryWindow *window : windows) {
            // Without a parent the window is not owned by the main window, so its closing and
            // deletion are its own affair, as checked below.
            QCOMPARE(window->parentWidget(), nullptr);
            // The empty entry and two departments: a window opened from the menu loads its lists
            // as well.
            QCOMPARE(window->findChild<DBLookupComboBox *>("departmentBox")->count(), 3);
            window->findChild<QPushButton *>("exitButton")->click();
        }
        // A deferred deletion normally waits for the event loop, which is not running here, so it
        // is carried out by hand. The pointers in windows must not be used after this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(openWindows<EmployeeQueryWindow>().isEmpty());
        QVERIFY(s.module.toolkit.boxes.isEmpty());
    }

    void exitClosesTheWindow()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QueryScreen s(engine);
        s.click(QStringLiteral("exitButton"));
        // The form can still be asked here: the click returns before any deferred deletion could
        // run, and the fixture holds the window until the test ends.
        QVERIFY(!s.form->isVisible());
    }
};

// Creates the QApplication that the widgets need. The moc include after it is required because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestEmployeeQuery)
#include "test_employee_query.moc"
