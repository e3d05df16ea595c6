// The four parameter list windows driven like a user, on both engines.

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

#include <atomic>
#include <memory>
#include <thread>

#include "access/main_window.h"
#include "widgets/data_grid.h"
#include "core/data_module.h"
#include "core/dataset.h"
#include "core/login_context.h"
#include "core/recording_toolkit.h"
#include "params/parameter_list.h"
#include "support/test_database.h"

using namespace Qt::StringLiterals;
using Kind = RecordingToolkit::Kind;

Q_DECLARE_METATYPE(ParameterListType)

namespace {

const QString submitQuestion = u"您确认要提交吗？"_s;
const QString emptyRecordNotice = u"您不能插入一条空的记录"_s;
const QString continueQuestion = u"您继续要新增吗？"_s;
const QString deleteQuestion = u"删除参数将导致数据的不一致，确认要删除吗？"_s;

struct Fixture {
    explicit Fixture(TestEngine engine) : db(engine), module(db) {}

    void addEntry(const QString &name, ParameterListType type)
    {
        db.exec(u"insert into jbcsb (mc, lx) values (:mc, :lx)"_s,
                {{u"mc"_s, name}, {u"lx"_s, int(type)}});
    }
    void addEntryWithId(int id, const QString &name, ParameterListType type)
    {
        db.exec(u"insert into jbcsb (id, mc, lx) values (:id, :mc, :lx)"_s,
                {{u"id"_s, id}, {u"mc"_s, name}, {u"lx"_s, int(type)}});
    }
    QStringList names(ParameterListType type)
    {
        return db.rows(u"select mc from jbcsb where lx = :lx order by id"_s, {{u"lx"_s, int(type)}});
    }

    TestDatabase db;
    TestDataModule module;
};

// The window class the menu opens for each list.
std::unique_ptr<ParameterList> makeWindow(ParameterListType type)
{
    switch (type) {
    case ParameterListType::Positions:
        return std::make_unique<TFrm_zwxg>();
    case ParameterListType::Departments:
        return std::make_unique<TFrm_bmxg>();
    case ParameterListType::Titles:
        return std::make_unique<TFrm_zcxg>();
    case ParameterListType::SalaryAccounts:
        break;
    }
    return std::make_unique<TFrm_gzzmwh>();
}

// Shown and its list run, as the menu does it.
std::unique_ptr<ParameterList> openWindow(ParameterListType type)
{
    auto window = makeWindow(type);
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("the list window did not become active");
    window->reopenList();
    return window;
}

QLineEdit *entryBox(QWidget &window) { return window.findChild<QLineEdit *>(u"Edit1"_s); }
QPushButton *button(QWidget &window, const QString &name)
{
    return window.findChild<QPushButton *>(name);
}
DataGrid *grid(QWidget &window) { return window.findChild<DataGrid *>(u"DBGrid1"_s); }

// Typed at the cursor; QTest sends key events for ASCII text only.
void typeInto(QLineEdit *edit, const QString &text) { edit->insert(text); }

void press(QWidget &window, const QString &name)
{
    QTest::mouseClick(button(window, name), Qt::LeftButton);
}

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
        const QVariant set = view->model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
        const Qt::Alignment alignment = set.isValid() ? Qt::Alignment(set.toInt())
                                                      : view->horizontalHeader()->defaultAlignment();
        centred.append(alignment.testFlag(Qt::AlignHCenter));
    }
    return centred;
}

void clickRow(QWidget &window, int row)
{
    DataGrid *view = grid(window);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(row, 0)).center());
}

} // namespace

class TestParameterList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }

    void menuEntryOpensAFreshWindowWithItsList_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<ParameterListType>("type");
        QTest::addColumn<bool>("childWindow");
        QTest::newRow("职务维护") << u"N_zwwh"_s << ParameterListType::Positions << false;
        QTest::newRow("部门参数维护") << u"N_bmcxwh"_s << ParameterListType::Departments << false;
        QTest::newRow("职称维护") << u"N_zcwh"_s << ParameterListType::Titles << false;
        QTest::newRow("工资账目维护") << u"N_gzzmwh"_s << ParameterListType::SalaryAccounts << true;
    }

    void menuEntryOpensAFreshWindowWithItsList()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, entry);
        QFETCH(ParameterListType, type);
        QFETCH(bool, childWindow);
        Fixture f(engine);
        f.addEntry(u"已有"_s, type);
        LoginKind = u"1"_s;
        TFrm_main main(nullptr);
        main.show();
        const QString windowName = parameterListKind(type).windowName;

        main.entry(entry)->trigger();
        main.entry(entry)->trigger();

        QList<ParameterList *> opened;
        if (childWindow) {
            for (QMdiSubWindow *child : main.mdiArea()->subWindowList()) {
                QCOMPARE(child->size(), QSize(361, 420));
                opened.append(qobject_cast<ParameterList *>(child->widget()));
            }
        } else {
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
            QCOMPARE(gridTexts(*window), QStringList{u"已有"_s});
        }
        QVERIFY(f.module.toolkit.boxes.isEmpty());

        // 退出 closes the whole window: a child window leaves no empty frame.
        QList<QPointer<QWidget>> frames;
        for (ParameterList *window : opened)
            frames.append(childWindow ? window->parentWidget() : window);
        for (ParameterList *window : opened)
            press(*window, u"Button4"_s);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<QWidget> &frame : frames)
            QVERIFY(frame.isNull());
        QVERIFY(main.mdiArea()->subWindowList().isEmpty());
    }

    void eachWindowShowsItsOwnList_data()
    {
        QTest::addColumn<ParameterListType>("type");
        QTest::addColumn<QString>("windowName");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QList<bool>>("centred");

        QTest::newRow("positions") << ParameterListType::Positions << u"Frm_zwxg"_s
                                   << u"职务维护"_s << u"已设置的职务"_s << u"请输入新职务"_s
                                   << QStringList{u"职务名称"_s} << QList<bool>{true};
        QTest::newRow("departments") << ParameterListType::Departments << u"Frm_bmxg"_s
                                     << u"部门维护"_s << u"已设置的部门"_s << u"请输入新部门"_s
                                     << QStringList{u"部门名称"_s} << QList<bool>{true};
        QTest::newRow("titles") << ParameterListType::Titles << u"Frm_zcxg"_s << u"职称维护"_s
                                << u"已设置的职称"_s << u"请输入新职称"_s
                                << QStringList{u"职称名称"_s} << QList<bool>{true};
        QTest::newRow("salary accounts")
            << ParameterListType::SalaryAccounts << u"Frm_gzzmwh"_s << u"工资账目维护"_s
            << u"已设置的工资账目"_s << u"请输入新账目"_s
            << QStringList{u"账目名称"_s, u"费用关系"_s} << QList<bool>{true, false};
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
        for (ParameterListType each : {ParameterListType::SalaryAccounts, ParameterListType::Departments,
                                       ParameterListType::Positions, ParameterListType::Titles}) {
            f.addEntry(u"条目%1甲"_s.arg(int(each)), each);
            f.addEntry(u"条目%1乙"_s.arg(int(each)), each);
        }

        auto window = openWindow(type);
        QCOMPARE(window->objectName(), windowName);
        QCOMPARE(window->windowTitle(), caption);
        QCOMPARE(window->findChild<QLabel *>(u"Label2"_s)->text(), heading);
        QCOMPARE(window->findChild<QLabel *>(u"Label1"_s)->text(), prompt);
        QCOMPARE(headerTitles(*window), titles);
        QCOMPARE(centredTitles(*window), centred);
        QCOMPARE(gridTexts(*window), f.names(type));

        QVERIFY(!entryBox(*window)->isEnabled());
        QVERIFY(entryBox(*window)->text().isEmpty());
        for (const QString &name : {u"Button1"_s, u"Button2"_s, u"Button3"_s, u"Button4"_s})
            QVERIFY2(button(*window, name)->isEnabled(), qPrintable(name));

        auto *costRelation = window->findChild<QComboBox *>(u"combobox1"_s);
        if (type != ParameterListType::SalaryAccounts) {
            QVERIFY(!costRelation);
            QCOMPARE(window->minimumSize(), QSize(353, 344));
            QCOMPARE(window->maximumSize(), QSize(353, 344));
            return;
        }
        QVERIFY(costRelation);
        QCOMPARE(window->findChild<QLabel *>(u"Label3"_s)->text(), u"费用关系"_s);
        QStringList items;
        for (int i = 0; i < costRelation->count(); ++i)
            items.append(costRelation->itemText(i));
        QCOMPARE(items, (QStringList{u"1"_s, u"-1"_s, u"0"_s}));
        QCOMPARE(costRelation->currentText(), u"1"_s);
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
        f.addEntry(u"已有"_s, type);
        LoginName = u" 管理员 "_s;
        auto window = openWindow(type);

        press(*window, u"Button1"_s);
        typeInto(entryBox(*window), u"  新条目  "_s);
        if (auto *costRelation = window->findChild<QComboBox *>(u"combobox1"_s)) {
            QVERIFY(costRelation->isEnabled());
            costRelation->setCurrentText(u" -1"_s);
        }
        const QDateTime before = QDateTime::currentDateTime().addMSecs(-1000);
        press(*window, u"Button3"_s);
        const QDateTime after = QDateTime::currentDateTime();

        QCOMPARE(f.module.toolkit.texts(), (QStringList{submitQuestion, continueQuestion}));
        for (const RecordingToolkit::Box &box : f.module.toolkit.boxes) {
            QCOMPARE(box.kind, Kind::Confirm);
            QCOMPARE(box.caption, u"系统提示"_s);
            QCOMPARE(box.icon, BoxIcon::Information);
        }
        QCOMPARE(gridTexts(*window), (QStringList{u"已有"_s, u"新条目"_s}));
        QCOMPARE(f.db.rows(u"select mc, lx, czy from jbcsb where mc = :mc"_s, {{u"mc"_s, u"新条目"_s}}),
                 QStringList{u"新条目|%1| 管理员 "_s.arg(int(type))});
        if (type == ParameterListType::SalaryAccounts) {
            QCOMPARE(f.db.scalar(u"select rela from jbcsb where mc = :mc"_s, {{u"mc"_s, u"新条目"_s}}).toString(),
                     u" -1"_s);
        }

        // Kept as text by one engine, as a time stamp by the other.
        QString stamp = f.db.scalar(u"select czsj from jbcsb where mc = :mc"_s, {{u"mc"_s, u"新条目"_s}}).toString();
        if (engine == TestEngine::Sqlite) {
            QVERIFY2(QRegularExpression(u"^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"_s).match(stamp).hasMatch(),
                     qPrintable(stamp));
        }
        const QDateTime stored = QDateTime::fromString(stamp.left(19).replace(u' ', u'T'), Qt::ISODate);
        QVERIFY2(stored >= before && stored <= after, qPrintable(stamp));
    }

    void aTypedCostRelationIsStoredButNotOffered()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        auto window = openWindow(ParameterListType::SalaryAccounts);
        press(*window, u"Button1"_s);
        typeInto(entryBox(*window), u"差旅费"_s);
        auto *costRelation = window->findChild<QComboBox *>(u"combobox1"_s);
        costRelation->lineEdit()->selectAll();
        QTest::keyClicks(costRelation->lineEdit(), u"2"_s);
        QTest::keyClick(costRelation->lineEdit(), Qt::Key_Return);
        QCOMPARE(costRelation->currentText(), u"2"_s);
        QStringList offered;
        for (int index = 0; index < costRelation->count(); ++index)
            offered.append(costRelation->itemText(index));
        QCOMPARE(offered, (QStringList{u"1"_s, u"-1"_s, u"0"_s}));

        press(*window, u"Button3"_s);
        QCOMPARE(f.module.toolkit.texts(), (QStringList{submitQuestion, continueQuestion}));
        QCOMPARE(f.db.rows(u"select mc, rela from jbcsb where lx = 1"_s), QStringList{u"差旅费|2"_s});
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

    void continueQuestionDecidesAddMode()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(ParameterListType, type);
        QFETCH(bool, goOn);
        Fixture f(engine);
        auto window = openWindow(type);
        QLineEdit *edit = entryBox(*window);

        press(*window, u"Button1"_s);
        QCOMPARE(window->focusWidget(), edit);
        typeInto(edit, u"会计"_s);
        f.module.toolkit.setNextAnswer(true);
        f.module.toolkit.setNextAnswer(goOn);
        press(*window, u"Button3"_s);

        QCOMPARE(f.module.toolkit.last().text, continueQuestion);
        QCOMPARE(f.names(type), QStringList{u"会计"_s});
        QCOMPARE(button(*window, u"Button1"_s)->isEnabled(), !goOn);
        QCOMPARE(button(*window, u"Button3"_s)->isEnabled(), goOn);
        QCOMPARE(edit->isEnabled(), goOn);
        if (goOn) {
            QVERIFY(edit->text().isEmpty());
            QCOMPARE(window->focusWidget(), edit);
        } else {
            QCOMPARE(edit->text(), u"会计"_s);
        }
        if (auto *costRelation = window->findChild<QComboBox *>(u"combobox1"_s))
            QVERIFY(costRelation->isEnabled());
    }

    void emptyNameIsRefused_data()
    {
        QTest::addColumn<bool>("enterAddMode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("pressEnter");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("left");

        const QStringList refused{submitQuestion, emptyRecordNotice};
        // Clicking 提交 takes the focus from the box, which empties it first.
        QTest::newRow("blanks only") << true << u"   "_s << false << true << refused << QString();
        QTest::newRow("submit before add mode")
            << false << QString() << false << true << refused << QString();
        QTest::newRow("Enter in a box of blanks")
            << true << u"  "_s << true << true << refused << u"  "_s;
        QTest::newRow("Enter in an empty box")
            << true << QString() << true << true << QStringList() << QString();
        QTest::newRow("Cancel on the confirmation")
            << true << u"采购"_s << false << false << QStringList{submitQuestion} << u"采购"_s;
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
            press(*window, u"Button1"_s);
        typeInto(edit, typed);

        f.module.toolkit.setNextAnswer(confirm);
        if (pressEnter)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            press(*window, u"Button3"_s);

        QCOMPARE(f.module.toolkit.texts(), boxes);
        if (boxes.contains(emptyRecordNotice)) {
            QCOMPARE(f.module.toolkit.last().kind, Kind::Notice);
            QCOMPARE(f.module.toolkit.last().caption, u"系统提示"_s);
            QCOMPARE(f.module.toolkit.last().icon, BoxIcon::Information);
        }
        QCOMPARE(f.db.scalar(u"select count(*) from jbcsb"_s).toInt(), 0);
        // The window stays as it was.
        QCOMPARE(edit->isEnabled(), enterAddMode);
        QCOMPARE(button(*window, u"Button1"_s)->isEnabled(), !enterAddMode);
        QVERIFY(button(*window, u"Button3"_s)->isEnabled());
        QCOMPARE(edit->text(), left);
    }

    void aNameAlreadyListedIsAddedAgain()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        f.addEntry(u"经理"_s, ParameterListType::Positions);
        auto window = openWindow(ParameterListType::Positions);

        press(*window, u"Button1"_s);
        typeInto(entryBox(*window), u"经理"_s);
        press(*window, u"Button3"_s);

        QCOMPARE(gridTexts(*window), (QStringList{u"经理"_s, u"经理"_s}));
        QCOMPARE(f.db.scalar(u"select count(distinct id) from jbcsb where mc = :mc"_s, {{u"mc"_s, u"经理"_s}}).toInt(), 2);
    }

    void deleteRemovesTheCurrentEntry_data()
    {
        QTest::addColumn<ParameterListType>("type");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QStringList>("left");

        const QStringList three{u"甲"_s, u"乙"_s, u"丙"_s};
        const QStringList withoutSecond{u"甲"_s, u"丙"_s};
        QTest::newRow("positions") << ParameterListType::Positions << three << true << withoutSecond;
        QTest::newRow("departments") << ParameterListType::Departments << three << true << withoutSecond;
        QTest::newRow("titles") << ParameterListType::Titles << three << true << withoutSecond;
        QTest::newRow("salary accounts") << ParameterListType::SalaryAccounts << three << true << withoutSecond;
        QTest::newRow("Cancel keeps it") << ParameterListType::Positions << three << false << three;
        QTest::newRow("empty departments list") << ParameterListType::Departments << QStringList() << true
                                                << QStringList();
        QTest::newRow("empty positions list") << ParameterListType::Positions << QStringList() << true
                                              << QStringList();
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
        const ParameterListType other = type == ParameterListType::Positions ? ParameterListType::Titles
                                                                              : ParameterListType::Positions;
        f.addEntry(u"别的列表"_s, other);
        auto window = openWindow(type);
        if (entries.size() > 1)
            clickRow(*window, 1);

        f.module.toolkit.setNextAnswer(confirm);
        press(*window, u"Button2"_s);

        QCOMPARE(f.module.toolkit.boxes.size(), 1);
        QCOMPARE(f.module.toolkit.last().kind, Kind::Confirm);
        QCOMPARE(f.module.toolkit.last().text, deleteQuestion);
        QCOMPARE(f.module.toolkit.last().caption, u"系统提示"_s);
        QCOMPARE(f.names(type), left);
        QCOMPARE(gridTexts(*window), left);
        QCOMPARE(f.names(other), QStringList{u"别的列表"_s});
    }

    void salaryAccountIdFollowsTheHighestOfEveryList_data()
    {
        QTest::addColumn<QList<int>>("positionIds");
        QTest::addColumn<QList<int>>("expectedIds");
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
            f.addEntryWithId(id, u"职务%1"_s.arg(id), ParameterListType::Positions);
        auto window = openWindow(ParameterListType::SalaryAccounts);

        press(*window, u"Button1"_s);
        typeInto(entryBox(*window), u"基本工资"_s);
        press(*window, u"Button3"_s);   // OK on continuing
        typeInto(entryBox(*window), u"奖金"_s);
        press(*window, u"Button3"_s);

        QCOMPARE(f.db.rows(u"select id, mc from jbcsb where lx = 1 order by id"_s),
                 (QStringList{u"%1|基本工资"_s.arg(expectedIds[0]), u"%1|奖金"_s.arg(expectedIds[1])}));
    }

    void otherListsLeaveTheIdToTheDatabase()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        f.addEntryWithId(7, u"基本工资"_s, ParameterListType::SalaryAccounts);
        auto window = openWindow(ParameterListType::Titles);

        press(*window, u"Button1"_s);
        typeInto(entryBox(*window), u"工程师"_s);
        press(*window, u"Button3"_s);

        const QStringList ids = f.db.rows(u"select id from jbcsb order by id"_s);
        QCOMPARE(ids.size(), 2);
        QVERIFY(ids[1].toInt() > 7);
    }

    void leavingTheEntryBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("left");
        QTest::newRow("blanks only are emptied") << u"   "_s << QString();
        QTest::newRow("a name keeps its blanks") << u" 财务 "_s << u" 财务 "_s;
    }

    void leavingTheEntryBox()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, typed);
        QFETCH(QString, left);
        Fixture f(engine);
        auto window = openWindow(ParameterListType::Positions);
        QLineEdit *edit = entryBox(*window);
        press(*window, u"Button1"_s);
        typeInto(edit, typed);

        QTest::keyClick(edit, Qt::Key_Tab);

        QVERIFY(window->focusWidget() != edit);
        QCOMPARE(edit->text(), left);
        QVERIFY(f.module.toolkit.boxes.isEmpty());
    }

    void anEditInTheGridIsStoredOnMovingOn()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        f.addEntry(u"经理"_s, ParameterListType::Positions);
        f.addEntry(u"主管"_s, ParameterListType::Positions);
        auto window = openWindow(ParameterListType::Positions);
        DataGrid *view = grid(*window);

        clickRow(*window, 0);
        QTest::keyClick(view, Qt::Key_F2);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->selectAll();
        typeInto(editor, u"总经理"_s);
        QTest::keyClick(editor, Qt::Key_Return);
        clickRow(*window, 1);

        QVERIFY(f.module.toolkit.boxes.isEmpty());
        QCOMPARE(f.names(ParameterListType::Positions), (QStringList{u"总经理"_s, u"主管"_s}));
    }

    void twoWindowsOfOneListKeepTheirOwnCopy()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        f.addEntry(u"经理"_s, ParameterListType::Positions);
        auto first = openWindow(ParameterListType::Positions);
        auto second = openWindow(ParameterListType::Positions);

        first->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(first.get()));
        press(*first, u"Button1"_s);
        typeInto(entryBox(*first), u"主管"_s);
        press(*first, u"Button3"_s);

        QCOMPARE(gridTexts(*first), (QStringList{u"经理"_s, u"主管"_s}));
        QCOMPARE(gridTexts(*second), QStringList{u"经理"_s});

        second->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(second.get()));
        f.module.toolkit.setNextAnswer(true);
        press(*second, u"Button2"_s);
        QCOMPARE(gridTexts(*second), QStringList{u"主管"_s});
        QCOMPARE(gridTexts(*first), (QStringList{u"经理"_s, u"主管"_s}));
    }

    void aDatabaseErrorStopsTheHandler_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::newRow("submit") << u"Button3"_s;
        QTest::newRow("delete") << u"Button2"_s;
    }

    void aDatabaseErrorStopsTheHandler()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, buttonName);
        Fixture f(engine);
        f.addEntry(u"经理"_s, ParameterListType::Positions);
        auto window = openWindow(ParameterListType::Positions);
        press(*window, u"Button1"_s);
        typeInto(entryBox(*window), u"主管"_s);
        f.db.exec(u"drop table jbcsb"_s);

        press(*window, buttonName);

        QCOMPARE(f.module.toolkit.last().kind, Kind::ErrorBox);
        QVERIFY(!f.module.toolkit.texts().contains(continueQuestion));
        // The list was not run again and the window kept its state.
        QCOMPARE(gridTexts(*window), QStringList{u"经理"_s});
        QVERIFY(!button(*window, u"Button1"_s)->isEnabled());
        QVERIFY(button(*window, u"Button3"_s)->isEnabled());
        QCOMPARE(entryBox(*window)->text(), u"主管"_s);
    }

    void salaryAccountsAddedAtOnceGetDistinctIds()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        if (engine != TestEngine::PostgreSql)
            QSKIP("the race needs a second workstation holding a row lock on a server");
        Fixture f(engine);
        f.addEntryWithId(4, u"基本工资"_s, ParameterListType::SalaryAccounts);
        auto window = openWindow(ParameterListType::SalaryAccounts);

        DataSet backend(dataModule().connection());
        backend.setSql({u"select pg_backend_pid() as pid"_s});
        backend.open();
        const int ourBackend = int(backend.number(u"pid"_s));

        // The other workstation inserts the next id (5) in a transaction that
        // it commits only once our insert of the same id waits for it.
        QSemaphore otherInserted;
        std::atomic<bool> ourSubmitDone{false};
        QString otherError;
        std::thread other([&] {
            try {
                std::unique_ptr<Connection> connection = f.db.newConnection(u"other workstation"_s);
                connection->ensureOpen();
                connection->transaction([&] {
                    QSqlQuery insert(connection->database());
                    if (!insert.exec(u"insert into jbcsb (id, mc, lx) values (5, '另一工作站', 1)"_s))
                        throw std::runtime_error("insert failed");
                    otherInserted.release();
                    QSqlQuery waiting(connection->database());
                    waiting.prepare(u"select count(*) from pg_locks where pid = :pid and not granted"_s);
                    waiting.bindValue(u":pid"_s, ourBackend);
                    const QDeadlineTimer giveUp(60000);
                    while (!ourSubmitDone && !giveUp.hasExpired()) {
                        if (waiting.exec() && waiting.next() && waiting.value(0).toInt() > 0)
                            break;
                        QThread::msleep(20);
                    }
                });
            } catch (const std::exception &error) {
                otherError = QString::fromUtf8(error.what());
                otherInserted.release();
            }
        });
        otherInserted.acquire();

        press(*window, u"Button1"_s);
        typeInto(entryBox(*window), u"奖金"_s);
        f.module.toolkit.setNextAnswer(true);
        f.module.toolkit.setNextAnswer(false);
        press(*window, u"Button3"_s);
        ourSubmitDone = true;
        other.join();

        QCOMPARE(otherError, QString());
        QCOMPARE(f.module.toolkit.texts(), (QStringList{submitQuestion, continueQuestion}));
        QCOMPARE(f.db.rows(u"select id, mc from jbcsb order by id"_s),
                 (QStringList{u"4|基本工资"_s, u"5|另一工作站"_s, u"6|奖金"_s}));
        QCOMPARE(gridTexts(*window), (QStringList{u"基本工资"_s, u"另一工作站"_s, u"奖金"_s}));
    }
};

QTEST_MAIN(TestParameterList)
#include "test_parameter_list.moc"
