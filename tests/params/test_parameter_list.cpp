// The four parameter list windows driven like a user, on both engines; the
// positions' changes in the settings trail.

#include <atomic>
#include <memory>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include "access/settings_changes.h"
#include "app/main_window.h"
#include "core/data_module.h"
#include "core/dataset.h"
#include "core/login_context.h"
#include "params/parameter_list.h"
#include "recording/recording_toolkit.h"
#include "support/screen_driver.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"

using Kind = RecordingToolkit::Kind;

// Lets QTest::addColumn and QFETCH carry a ParameterListType inside a QVariant. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace below.
Q_DECLARE_METATYPE(ParameterListType)

namespace {

// The tests compare these word for word with the texts the recording toolkit collected, so a
// changed character in a window's question fails them. The order in which two of them appear in an
// expected list is the order in which the boxes came up.
const QString submitQuestion = QStringLiteral("您确认要提交吗？");
const QString emptyRecordNotice = QStringLiteral("您不能插入一条空的记录");
const QString continueQuestion = QStringLiteral("您继续要新增吗？");
const QString deleteQuestion = QStringLiteral("删除参数将导致数据的不一致，确认要删除吗？");

// One test's world: a database on the chosen engine, and the data module through which the windows
// reach it. Each test declares its Fixture before its windows, so the windows are destroyed first,
// while database and module still exist.
struct Fixture {
    explicit Fixture(TestEngine engine) : db(engine), module(db) {}

    // Writes straight to the table, past any window, so a seeded entry leaves no row in 设置记录; the
    // trail tests count on that. The id is left to the database, and the operator and time columns
    // are not filled.
    void addEntry(const QString &name, ParameterListType type)
    {
        db.exec(QStringLiteral("insert into jbcsb (mc, lx) values (:mc, :lx)"),
                {{QStringLiteral("mc"), name}, {QStringLiteral("lx"), int(type)}});
    }
    // For tests about numbering, where the id has to be known beforehand instead of being drawn by
    // the database.
    void addEntryWithId(int id, const QString &name, ParameterListType type)
    {
        db.exec(QStringLiteral("insert into jbcsb (id, mc, lx) values (:id, :mc, :lx)"),
                {{QStringLiteral("id"), id}, {QStringLiteral("mc"), name}, {QStringLiteral("lx"), int(type)}});
    }
    // What the table holds, as opposed to gridTexts, which tells what a window shows. Sorting by
    // id gives a fixed order that can be compared with the grid row by row.
    QStringList names(ParameterListType type)
    {
        return db.rows(QStringLiteral("select mc from jbcsb where lx = :lx order by id"),
                       {{QStringLiteral("lx"), int(type)}});
    }

    // Must stay above module: members are built in the order of declaration and the module is
    // built from db. On destruction the module goes first, while its database is still there.
    TestDatabase db;
    TestDataModule module;
};

// The window class the menu opens for each list.
std::unique_ptr<ParameterList> makeWindow(ParameterListType type)
{
    // There is no default case, so a compiler that checks switches over enums can point out a list
    // type added later. SalaryAccounts leaves the switch and is served by the final return, which
    // also gives the function a result on each path.
    switch (type) {
    case ParameterListType::Positions: return std::make_unique<PositionListWindow>();
    case ParameterListType::Departments: return std::make_unique<DepartmentListWindow>();
    case ParameterListType::Titles: return std::make_unique<TitleListWindow>();
    case ParameterListType::SalaryAccounts: break;
    }
    return std::make_unique<SalaryAccountListWindow>();
}

// Shown and its list run, as the menu does it.
std::unique_ptr<ParameterList> openWindow(ParameterListType type)
{
    // The caller owns the window, and its destruction at the end of the test takes the place of
    // closing it.
    auto window = makeWindow(type);
    window->show();
    window->activateWindow();
    // Focus and key events need an active window, which the window system grants with a delay.
    // Only a warning is given here, because QVERIFY and QFAIL return without a value and cannot be
    // used in a function that returns a window.
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the list window did not become active");
    // Entries seeded after this point are not in the grid until the window runs its list again.
    // Tests that change the table behind the window's back rely on it.
    window->reopenList();
    return window;
}

// These helpers find controls by object name, so the names set in the windows are part of what the
// tests fix: renaming a control there means renaming it here.
QLineEdit *entryBox(QWidget &window) { return control<QLineEdit>(window, QStringLiteral("entryNameEdit")); }
QPushButton *button(QWidget &window, const QString &name) { return control<QPushButton>(window, name); }
DataGrid *grid(QWidget &window) { return control<DataGrid>(window, QStringLiteral("listGrid")); }

// Typed at the cursor; QTest sends key events for ASCII text only.
void typeInto(QLineEdit *edit, const QString &text) { edit->insert(text); }

// A real mouse click, not QPushButton::click(), so the focus moves to the button as it does for a
// user. The entry box reacts to losing the focus, and the cases with blanks in emptyNameIsRefused
// would end differently without it.
void press(QWidget &window, const QString &name) { QTest::mouseClick(button(window, name), Qt::LeftButton); }

// Reads the view's model, so it tells what the window has loaded, which may differ from the table.
// Column 0 holds the entry's name in all four lists.
QStringList gridTexts(QWidget &window, int column = 0)
{
    const QAbstractItemModel *model = grid(window)->model();
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->index(row, column).data().toString());
    return texts;
}

QStringList headerTitles(QWidget &window)
{
    const QAbstractItemModel *model = grid(window)->model();
    QStringList titles;
    for (int column = 0; column < model->columnCount(); ++column)
        titles.append(model->headerData(column, Qt::Horizontal).toString());
    return titles;
}

// Whether each column title is centred, as the header draws it.
QList<bool> centredTitles(QWidget &window)
{
    const DataGrid *view = grid(window);
    QList<bool> centred;
    for (int column = 0; column < view->model()->columnCount(); ++column) {
        // A model may leave the alignment role unset and return an invalid QVariant. The header
        // then draws with its own default alignment, so that is the value to judge. For the salary
        // accounts the expected result is true for the name and false for 费用关系.
        const QVariant set = view->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
        const Qt::Alignment alignment =
            set.isValid() ? Qt::Alignment(set.toInt()) : view->horizontalHeader()->defaultAlignment();
        centred.append(alignment.testFlag(Qt::AlignHCenter));
    }
    return centred;
}

void clickRow(QWidget &window, int row)
{
    DataGrid *view = grid(window);
    // An item view takes its mouse events through the viewport, and visualRect is given in
    // viewport coordinates, so the click must go there and not to the grid itself. The row has to
    // be scrolled into view, else its rectangle lies outside the viewport.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 0)).center());
}

// Types a new name over the grid's row, as a user does it, and moves on to
// the row `next`, which posts the edit.
void renameInGrid(QWidget &window, int row, const QString &name, int next)
{
    DataGrid *view = grid(window);
    // Makes the row current, as F2 opens the editor on the current cell, here the one in column 0.
    clickRow(window, row);
    QTest::keyClick(view, Qt::Key_F2);
    // The open editor holds the keyboard focus, which is how it is found. With the window inactive
    // there is no focus widget, and the check below fails. That check leaves only this helper: the
    // calling test goes on and fails at its own comparisons.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    // QLineEdit::insert replaces the selection, so the new name takes the place of the old one
    // instead of being added to it: 经理 becomes 总经理, not a mix of both.
    editor->selectAll();
    typeInto(editor, name);
    // Return closes the editor and hands the text to the model. The row is not yet posted then;
    // the click on another row does that, so `next` must differ from `row` and the grid needs at
    // least two rows.
    QTest::keyClick(editor, Qt::Key_Return);
    clickRow(window, next);
}

// The rows of a grid, their cells from `firstColumn` on joined by "|".
QStringList gridRows(DataGrid &view, int firstColumn)
{
    // With firstColumn 1 the row of a trail comes out without its first cell, as in 职务|经理|修改 and
    // so on. The caller checks the cell left out separately, only for not being empty.
    const QAbstractItemModel *model = view.model();
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = firstColumn; column < model->columnCount(); ++column)
            cells.append(model->index(row, column).data().toString());
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

// What a database refuses to store as a position's name: a check on SQLite
// by a trigger, as its tables take no constraint added later.
void refuseName(TestDatabase &db, TestEngine engine, const QString &name)
{
    // Call this after the seeding: PostgreSQL checks the rows already there when the constraint is
    // added, and from then on inserts too, while the SQLite trigger looks at updates alone. The
    // name goes into the statement as text, since such statements take no bound values, so it must
    // hold no single quote.
    if (engine == TestEngine::Sqlite)
        db.exec(QStringLiteral("create trigger refuse_name before update on jbcsb when new.mc = '%1' "
                               "begin select raise(abort, 'name refused'); end")
                    .arg(name));
    else
        db.exec(QStringLiteral("alter table jbcsb add constraint refuse_name check (mc <> '%1')").arg(name));
}

} // namespace

// Each slot is one test, and a slot of the same name ending in _data supplies its rows. Most tests
// take the same path: seed the table through a Fixture, open a window, queue answers for the boxes
// to come, click and type, then compare three things: the boxes recorded, the grid and the table.
// Checking grid and table apart shows both that a change was stored and that the window ran its
// list again.
class TestParameterList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows added here are global: QTest runs each test once for each engine, and within that once
    // for each row of its own. A test reads the engine with QFETCH_GLOBAL and builds its Fixture
    // on it.
    void initTestCase_data() { addEngineRows(); }

    void menuEntryOpensAFreshWindowWithItsList_data()
    {
        // The entry is the object name of the menu action. The child window flag is true for the
        // salary accounts, whose list opens inside the main window's MDI area; the other three
        // open as top-level windows.
        QTest::addColumn<QString>("entry");
        QTest::addColumn<ParameterListType>("type");
        QTest::addColumn<bool>("childWindow");
        QTest::newRow("职务维护") << QStringLiteral("actionPositions") << ParameterListType::Positions << false;
        QTest::newRow("部门参数维护") << QStringLiteral("actionDepartments") << ParameterListType::Departments
                                      << false;
        QTest::newRow("职称维护") << QStringLiteral("actionTitles") << ParameterListType::Titles << false;
        QTest::newRow("工资账目维护") << QStringLiteral("actionSalaryAccounts")
                                      << ParameterListType::SalaryAccounts << true;
    }

    void menuEntryOpensAFreshWindowWithItsList()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, entry);
        QFETCH(ParameterListType, type);
        QFETCH(bool, childWindow);
        Fixture f(engine);
        f.addEntry(QStringLiteral("已有"), type);
        LoginKind = QStringLiteral("1");
        MainWindow main(nullptr);
        main.show();
        const QString windowName = parameterListKind(type).windowName;

        // Triggered twice on purpose: the second trigger must open another window, not bring the
        // first one forward, so two different windows are expected below.
        main.entry(entry)->trigger();
        main.entry(entry)->trigger();

        QList<ParameterList *> opened;
        if (childWindow) {
            for (QMdiSubWindow *child : main.mdiArea()->subWindowList()) {
                // The size belongs to the MDI frame, title bar and borders included, not to the
                // list window inside it.
                QCOMPARE(child->size(), QSize(361, 420));
                opened.append(qobject_cast<ParameterList *>(child->widget()));
            }
        } else {
            // The main window and any helper widgets of Qt are top-level too, so the list windows
            // are picked out by object name. A failed cast appends a null pointer, which the check
            // after the count catches.
            for (QWidget *window : QApplication::topLevelWidgets()) {
                if (window->objectName() == windowName)
                    opened.append(qobject_cast<ParameterList *>(window));
            }
        }
        QCOMPARE(opened.size(), 2);
        QVERIFY(opened[0] && opened[1] && opened[0] != opened[1]);
        for (ParameterList *window : opened) {
            QCOMPARE(window->objectName(), windowName);
            QVERIFY(window->isVisible());
            QCOMPARE(gridTexts(*window), QStringList{QStringLiteral("已有")});
            // The position of a window counts its frame, while rect() covers the inside alone, and
            // the placing is checked with just this sum. A main window frame of 800 x 600 at (0,
            // 0) has its centre at (399, 299); the inside of a 353 x 344 list has it at (176,
            // 171), so the list belongs at (223, 128).
            if (!childWindow)
                QCOMPARE(window->pos() + window->rect().center(), main.frameGeometry().center());
        }
        QVERIFY(f.module.toolkit.boxes.isEmpty());
        if (!childWindow) {
            // Placed at the first showing only: a window the user moved stays
            // where it is when shown again.
            const QPoint moved = opened[0]->pos() + QPoint(40, 30);
            opened[0]->move(moved);
            opened[0]->hide();
            opened[0]->show();
            QCOMPARE(opened[0]->pos(), moved);
        }

        // 退出 closes the whole window: a child window leaves no empty frame.
        QList<QPointer<QWidget>> frames;
        // The frames have to be noted before the buttons are pressed, as the windows cannot be
        // asked for their parent once they are gone. For a child window the parent is the MDI
        // frame. A QPointer turns null when its widget is destroyed, which makes the deletion
        // visible.
        for (ParameterList *window : opened)
            frames.append(childWindow ? window->parentWidget() : window);
        for (ParameterList *window : opened)
            press(*window, QStringLiteral("exitButton"));
        // Deferred deletions wait for the event loop, which does not run between these lines.
        // Sending the events by hand carries them out now; without it the frames would still exist
        // at the check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<QWidget> &frame : frames)
            QVERIFY(frame.isNull());
        QVERIFY(main.mdiArea()->subWindowList().isEmpty());
    }

    void eachWindowShowsItsOwnList_data()
    {
        // The expected texts are written out instead of taken from parameterListKind, so a wrong
        // entry there cannot confirm itself.
        QTest::addColumn<ParameterListType>("type");
        QTest::addColumn<QString>("windowName");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<bool>>("centred");

        QTest::newRow("positions") << ParameterListType::Positions << QStringLiteral("Frm_zwxg")
                                   << QStringLiteral("职务维护") << QStringLiteral("已设置的职务")
                                   << QStringLiteral("请输入新职务") << QStringList{QStringLiteral("职务名称")}
                                   << QList<bool>{true};
        QTest::newRow("departments") << ParameterListType::Departments << QStringLiteral("Frm_bmxg")
                                     << QStringLiteral("部门维护") << QStringLiteral("已设置的部门")
                                     << QStringLiteral("请输入新部门") << QStringList{QStringLiteral("部门名称")}
                                     << QList<bool>{true};
        QTest::newRow("titles") << ParameterListType::Titles << QStringLiteral("Frm_zcxg")
                                << QStringLiteral("职称维护") << QStringLiteral("已设置的职称")
                                << QStringLiteral("请输入新职称") << QStringList{QStringLiteral("职称名称")}
                                << QList<bool>{true};
        QTest::newRow("salary accounts")
            << ParameterListType::SalaryAccounts << QStringLiteral("Frm_gzzmwh") << QStringLiteral("工资账目维护")
            << QStringLiteral("已设置的工资账目") << QStringLiteral("请输入新账目")
            << QStringList{QStringLiteral("账目名称"), QStringLiteral("费用关系")} << QList<bool>{true, false};
    }

    void eachWindowShowsItsOwnList()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(ParameterListType, type);
        QFETCH(QString, windowName);
        QFETCH(QString, caption);
        QFETCH(QString, heading);
        QFETCH(QString, prompt);
        QFETCH(QStringList, titles);
        QFETCH(QList<bool>, centred);
        Fixture f(engine);
        // All four lists share one table and differ in lx, so each gets two entries, and the
        // window under test must show its own two and none of the other six. The number in the
        // name is the list's lx: the salary accounts, with lx 1, get 条目1甲 and 条目1乙.
        for (ParameterListType each : {ParameterListType::SalaryAccounts, ParameterListType::Departments,
                                       ParameterListType::Positions, ParameterListType::Titles}) {
            f.addEntry(QStringLiteral("条目%1甲").arg(int(each)), each);
            f.addEntry(QStringLiteral("条目%1乙").arg(int(each)), each);
        }

        auto window = openWindow(type);
        QCOMPARE(window->objectName(), windowName);
        QCOMPARE(window->windowTitle(), caption);
        QCOMPARE(control<QLabel>(*window, QStringLiteral("listHeadingLabel"))->text(), heading);
        QCOMPARE(control<QLabel>(*window, QStringLiteral("entryNameLabel"))->text(), prompt);
        QCOMPARE(headerTitles(*window), titles);
        QCOMPARE(centredTitles(*window), centred);
        QCOMPARE(gridTexts(*window), f.names(type));

        // On opening, the entry box is locked but all four buttons are live, 提交 included.
        // Submitting before 新增 is therefore possible, and emptyNameIsRefused covers what happens
        // then.
        QVERIFY(!entryBox(*window)->isEnabled());
        QVERIFY(entryBox(*window)->text().isEmpty());
        for (const QString &name : {QStringLiteral("addButton"), QStringLiteral("deleteButton"),
                                    QStringLiteral("submitButton"), QStringLiteral("exitButton")})
            QVERIFY2(button(*window, name)->isEnabled(), qPrintable(name));

        // The cost relation exists for the salary accounts alone. The other windows must not have
        // the box at all, and their equal minimum and maximum size means that the user cannot
        // resize them.
        if (type != ParameterListType::SalaryAccounts) {
            QVERIFY(!window->findChild<QComboBox *>(QStringLiteral("costRelationBox")));
            QCOMPARE(window->minimumSize(), QSize(353, 344));
            QCOMPARE(window->maximumSize(), QSize(353, 344));
            return;
        }
        auto *costRelation = control<QComboBox>(*window, QStringLiteral("costRelationBox"));
        QCOMPARE(control<QLabel>(*window, QStringLiteral("costRelationLabel"))->text(),
                 QStringLiteral("费用关系"));
        QStringList items;
        for (int i = 0; i < costRelation->count(); ++i)
            items.append(costRelation->itemText(i));
        // The order matters as well as the values, since the first item is the one preset on
        // opening. The box takes typed text too, but stays locked until an entry is being added.
        QCOMPARE(items, (QStringList{QStringLiteral("1"), QStringLiteral("-1"), QStringLiteral("0")}));
        QCOMPARE(costRelation->currentText(), QStringLiteral("1"));
        QVERIFY(costRelation->isEditable());
        QVERIFY(!costRelation->isEnabled());
    }

    void submitStoresTheTrimmedEntry_data()
    {
        QTest::addColumn<ParameterListType>("type");
        QTest::newRow("positions") << ParameterListType::Positions;
        QTest::newRow("departments") << ParameterListType::Departments;
        QTest::newRow("titles") << ParameterListType::Titles;
        QTest::newRow("salary accounts") << ParameterListType::SalaryAccounts;
    }

    void submitStoresTheTrimmedEntry()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(ParameterListType, type);
        Fixture f(engine);
        f.addEntry(QStringLiteral("已有"), type);
        // The blanks around the login name are deliberate: the entry's name is trimmed when
        // stored, the operator is not, and the row expected below shows both.
        LoginName = QStringLiteral(" 管理员 ");
        auto window = openWindow(type);

        press(*window, QStringLiteral("addButton"));
        typeInto(entryBox(*window), QStringLiteral("  新条目  "));
        if (type == ParameterListType::SalaryAccounts) {
            auto *costRelation = control<QComboBox>(*window, QStringLiteral("costRelationBox"));
            QVERIFY(costRelation->isEnabled());
            // The leading blank makes this a text that is not among the items, and it must reach
            // the column rela unchanged. Only the name is trimmed.
            costRelation->setCurrentText(QStringLiteral(" -1"));
        }
        // The time is stored in whole seconds, so it can lie before the moment of the click. A
        // submit at 10:00:05.700 is stored as 10:00:05, earlier than a clock read at 10:00:05.650;
        // one second of slack puts the lower bound at 10:00:04.650.
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
        press(*window, QStringLiteral("submitButton"));
        const QDateTime after = QDateTime::currentDateTime();

        // No answers were queued, so the toolkit answers each question with OK. The entry is
        // stored after the first, and the second asks about going on.
        QCOMPARE(f.module.toolkit.texts(), (QStringList{submitQuestion, continueQuestion}));
        for (const RecordingToolkit::Box &box : f.module.toolkit.boxes) {
            QCOMPARE(box.kind, Kind::Confirm);
            QCOMPARE(box.caption, QStringLiteral("系统提示"));
            QCOMPARE(box.icon, BoxIcon::Information);
        }
        QCOMPARE(gridTexts(*window), (QStringList{QStringLiteral("已有"), QStringLiteral("新条目")}));
        // rows() joins the columns of a record with "|". For the salary accounts this gives 新条目|1|
        // 管理员 with the blanks of the login name kept.
        QCOMPARE(f.db.rows(QStringLiteral("select mc, lx, czy from jbcsb where mc = :mc"),
                           {{QStringLiteral("mc"), QStringLiteral("新条目")}}),
                 QStringList{QStringLiteral("新条目|%1| 管理员 ").arg(int(type))});
        if (type == ParameterListType::SalaryAccounts) {
            QCOMPARE(f.db.scalar(QStringLiteral("select rela from jbcsb where mc = :mc"),
                                 {{QStringLiteral("mc"), QStringLiteral("新条目")}})
                         .toString(),
                     QStringLiteral(" -1"));
        }

        // Kept as text by one engine, as a time stamp by the other.
        QString stamp = f.db.scalar(QStringLiteral("select czsj from jbcsb where mc = :mc"),
                                    {{QStringLiteral("mc"), QStringLiteral("新条目")}})
                            .toString();
        if (engine == TestEngine::Sqlite) {
            QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"))
                         .match(stamp)
                         .hasMatch(),
                     qPrintable(stamp));
        }
        // Nineteen characters reach from the year to the seconds, ten for the date, one between
        // and eight for the time, so a fraction or zone after them is dropped. The blank becomes a
        // T because Qt's ISO format is written that way; a stamp that already has the T passes
        // unchanged.
        const QDateTime stored = QDateTime::fromString(stamp.left(19).replace(u' ', u'T'), Qt::ISODate);
        QVERIFY2(stored >= before && stored <= after, qPrintable(stamp));
    }

    void aTypedCostRelationIsStoredButNotOffered()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        auto window = openWindow(ParameterListType::SalaryAccounts);
        press(*window, QStringLiteral("addButton"));
        typeInto(entryBox(*window), QStringLiteral("差旅费"));
        auto *costRelation = control<QComboBox>(*window, QStringLiteral("costRelationBox"));
        // The box opens with "1" in it. Without selecting it first, the key would add to the text
        // and give "12" or "21" instead of "2".
        costRelation->lineEdit()->selectAll();
        QTest::keyClicks(costRelation->lineEdit(), QStringLiteral("2"));
        // By default, Enter in an editable QComboBox adds the typed text to its items. The list
        // compared below must still have its three values, so the window has to prevent that.
        // Enter must not submit either: the boxes counted later are those of the button alone.
        QTest::keyClick(costRelation->lineEdit(), Qt::Key_Return);
        QCOMPARE(costRelation->currentText(), QStringLiteral("2"));
        QStringList offered;
        for (int index = 0; index < costRelation->count(); ++index)
            offered.append(costRelation->itemText(index));
        QCOMPARE(offered, (QStringList{QStringLiteral("1"), QStringLiteral("-1"), QStringLiteral("0")}));

        press(*window, QStringLiteral("submitButton"));
        QCOMPARE(f.module.toolkit.texts(), (QStringList{submitQuestion, continueQuestion}));
        // Not being offered does not mean being refused: the typed value goes into the table like
        // one of the three.
        QCOMPARE(f.db.rows(QStringLiteral("select mc, rela from jbcsb where lx = 1")),
                 QStringList{QStringLiteral("差旅费|2")});
    }

    void continueQuestionDecidesAddMode_data()
    {
        QTest::addColumn<ParameterListType>("type");
        QTest::addColumn<bool>("goOn");
        QTest::newRow("positions, OK") << ParameterListType::Positions << true;
        QTest::newRow("positions, Cancel") << ParameterListType::Positions << false;
        QTest::newRow("salary accounts, OK") << ParameterListType::SalaryAccounts << true;
        QTest::newRow("salary accounts, Cancel") << ParameterListType::SalaryAccounts << false;
    }

    // After OK the window is ready for the next entry, with the box empty and focused. After
    // Cancel it leaves add mode: 新增 is live again, 提交 and the box are locked, and the stored name
    // stays readable in the box. The entry itself is stored in both cases, since the question
    // comes after the insert.
    void continueQuestionDecidesAddMode()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(ParameterListType, type);
        QFETCH(bool, goOn);
        Fixture f(engine);
        auto window = openWindow(type);
        QLineEdit *edit = entryBox(*window);

        press(*window, QStringLiteral("addButton"));
        QCOMPARE(window->focusWidget(), edit);
        typeInto(edit, QStringLiteral("会计"));
        // Answers are used up in the order they are queued: this one confirms the submit, the next
        // one decides about going on. Swapping them would make the Cancel rows stop before
        // anything is stored.
        f.module.toolkit.setNextAnswer(true);
        f.module.toolkit.setNextAnswer(goOn);
        press(*window, QStringLiteral("submitButton"));

        QCOMPARE(f.module.toolkit.last().text, continueQuestion);
        QCOMPARE(f.names(type), QStringList{QStringLiteral("会计")});
        QCOMPARE(button(*window, QStringLiteral("addButton"))->isEnabled(), !goOn);
        QCOMPARE(button(*window, QStringLiteral("submitButton"))->isEnabled(), goOn);
        QCOMPARE(edit->isEnabled(), goOn);
        if (goOn) {
            QVERIFY(edit->text().isEmpty());
            QCOMPARE(window->focusWidget(), edit);
        } else {
            QCOMPARE(edit->text(), QStringLiteral("会计"));
        }
        // The cost relation does not follow the entry box here: it stays unlocked after either
        // answer.
        if (type == ParameterListType::SalaryAccounts)
            QVERIFY(control<QComboBox>(*window, QStringLiteral("costRelationBox"))->isEnabled());
    }

    void emptyNameIsRefused_data()
    {
        QTest::addColumn<bool>("enterAddMode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pressEnter");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("left");

        // The confirmation comes before the check of the name, so a refused submit shows two
        // boxes: first the question, then the notice.
        const QStringList refused{submitQuestion, emptyRecordNotice};
        // Clicking 提交 takes the focus from the box, which empties it first.
        QTest::newRow("blanks only") << true << QStringLiteral("   ") << false << true << refused << QString();
        QTest::newRow("submit before add mode") << false << QString() << false << true << refused << QString();
        // Enter leaves the focus in the box, so nothing empties it and the two blanks are still
        // there afterwards. Compare the first row, where the click on the button takes the focus
        // away and the three blanks are gone.
        QTest::newRow("Enter in a box of blanks")
            << true << QStringLiteral("  ") << true << true << refused << QStringLiteral("  ");
        // With nothing typed at all, Enter is ignored without even the question. The answer queued
        // for this row stays unused.
        QTest::newRow("Enter in an empty box") << true << QString() << true << true << QStringList() << QString();
        // Cancel stops before the name is looked at: no notice, nothing stored, and the typed name
        // is kept so the user can go on editing it.
        QTest::newRow("Cancel on the confirmation") << true << QStringLiteral("采购") << false << false
                                                    << QStringList{submitQuestion} << QStringLiteral("采购");
    }

    void emptyNameIsRefused()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(bool, enterAddMode);
        QFETCH(QString, typed);
        QFETCH(bool, pressEnter);
        QFETCH(bool, confirm);
        QFETCH(QStringList, boxes);
        QFETCH(QString, left);
        Fixture f(engine);
        auto window = openWindow(ParameterListType::Positions);
        QLineEdit *edit = entryBox(*window);
        if (enterAddMode)
            press(*window, QStringLiteral("addButton"));
        typeInto(edit, typed);

        // One answer is enough, as the notice that may follow asks nothing.
        f.module.toolkit.setNextAnswer(confirm);
        if (pressEnter)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            press(*window, QStringLiteral("submitButton"));

        QCOMPARE(f.module.toolkit.texts(), boxes);
        if (boxes.contains(emptyRecordNotice)) {
            QCOMPARE(f.module.toolkit.last().kind, Kind::Notice);
            QCOMPARE(f.module.toolkit.last().caption, QStringLiteral("系统提示"));
            QCOMPARE(f.module.toolkit.last().icon, BoxIcon::Information);
        }
        // Nothing was seeded, so the count covers the whole table, and a row stored under any list
        // would show.
        QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from jbcsb")).toInt(), 0);
        // The window stays as it was.
        QCOMPARE(edit->isEnabled(), enterAddMode);
        QCOMPARE(button(*window, QStringLiteral("addButton"))->isEnabled(), !enterAddMode);
        QVERIFY(button(*window, QStringLiteral("submitButton"))->isEnabled());
        QCOMPARE(edit->text(), left);
    }

    // Names need not be unique within a list. The two entries are told apart by id alone, which is
    // why distinct ids are counted and not just rows.
    void aNameAlreadyListedIsAddedAgain()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        f.addEntry(QStringLiteral("经理"), ParameterListType::Positions);
        auto window = openWindow(ParameterListType::Positions);

        press(*window, QStringLiteral("addButton"));
        typeInto(entryBox(*window), QStringLiteral("经理"));
        press(*window, QStringLiteral("submitButton"));

        QCOMPARE(gridTexts(*window), (QStringList{QStringLiteral("经理"), QStringLiteral("经理")}));
        QCOMPARE(f.db.scalar(QStringLiteral("select count(distinct id) from jbcsb where mc = :mc"),
                             {{QStringLiteral("mc"), QStringLiteral("经理")}})
                     .toInt(),
                 2);
    }

    void deleteRemovesTheCurrentEntry_data()
    {
        QTest::addColumn<ParameterListType>("type");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QStringList>("left");

        const QStringList three{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")};
        const QStringList withoutSecond{QStringLiteral("甲"), QStringLiteral("丙")};
        QTest::newRow("positions") << ParameterListType::Positions << three << true << withoutSecond;
        QTest::newRow("departments") << ParameterListType::Departments << three << true << withoutSecond;
        QTest::newRow("titles") << ParameterListType::Titles << three << true << withoutSecond;
        QTest::newRow("salary accounts") << ParameterListType::SalaryAccounts << three << true << withoutSecond;
        QTest::newRow("Cancel keeps it") << ParameterListType::Positions << three << false << three;
        // Even with nothing to delete the question is asked. Confirming it must then do nothing,
        // without an error box, which the count of one box in the test makes sure of.
        QTest::newRow("empty departments list")
            << ParameterListType::Departments << QStringList() << true << QStringList();
        QTest::newRow("empty positions list")
            << ParameterListType::Positions << QStringList() << true << QStringList();
    }

    void deleteRemovesTheCurrentEntry()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(ParameterListType, type);
        QFETCH(QStringList, entries);
        QFETCH(bool, confirm);
        QFETCH(QStringList, left);
        Fixture f(engine);
        for (const QString &name : entries)
            f.addEntry(name, type);
        // An entry of another list, which no delete here may touch.
        const ParameterListType other =
            type == ParameterListType::Positions ? ParameterListType::Titles : ParameterListType::Positions;
        // Its type differs from the one under test in each row: the positions are paired with the
        // titles, the rest with the positions. For the empty lists it is also the one row in the
        // table, so a delete that ignored the type would be caught.
        f.addEntry(QStringLiteral("别的列表"), other);
        auto window = openWindow(type);
        // Makes the second entry current, so that 乙 is the one to go; a delete that took the first
        // or the last row would leave the wrong names. The empty lists have no row to click.
        if (entries.size() > 1)
            clickRow(*window, 1);

        f.module.toolkit.setNextAnswer(confirm);
        press(*window, QStringLiteral("deleteButton"));

        QCOMPARE(f.module.toolkit.boxes.size(), 1);
        QCOMPARE(f.module.toolkit.last().kind, Kind::Confirm);
        QCOMPARE(f.module.toolkit.last().text, deleteQuestion);
        QCOMPARE(f.module.toolkit.last().caption, QStringLiteral("系统提示"));
        QCOMPARE(f.names(type), left);
        QCOMPARE(gridTexts(*window), left);
        QCOMPARE(f.names(other), QStringList{QStringLiteral("别的列表")});
    }

    // A position added or deleted is written to 设置记录; an entry of
    // another list is not, as positions alone decide who approves.
    void positionsAddedAndDeletedAreRecorded_data()
    {
        QTest::addColumn<ParameterListType>("type");
        QTest::addColumn<QStringList>("trail");
        // The fields are object, key, action, before, after and operator, as selected in the test.
        // An added position has nothing before it and a deleted one nothing after it, which rows()
        // writes as <null>.
        QTest::newRow("positions") << ParameterListType::Positions
                                   << QStringList{"职务|新职务|增加|<null>|mc=新职务|admin",
                                                  "职务|新职务|删除|mc=新职务|<null>|admin"};
        QTest::newRow("departments") << ParameterListType::Departments << QStringList{};
    }
    void positionsAddedAndDeletedAreRecorded()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(ParameterListType, type);
        QFETCH(QStringList, trail);
        Fixture f(engine);
        LoginKind = QStringLiteral("1");
        LoginName = QStringLiteral("admin");
        auto window = openWindow(type);
        press(*window, QStringLiteral("addButton"));
        typeInto(entryBox(*window), QStringLiteral("新职务"));
        // The first answer confirms the submit and the second ends add mode, so the window is out
        // of it before the row is clicked. The delete further down needs an answer of its own.
        f.module.toolkit.setNextAnswer(true);
        f.module.toolkit.setNextAnswer(false);
        press(*window, QStringLiteral("submitButton"));
        // The new entry is the only one in the list, so it is in row 0 and becomes the one that 删除
        // acts on.
        clickRow(*window, 0);
        f.module.toolkit.setNextAnswer(true);
        press(*window, QStringLiteral("deleteButton"));

        QCOMPARE(f.names(type), QStringList{});
        QCOMPARE(
            f.db.rows(QStringLiteral("select 对象, 键, 动作, 修改前, 修改后, 操作人 from 设置记录 order by id")),
            trail);
        resetLoginContext();
    }

    void salaryAccountIdFollowsTheHighestOfEveryList_data()
    {
        QTest::addColumn<QList<int>>("positionIds");
        QTest::addColumn<QList<int>>("expectedIds");
        // A salary account takes the highest id in the whole table plus one, whatever list that id
        // belongs to. An empty table starts at 0, so two entries get 0 and 1; with positions at 4
        // and 9 the next ids are 10 and 11.
        QTest::newRow("empty table") << QList<int>() << QList<int>{0, 1};
        QTest::newRow("above another list") << QList<int>{4, 9} << QList<int>{10, 11};
    }

    void salaryAccountIdFollowsTheHighestOfEveryList()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QList<int>, positionIds);
        QFETCH(QList<int>, expectedIds);
        Fixture f(engine);
        for (int id : positionIds)
            f.addEntryWithId(id, QStringLiteral("职务%1").arg(id), ParameterListType::Positions);
        auto window = openWindow(ParameterListType::SalaryAccounts);

        // Pressed once for both entries: OK on continuing keeps add mode on, so the second name
        // can be typed at once. The second id shows that the number is worked out anew for each
        // submit.
        press(*window, QStringLiteral("addButton"));
        typeInto(entryBox(*window), QStringLiteral("基本工资"));
        press(*window, QStringLiteral("submitButton")); // OK on continuing
        typeInto(entryBox(*window), QStringLiteral("奖金"));
        press(*window, QStringLiteral("submitButton"));

        QCOMPARE(f.db.rows(QStringLiteral("select id, mc from jbcsb where lx = 1 order by id")),
                 (QStringList{QStringLiteral("%1|基本工资").arg(expectedIds[0]),
                              QStringLiteral("%1|奖金").arg(expectedIds[1])}));
    }

    void otherListsLeaveTheIdToTheDatabase()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        // Put in with a fixed id, so the database did not hand out the 7 itself. The next id it
        // draws for a title must still come out above it.
        f.addEntryWithId(7, QStringLiteral("基本工资"), ParameterListType::SalaryAccounts);
        auto window = openWindow(ParameterListType::Titles);

        press(*window, QStringLiteral("addButton"));
        typeInto(entryBox(*window), QStringLiteral("工程师"));
        press(*window, QStringLiteral("submitButton"));

        const QStringList ids = f.db.rows(QStringLiteral("select id from jbcsb order by id"));
        QCOMPARE(ids.size(), 2);
        // The ids are sorted, so a title numbered below 7 would come first and leave the 7 in this
        // place, and the check would fail. The exact number is left open.
        QVERIFY(ids[1].toInt() > 7);
    }

    void leavingTheEntryBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("left");
        // Leaving the box empties it only if it holds nothing but blanks. Blanks around a name
        // stay as typed; they are cut when the entry is submitted, as submitStoresTheTrimmedEntry
        // shows.
        QTest::newRow("blanks only are emptied") << QStringLiteral("   ") << QString();
        QTest::newRow("a name keeps its blanks") << QStringLiteral(" 财务 ") << QStringLiteral(" 财务 ");
    }

    void leavingTheEntryBox()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, typed);
        QFETCH(QString, left);
        Fixture f(engine);
        auto window = openWindow(ParameterListType::Positions);
        QLineEdit *edit = entryBox(*window);
        press(*window, QStringLiteral("addButton"));
        typeInto(edit, typed);

        // Moves the focus on without touching a button, so what is seen afterwards comes from
        // leaving the box and not from a submit.
        QTest::keyClick(edit, Qt::Key_Tab);

        QVERIFY(window->focusWidget() != edit);
        QCOMPARE(edit->text(), left);
        QVERIFY(f.module.toolkit.boxes.isEmpty());
    }

    void anEditInTheGridIsStoredOnMovingOn()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        f.addEntry(QStringLiteral("经理"), ParameterListType::Positions);
        // The second entry gives the user a row to move to, which is what posts the edit of the
        // first.
        f.addEntry(QStringLiteral("主管"), ParameterListType::Positions);
        auto window = openWindow(ParameterListType::Positions);

        renameInGrid(*window, 0, QStringLiteral("总经理"), 1);

        QVERIFY(f.module.toolkit.boxes.isEmpty());
        QCOMPARE(f.names(ParameterListType::Positions),
                 (QStringList{QStringLiteral("总经理"), QStringLiteral("主管")}));
    }

    // A position renamed in the grid is in 设置记录 once the row is left,
    // with who and the names before and after, and the chain stays whole.
    void aPositionRenamedInTheGridIsRecorded()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        f.addEntry(QStringLiteral("经理"), ParameterListType::Positions);
        f.addEntry(QStringLiteral("主管"), ParameterListType::Positions);
        // Set before the rename, as the trail row names the operator, and that is expected to be
        // admin.
        LoginKind = QStringLiteral("1");
        LoginName = QStringLiteral("admin");
        auto window = openWindow(ParameterListType::Positions);

        renameInGrid(*window, 0, QStringLiteral("总经理"), 1);
        QVERIFY(f.module.toolkit.boxes.isEmpty());

        // Created after the rename, and read as a user would read it, through the dialog instead
        // of by SQL.
        SettingsChangesDialog trail;
        trail.show();
        auto *trailGrid = control<DataGrid>(trail, QStringLiteral("trailGrid"));
        // The key is the name before the change, so the row can be found under the name the
        // position was known by. One row is expected although two positions exist, as the seeding
        // went past the windows.
        QCOMPARE(gridRows(*trailGrid, 1), QStringList{QStringLiteral("职务|经理|修改|mc=经理|mc=总经理|admin")});
        QVERIFY(!trailGrid->model()->index(0, 0).data().toString().isEmpty());
        control<QPushButton>(trail, QStringLiteral("checkChainButton"))->click();
        const QString state = control<QLabel>(trail, QStringLiteral("chainStateLabel"))->text();
        // Compared by its beginning: the text has to say that the chain is whole and has 1 row,
        // while what follows is left open.
        QVERIFY2(state.startsWith(QStringLiteral("记录链完整，共 1 行")), qPrintable(state));
        resetLoginContext();
    }

    // A rename whose post fails records nothing, and one whose trail row
    // cannot be written is not stored: the user is told, and both the list
    // and the trail stay as they were.
    void aRenameThatFailsLeavesNeitherNameNorTrail_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("the database refuses the name") << QStringLiteral("refused");
        QTest::newRow("the row was deleted elsewhere") << QStringLiteral("deleted");
        QTest::newRow("the trail row cannot be written") << QStringLiteral("no chain head");
    }
    void aRenameThatFailsLeavesNeitherNameNorTrail()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, failure);
        Fixture f(engine);
        f.addEntry(QStringLiteral("经理"), ParameterListType::Positions);
        f.addEntry(QStringLiteral("主管"), ParameterListType::Positions);
        // The names the table must hold at the end, in order of id. It is what was seeded, less
        // the row that one of the cases deletes.
        QStringList left{QStringLiteral("经理"), QStringLiteral("主管")};
        auto window = openWindow(ParameterListType::Positions);
        // The failure is set up after the window has run its list, so the grid holds both rows and
        // the edit can be begun. The trouble shows only when the row is posted.
        if (failure == QStringLiteral("refused")) {
            refuseName(f.db, engine, QStringLiteral("总经理"));
        } else if (failure == QStringLiteral("deleted")) {
            // The row is gone from the table but still in the grid, so the update finds nothing to
            // change. That has to count as a failure: the rename must neither pass in silence nor
            // bring the row back.
            f.db.exec(QStringLiteral("delete from jbcsb where mc = '经理'"));
            left.removeFirst();
        } else {
            // Takes away the chain heads of 设置记录, without which no trail row can be added. The
            // name itself could be stored here, so this case shows that name and trail row stand
            // or fall together.
            f.db.exec(QStringLiteral("delete from 审计链 where 链 like '设置记录%'"));
        }

        renameInGrid(*window, 0, QStringLiteral("总经理"), 1);

        // Exactly one box: the user is told once, though both the post and the move to the next
        // row are involved.
        QCOMPARE(f.module.toolkit.boxes.size(), 1);
        QCOMPARE(f.module.toolkit.last().kind, Kind::ErrorBox);
        QCOMPARE(f.names(ParameterListType::Positions), left);
        QCOMPARE(f.db.rows(QStringLiteral("select 键 from 设置记录")), QStringList{});
    }

    void twoWindowsOfOneListKeepTheirOwnCopy()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        f.addEntry(QStringLiteral("经理"), ParameterListType::Positions);
        // Both windows run their list before anything changes, so each starts with 经理 alone.
        auto first = openWindow(ParameterListType::Positions);
        auto second = openWindow(ParameterListType::Positions);

        // The window opened last is the active one, so the first has to be brought forward before
        // its controls can take the focus.
        first->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(first.get()));
        press(*first, QStringLiteral("addButton"));
        typeInto(entryBox(*first), QStringLiteral("主管"));
        press(*first, QStringLiteral("submitButton"));

        QCOMPARE(gridTexts(*first), (QStringList{QStringLiteral("经理"), QStringLiteral("主管")}));
        // The second window is not told of the change and goes on showing what it loaded.
        QCOMPARE(gridTexts(*second), QStringList{QStringLiteral("经理")});

        second->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(second.get()));
        f.module.toolkit.setNextAnswer(true);
        press(*second, QStringLiteral("deleteButton"));
        // The delete removes 经理, the current row of this window, and then runs the list again,
        // which brings in the 主管 added by the other. The first window in turn still shows the
        // deleted 经理.
        QCOMPARE(gridTexts(*second), QStringList{QStringLiteral("主管")});
        QCOMPARE(gridTexts(*first), (QStringList{QStringLiteral("经理"), QStringLiteral("主管")}));
    }

    void aDatabaseErrorStopsTheHandler_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::newRow("submit") << QStringLiteral("submitButton");
        QTest::newRow("delete") << QStringLiteral("deleteButton");
    }

    void aDatabaseErrorStopsTheHandler()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, buttonName);
        Fixture f(engine);
        f.addEntry(QStringLiteral("经理"), ParameterListType::Positions);
        auto window = openWindow(ParameterListType::Positions);
        // Add mode and a typed name are needed so that the submit gets past the check for an empty
        // name and as far as the database. They also give the window a state that could be lost,
        // which is compared at the end.
        press(*window, QStringLiteral("addButton"));
        typeInto(entryBox(*window), QStringLiteral("主管"));
        // Dropped after the list was run, so the grid has a row to show and to delete, and the
        // failure comes from the button's own statement.
        f.db.exec(QStringLiteral("drop table jbcsb"));

        press(*window, buttonName);

        // The last box, not the only one: the confirmation comes before it and is answered with OK
        // by default. After the error the handler must stop, so the question about going on is
        // never reached.
        QCOMPARE(f.module.toolkit.last().kind, Kind::ErrorBox);
        QVERIFY(!f.module.toolkit.texts().contains(continueQuestion));
        // The list was not run again and the window kept its state.
        QCOMPARE(gridTexts(*window), QStringList{QStringLiteral("经理")});
        QVERIFY(!button(*window, QStringLiteral("addButton"))->isEnabled());
        QVERIFY(button(*window, QStringLiteral("submitButton"))->isEnabled());
        QCOMPARE(entryBox(*window)->text(), QStringLiteral("主管"));
    }

    // Two workstations work out the same next id from the highest one they can see. The one whose
    // insert comes second waits for the other's commit, finds the id taken and has to end up with
    // a new one, without bothering the user. The thread plays the other workstation, and this
    // test's window is the one that has to give way.
    void salaryAccountsAddedAtOnceGetDistinctIds()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        if (engine != TestEngine::PostgreSql)
            QSKIP("the race needs a second workstation holding a row lock on a server");
        Fixture f(engine);
        f.addEntryWithId(4, QStringLiteral("基本工资"), ParameterListType::SalaryAccounts);
        auto window = openWindow(ParameterListType::SalaryAccounts);

        // Asked on the data module's connection, so the answer is the server process that runs the
        // window's statements. The other thread looks for this number among the waiting locks.
        DataSet backend(dataModule().connection());
        backend.setSql({QStringLiteral("select pg_backend_pid() as pid")});
        backend.open();
        const int ourBackend = int(backend.number(QStringLiteral("pid")));

        // The other workstation inserts the next id (5) in a transaction that
        // it commits only once our insert of the same id waits for it.
        QSemaphore otherInserted;
        std::atomic<bool> ourSubmitDone{false};
        // Written by the thread and read after join(), which orders the two, so it needs no lock.
        // The flag above is atomic because it is read while both threads run.
        QString otherError;
        std::thread other([&] {
            try {
                // A connection of its own, opened in this thread: Qt lets a database connection be
                // used only by the thread that created it, and the conflict needs a second session
                // on the server anyway.
                std::unique_ptr<Connection> connection = f.db.newConnection(QStringLiteral("other workstation"));
                connection->ensureOpen();
                connection->transaction([&] {
                    QSqlQuery insert(connection->database());
                    if (!insert.exec(QStringLiteral("insert into jbcsb (id, mc, lx) values (5, '另一工作站', 1)")))
                        throw std::runtime_error("insert failed");
                    otherInserted.release();
                    // Runs inside the open transaction. pg_locks shows the locks as they are at
                    // each call and not as of the start of the transaction, so repeating the query
                    // does see the window's insert begin to wait.
                    QSqlQuery waiting(connection->database());
                    waiting.prepare(
                        QStringLiteral("select count(*) from pg_locks where pid = :pid and not granted"));
                    waiting.bindValue(QStringLiteral(":pid"), ourBackend);
                    const QDeadlineTimer giveUp(60000);
                    // Ends in one of three ways: the window's process waits for a lock, its submit
                    // has returned without waiting, or 60 seconds have passed. Leaving the block
                    // commits the 5 and lets the waiting insert go on.
                    while (!ourSubmitDone && !giveUp.hasExpired()) {
                        if (waiting.exec() && waiting.next() && waiting.value(0).toInt() > 0)
                            break;
                        QThread::msleep(20);
                    }
                });
            } catch (const std::exception &error) {
                // An exception leaving a std::thread ends the whole program, so it is kept as text
                // and compared after the join. The release is needed if the failure came before
                // the insert, as the main thread would otherwise wait for ever; one release too
                // many does no harm.
                otherError = QString::fromUtf8(error.what());
                otherInserted.release();
            }
        });
        // From here on id 5 is taken but invisible to the window, which still sees 4 as the
        // highest and tries 5.
        otherInserted.acquire();

        press(*window, QStringLiteral("addButton"));
        typeInto(entryBox(*window), QStringLiteral("奖金"));
        // Queued ahead, as the submit blocks this thread until the other side has committed. The
        // second answer ends add mode.
        f.module.toolkit.setNextAnswer(true);
        f.module.toolkit.setNextAnswer(false);
        press(*window, QStringLiteral("submitButton"));
        // Must come before the join: if the submit never waited for a lock, this flag is what ends
        // the other thread's loop early instead of after its 60 seconds.
        ourSubmitDone = true;
        other.join();

        QCOMPARE(otherError, QString());
        // Two boxes and no error: the clash over the 5 is settled without the user seeing it.
        QCOMPARE(f.module.toolkit.texts(), (QStringList{submitQuestion, continueQuestion}));
        // The window's entry moved on to 6, the next after the committed 5, and both workstations'
        // entries are kept.
        QCOMPARE(
            f.db.rows(QStringLiteral("select id, mc from jbcsb order by id")),
            (QStringList{QStringLiteral("4|基本工资"), QStringLiteral("5|另一工作站"), QStringLiteral("6|奖金")}));
        // The list is run again after the insert, so the other workstation's entry shows up as
        // well.
        QCOMPARE(gridTexts(*window),
                 (QStringList{QStringLiteral("基本工资"), QStringLiteral("另一工作站"), QStringLiteral("奖金")}));
    }
};

// Supplies a main() with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestParameterList)
#include "test_parameter_list.moc"
