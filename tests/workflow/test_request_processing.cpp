// The processing screen on a real database: the stage test, the decision and
// what keeps a stage from being decided twice.

#include <memory>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/app_info.h"
#include "core/dataset.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "support/screen_driver.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "widgets/db_lookup_combo_box.h"
#include "workflow/request_processing.h"

namespace {

// The message texts are compared in full, so a change of wording in the program has to be made
// here too.
const QString finishedText = QStringLiteral("该申请已经完成全部环节，不能再处理。");
const QString successText = QStringLiteral("确认成功,进入下一环节!");
const QString missingText = QStringLiteral("重要信息不能为空!");

using Kind = RecordingToolkit::Kind;

// A typed null, stored as null and printed by stateOf as <null>. The stage test has a case for
// null and one for the empty text, so the two must stay apart.
QVariant nullText() { return QVariant(QMetaType::fromType<QString>()); }

// A database with employees, workflows and requests, and the program's data
// module on it.
struct Office {
    // The module works on db, so db is declared first below and destroyed last.
    explicit Office(TestEngine engine) : db(engine), module(db) {}

    void employee(const QString &number, const QString &name, const QString &position)
    {
        // Only the tests that check the employee's name need a row here. The others use numbers
        // such as E01 without one, as the request list doesn't depend on it.
        db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd) values (:ygh, :xm, :zw, '')"),
                {{"ygh", number}, {"xm", name}, {"zw", position}});
    }

    // Stages beyond the positions given stay null.
    void workflow(const QString &name, const QVariantList &positions)
    {
        // The positions are variants so that a test can store an empty text, a null or a text with
        // a trailing blank as it stands.
        QVariantMap values{{"name", name}};
        for (int stage = 1; stage <= 5; ++stage) {
            values.insert(QStringLiteral("t%1").arg(stage),
                          stage <= positions.size() ? positions[stage - 1] : nullText());
        }
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2, t3, t4, t5) "
                               "values (:name, :t1, :t2, :t3, :t4, :t5)"),
                values);
    }

    int request(const QString &workflow, const QString &number, const QVariant &stage,
                const QVariantList &decisions = {})
    {
        // The stage is a variant for the same reason: the tests for finished requests store null,
        // 0 and -1 through it.
        QVariantMap values{{"wf", workflow}, {"ygh", number}, {"stage", stage}};
        // Decisions fill zt1 onwards and the rest become null, so two decisions leave zt3 to zt5
        // open.
        for (int n = 1; n <= 5; ++n) {
            values.insert(QStringLiteral("zt%1").arg(n), n <= decisions.size() ? decisions[n - 1] : nullText());
        }
        db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节, zt1, zt2, zt3, zt4, zt5) "
                               "values (:wf, :ygh, '申请', :stage, :zt1, :zt2, :zt3, :zt4, :zt5)"),
                values);
        return db.scalar(QStringLiteral("select max(id) from 事物")).toInt();
    }

    // 环节 and zt1..zt5 of a request, or nothing when it is gone.
    QStringList stateOf(int id)
    {
        // Gives one text of six fields, such as "3|<null>|<null>|<null>|<null>|<null>" for an
        // undecided request at stage 3. This reads the table directly, so it shows what was stored
        // and not what the screen holds.
        return db.rows(QStringLiteral("select 环节, zt1, zt2, zt3, zt4, zt5 from 事物 where id = :id"),
                       {{"id", id}});
    }

    TestDatabase db;
    TestDataModule module;
};

std::unique_ptr<Office> makeOffice()
{
    // Takes the engine from the global data row, so each test and each of its data rows gets a
    // fresh database on the engine being run.
    QFETCH_GLOBAL(TestEngine, engine);
    return std::make_unique<Office>(engine);
}

QPushButton *button(QWidget &form, const char *name)
{
    return control<QPushButton>(form, QString::fromLatin1(name));
}
QComboBox *combo(QWidget &form, const char *name) { return control<QComboBox>(form, QString::fromLatin1(name)); }
QLineEdit *edit(QWidget &form, const char *name) { return control<QLineEdit>(form, QString::fromLatin1(name)); }
DataGrid *grid(QWidget &form) { return control<DataGrid>(form, QStringLiteral("requestGrid")); }

// The list row of a request; -1 when the list does not hold it.
int rowOf(const DataSet &list, int id)
{
    // Looks the request up by id, since the order of the list is the database's own and need not
    // be that of insertion.
    const int key = list.fieldIndex(QStringLiteral("id"));
    for (int row = 0; row < list.recordCount(); ++row) {
        if (list.valueAt(row, key).toInt() == id)
            return row;
    }
    return -1;
}

// A mouse click on the request's row, as the user makes it.
void clickRequest(RequestProcessingDialog &form, int id) { clickCell(grid(form), rowOf(form.requests, id), 1); }

// Moves the list to the request without a click, as the arrow keys do.
void moveToRequest(RequestProcessingDialog &form, int id)
{
    DataGrid *view = grid(form);
    // Setting the current index changes the row without a mouse event, which is what separates
    // this from clickRequest.
    view->setCurrentIndex(view->model()->index(rowOf(form.requests, id), 0));
}

// Whether 确认操作 and 保存 are "shown" or "hidden"; they always go together.
QString decisionButtons(RequestProcessingDialog &form)
{
    // A widget counts as visible only while its window is, so this tells something only about a
    // form that is shown.
    const bool confirm = button(form, "confirmButton")->isVisible();
    const bool save = button(form, "saveButton")->isVisible();
    // This third text equals neither expected value, so a form that shows just one of the two
    // buttons fails whichever is expected.
    if (confirm != save)
        return QStringLiteral("only one of them shown");
    return confirm ? QStringLiteral("shown") : QStringLiteral("hidden");
}

// Types into the box's line edit key by key; Chinese included, which
// keyClicks refuses.
void typeKeyByKey(QComboBox *box, const QString &text)
{
    // The box keeps its text between requests, so it is emptied before typing.
    box->clearEditText();
    // The line edit inserts the text carried by the event, so the key code may stay unknown. "同意"
    // becomes two key clicks with one character each.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, box->lineEdit(), Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Confirms, chooses or types the decision and saves it.
void decide(RequestProcessingDialog &form, const QString &decision)
{
    // The order matters: 确认操作 starts the edit and enables 保存, and a click on a disabled button
    // does nothing. The text is set without choosing an entry, so a decision outside the list can
    // be given as well.
    button(form, "confirmButton")->click();
    combo(form, "decisionBox")->setEditText(decision);
    button(form, "saveButton")->click();
}

} // namespace

// The tests share one path: store requests, set the login globals, open the dialog, click a row,
// confirm, choose a decision and save. A click runs the stage test that shows or hides the
// buttons, confirming puts the data set into edit state, and saving tests the row again before it
// writes. The results are checked in three places: the boxes recorded by the toolkit, the state of
// the form, and the stored row.
class TestRequestProcessing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }

    void opensWithNothingToDecide_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QStringList>("decisions");
        // The decision texts are built from the user's position: 部门经理 gives 部门经理确认 and 部门经理驳回.
        // Without a position only the bare words remain.
        QTest::newRow("employee") << "0"
                                  << "E01"
                                  << "部门经理" << QStringList{"部门经理确认", "部门经理驳回"};
        QTest::newRow("administrator") << "1"
                                       << "system"
                                       << "" << QStringList{"确认", "驳回"};
    }
    void opensWithNothingToDecide()
    {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, position);
        QFETCH(QStringList, decisions);
        auto office = makeOffice();
        office->workflow(QStringLiteral("请假"), {position});
        office->workflow(QStringLiteral("报销"), {QStringLiteral("财务")});
        office->request(QStringLiteral("请假"), QStringLiteral("E01"), 1);
        office->request(QStringLiteral("报销"), QStringLiteral("E02"), 1);
        // The login values are global and have to be set before the dialog is built, because its
        // title and its decision list come from them.
        LoginKind = kind;
        LoginName = name;
        LoginPosition = position;

        RequestProcessingDialog form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        QCOMPARE(form.windowTitle(), QStringLiteral("员工申请") + name);
        QCOMPARE(form.frameGeometry(), QRect(219, 176, 745, 367));
        // Until a request is clicked the buttons stay hidden, even though the employee could
        // decide the request at 请假. Listing the requests is not enough to run the stage test.
        QVERIFY(!button(form, "confirmButton")->isVisible());
        QVERIFY(!button(form, "saveButton")->isVisible());
        QVERIFY(!button(form, "saveButton")->isEnabled());
        QVERIFY(button(form, "exitButton")->isEnabled());
        QComboBox *decision = combo(form, "decisionBox");
        // The decision box is open from the start, while the boxes that only show the request are
        // disabled.
        QVERIFY(decision->isEnabled());
        QCOMPARE(decision->currentText(), QString());
        QStringList items;
        for (int i = 0; i < decision->count(); ++i)
            items.append(decision->itemText(i));
        QCOMPARE(items, decisions);
        QVERIFY(!combo(form, "employeeNumberBox")->isEnabled());
        QCOMPARE(combo(form, "employeeNumberBox")->currentText(), QString());
        QVERIFY(!edit(form, "employeeNameEdit")->isEnabled());

        // Every request of every employee, the first one current and shown in
        // the (disabled) workflow box.
        QCOMPARE(form.requests.recordCount(), 2);
        QCOMPARE(form.requests.currentRow(), 0);
        auto *workflowBox = control<DBLookupComboBox>(form, QStringLiteral("workflowBox"));
        QVERIFY(!workflowBox->isEnabled());
        // Compared with the current row and not with a fixed name, as either request may be listed
        // first.
        QCOMPARE(workflowBox->shownText(), form.requests.text(QStringLiteral("工作流")));
        QStringList titles;
        for (const GridColumn &column : grid(form)->columns())
            titles.append(column.caption());
        // Unlike the overview, this screen lists no decision columns.
        QCOMPARE(titles, (QStringList{"工作流", "员工工号", "环节", "环节1", "环节2", "环节3", "环节4", "环节5"}));
        QVERIFY(office->module.toolkit.boxes.isEmpty());
    }

    void stageTestComparesThePositionExactly_data()
    {
        QTest::addColumn<QString>("loginPosition");
        QTest::addColumn<QVariant>("stagePosition");
        QTest::addColumn<bool>("mayDecide");
        QTest::newRow("own position") << "部门经理" << QVariant("部门经理") << true;
        QTest::newRow("another position") << "部门经理" << QVariant("总经理") << false;
        // The blank counts as a difference, so "部门经理 " belongs to somebody else than 部门经理.
        QTest::newRow("trailing blank") << "部门经理" << QVariant("部门经理 ") << false;
        QTest::newRow("letter case") << "Manager" << QVariant("manager") << false;
        // An empty stage isn't open to everybody: a user with a position fails here, and only a
        // user without one passes.
        QTest::newRow("employee, empty stage") << "部门经理" << QVariant("") << false;
        QTest::newRow("no position, empty stage") << "" << QVariant("") << true;
        // Null and empty are the same to the stage test, so both may be decided by a user without
        // a position.
        QTest::newRow("no position, null stage") << "" << nullText() << true;
        QTest::newRow("no position, held stage") << "" << QVariant("部门经理") << false;
    }
    void stageTestComparesThePositionExactly()
    {
        QFETCH(QString, loginPosition);
        QFETCH(QVariant, stagePosition);
        QFETCH(bool, mayDecide);
        auto office = makeOffice();
        office->employee(QStringLiteral("E07"), QStringLiteral("王五"), QStringLiteral("职员"));
        // Stage 1 is the user's own, so the buttons are shown before the click
        // that matters; stage 2 of the request under test holds the position.
        office->workflow(QStringLiteral("起点"), {loginPosition});
        // The position under test sits at stage 2, behind one that is not the user's. A test that
        // looked at stage 1 whatever the request says would fail the cases that may decide.
        office->workflow(QStringLiteral("请假"), {QStringLiteral("其他"), stagePosition});
        const int shownFirst = office->request(QStringLiteral("起点"), QStringLiteral("E01"), 1);
        // Stored with blanks, as an administrator may type it: the name lookup trims.
        const int tested = office->request(QStringLiteral("请假"), QStringLiteral(" E07 "), 2);
        LoginPosition = loginPosition;

        RequestProcessingDialog form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Shows the buttons first, so that "hidden" afterwards proves that the second click hid
        // them and not that they were never shown.
        clickRequest(form, shownFirst);
        QCOMPARE(decisionButtons(form), "shown");

        clickRequest(form, tested);
        QCOMPARE(decisionButtons(form), mayDecide ? "shown" : "hidden");
        // The stage is read and kept whether the user may decide or not.
        QCOMPARE(RequestProcessingDialog::lastReadStage.stored(), 2.0);
        // The number is shown as stored, with its blanks, while the name is found for the trimmed
        // E07.
        QCOMPARE(combo(form, "employeeNumberBox")->currentText(), QStringLiteral(" E07 "));
        QCOMPARE(edit(form, "employeeNameEdit")->text(), QStringLiteral("王五"));
        QVERIFY(office->module.toolkit.boxes.isEmpty());
    }

    void keyboardMovesDoNotRunTheStageTest()
    {
        auto office = makeOffice();
        office->workflow(QStringLiteral("请假"), {QStringLiteral("部门经理")});
        office->workflow(QStringLiteral("报销"), {QStringLiteral("财务")});
        const int mine = office->request(QStringLiteral("请假"), QStringLiteral("E01"), 1);
        const int other = office->request(QStringLiteral("报销"), QStringLiteral("E02"), 1);
        LoginPosition = QStringLiteral("部门经理");

        RequestProcessingDialog form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        clickRequest(form, mine);
        // The current row now belongs to 财务, yet the buttons and the employee number stay those of
        // the clicked request. What the buttons show can therefore differ from the current row,
        // and saving has to test that row itself.
        moveToRequest(form, other);
        QCOMPARE(form.requests.currentRow(), rowOf(form.requests, other));
        QCOMPARE(decisionButtons(form), "shown");
        QCOMPARE(combo(form, "employeeNumberBox")->currentText(), QStringLiteral("E01"));
    }

    void decisionIsStoredAndMovesTheRequestOn_data()
    {
        QTest::addColumn<int>("item"); // -1: typed
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter"); // typed key by key, then Enter
        QTest::addColumn<QString>("stored");
        QTest::newRow("confirm") << 0 << "" << false << "部门经理确认";
        QTest::newRow("reject") << 1 << "" << false << "部门经理驳回";
        // The blanks around the text must be stored too: a typed decision is written as it was
        // entered.
        QTest::newRow("typed text") << -1 << " 同意，请尽快办理 " << false << " 同意，请尽快办理 ";
        // Enter in an editable combo box normally adds the text to its list, which is what the
        // count at the end of the test looks for.
        QTest::newRow("typed text and Enter") << -1 << "同意" << true << "同意";
    }
    void decisionIsStoredAndMovesTheRequestOn()
    {
        QFETCH(int, item);
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        QFETCH(QString, stored);
        auto office = makeOffice();
        // Stage 3 of four is the user's. The two earlier decisions have to survive the save, and
        // the rejection at stage 2 doesn't keep stage 3 from being decided.
        office->workflow(QStringLiteral("请假"), {QStringLiteral("组长"), QStringLiteral("主任"),
                                                  QStringLiteral("部门经理"), QStringLiteral("总经理")});
        const int id = office->request(QStringLiteral("请假"), QStringLiteral("E01"), 3,
                                       {QStringLiteral("组长确认"), QStringLiteral("主任驳回")});
        // Same workflow and same stage as the decided request, so an update not limited to one id
        // would show here.
        const int untouched = office->request(QStringLiteral("请假"), QStringLiteral("E02"), 3);
        // The list joins the requests with their definitions, and saving a row must not write to
        // the definition table.
        const QStringList definitions = office->db.rows(QStringLiteral("select * from 工作流设置"));
        LoginPosition = QStringLiteral("部门经理");

        RequestProcessingDialog form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        clickRequest(form, id);
        button(form, "confirmButton")->click();
        QVERIFY(button(form, "saveButton")->isEnabled());
        QComboBox *decision = combo(form, "decisionBox");
        // Three ways to the same save: choosing an entry, typing with Enter, or setting the text
        // directly.
        if (item >= 0) {
            decision->setCurrentIndex(item);
        } else if (enter) {
            typeKeyByKey(decision, typed);
            QTest::keyClick(decision->lineEdit(), Qt::Key_Return);
        } else {
            decision->setEditText(typed);
        }
        button(form, "saveButton")->click();

        // The decision goes into the column of the stage that was read, zt3, and the stage rises
        // from 3 to 4 in the same save.
        QCOMPARE(office->stateOf(id), QStringList{"4|组长确认|主任驳回|" + stored + "|<null>|<null>"});
        QCOMPARE(office->stateOf(untouched), QStringList{"3|<null>|<null>|<null>|<null>|<null>"});
        QCOMPARE(office->db.rows(QStringLiteral("select * from 工作流设置")), definitions);
        // Exactly one box in the whole run, so nothing was reported before the success text
        // either.
        QCOMPARE(office->module.toolkit.boxes.size(), 1);
        QCOMPARE(office->module.toolkit.last().kind, Kind::PlainNotice);
        QCOMPARE(office->module.toolkit.last().text, successText);
        QCOMPARE(office->module.toolkit.last().caption, applicationTitle());

        // The list is read again, its first row current; the decision box
        // keeps the text for the next request.
        QVERIFY(!button(form, "saveButton")->isEnabled());
        QCOMPARE(form.requests.state(), DataSet::State::Browse);
        QCOMPARE(form.requests.currentRow(), 0);
        // After the re-read the first row is current, which may be the untouched request, so the
        // decided one is looked up before its stage is read.
        form.requests.moveTo(rowOf(form.requests, id));
        QCOMPARE(form.requests.number(QStringLiteral("环节")), 4.0);
        QCOMPARE(decision->currentText(), stored);
        // Typed text is no new entry: the two decision texts stay the list.
        QCOMPARE(decision->count(), 2);
    }

    void finishedRequestIsToldNotFailed_data()
    {
        QTest::addColumn<QVariant>("stage");
        QTest::addColumn<double>("readAs");
        // A workflow has five stages, so 6 is the first number with no stage behind it and the
        // value a request has after its fifth decision.
        QTest::newRow("after the fifth stage") << QVariant(6) << 6.0;
        QTest::newRow("beyond") << QVariant(7) << 7.0;
        QTest::newRow("zero") << QVariant(0) << 0.0;
        QTest::newRow("negative") << QVariant(-1) << -1.0;
        // A null stage reads as 0, so it takes the same way as a stored 0: outside 1 to 5 and not
        // to be decided.
        QTest::newRow("null") << QVariant(QMetaType::fromType<int>()) << 0.0;
    }
    void finishedRequestIsToldNotFailed()
    {
        QFETCH(QVariant, stage);
        QFETCH(double, readAs);
        auto office = makeOffice();
        office->employee(QStringLiteral("E02"), QStringLiteral("李四"), QStringLiteral("职员"));
        office->workflow(QStringLiteral("请假"), {QStringLiteral("部门经理")});
        const int open = office->request(QStringLiteral("请假"), QStringLiteral("E01"), 1);
        const int finished = office->request(QStringLiteral("请假"), QStringLiteral("E02"), stage);
        LoginPosition = QStringLiteral("部门经理");

        RequestProcessingDialog form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The open request passes first and shows the buttons, so the click on the finished one
        // has something to hide.
        clickRequest(form, open);
        QCOMPARE(decisionButtons(form), "shown");
        clickRequest(form, finished);

        QCOMPARE(decisionButtons(form), "hidden");
        // The number is kept even when no stage belongs to it, -1 included.
        QCOMPARE(RequestProcessingDialog::lastReadStage.stored(), readAs);
        // The employee's number and name are filled in although the request can't be decided: the
        // notice doesn't cut the click short.
        QCOMPARE(combo(form, "employeeNumberBox")->currentText(), QStringLiteral("E02"));
        QCOMPARE(edit(form, "employeeNameEdit")->text(), QStringLiteral("李四"));
        QCOMPARE(office->module.toolkit.boxes.size(), 1);
        QCOMPARE(office->module.toolkit.last().kind, Kind::PlainNotice);
        // An ordinary notice and not an error box, for the null stage as for stage 6.
        QCOMPARE(office->module.toolkit.last().text, finishedText);
    }

    void saveOnAFinishedRequestWritesNothing()
    {
        auto office = makeOffice();
        office->workflow(QStringLiteral("请假"), {QStringLiteral("部门经理")});
        const int open = office->request(QStringLiteral("请假"), QStringLiteral("E01"), 1);
        const int finished = office->request(QStringLiteral("请假"), QStringLiteral("E02"), 6);
        LoginPosition = QStringLiteral("部门经理");

        RequestProcessingDialog form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        clickRequest(form, open);
        // The edit starts on the open request. The arrow-key move then changes the row without a
        // stage test, so 保存 is still enabled when the finished request is current.
        button(form, "confirmButton")->click();
        combo(form, "decisionBox")->setCurrentIndex(0);
        moveToRequest(form, finished);
        button(form, "saveButton")->click();

        // Saving judges the row that is current now and not the one confirmed, and tells the user
        // that it is finished.
        QCOMPARE(office->module.toolkit.texts(), QStringList{finishedText});
        QCOMPARE(decisionButtons(form), "hidden");
        // The refusal also ends the edit and hides the buttons, so the user has to click a request
        // before going on.
        QCOMPARE(form.requests.state(), DataSet::State::Browse);
        // Neither request changes: the decision isn't written to the one confirmed earlier either.
        QCOMPARE(office->stateOf(open), QStringList{"1|<null>|<null>|<null>|<null>|<null>"});
        QCOMPARE(office->stateOf(finished), QStringList{"6|<null>|<null>|<null>|<null>|<null>"});
    }

    void incompleteDecisionIsRefused_data()
    {
        QTest::addColumn<QString>("workflow");
        QTest::addColumn<QString>("decision");
        QTest::newRow("no decision") << "请假"
                                     << "";
        // The outer join lists it with empty stages, which a user without a
        // position may decide, but the workflow box shows nothing.
        QTest::newRow("workflow no longer defined") << "已删除的流程"
                                                    << "确认";
    }
    void incompleteDecisionIsRefused()
    {
        QFETCH(QString, workflow);
        QFETCH(QString, decision);
        auto office = makeOffice();
        // The null position gives 请假 an empty first stage, which the user without a position set
        // below may decide. That way only the missing decision is left to stop the first case.
        office->workflow(QStringLiteral("请假"), {QString()});
        const int id = office->request(workflow, QStringLiteral("E01"), 1);
        LoginPosition.clear();

        RequestProcessingDialog form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        clickRequest(form, id);
        QCOMPARE(decisionButtons(form), "shown");
        // With the empty decision this clears the box and saves. In the other case the decision is
        // there and the workflow is what is missing.
        decide(form, decision);

        QCOMPARE(office->module.toolkit.texts(), QStringList{missingText});
        QCOMPARE(office->module.toolkit.last().kind, Kind::PlainNotice);
        // The edit stays open and 保存 enabled, so the user can fill in what is missing and save
        // again without confirming anew. This differs from a failed stage test, which ends the
        // edit.
        QCOMPARE(form.requests.state(), DataSet::State::Edit);
        QVERIFY(button(form, "saveButton")->isEnabled());
        QCOMPARE(office->stateOf(id), QStringList{"1|<null>|<null>|<null>|<null>|<null>"});
    }

    // The view joins a request to its definition as the database compares
    // texts; the workflow box finds the definition the same way, so a request
    // whose stages are listed can be decided.
    void workflowBoxFindsTheDefinitionTheListJoined_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<bool>("joined");
        QTest::newRow("same name") << "Leave" << true;
        // LEAVE joins the definition Leave, so the comparison of the database ignores case. A box
        // that compared exactly would stay empty, and the save would be refused as incomplete.
        QTest::newRow("other letter case") << "LEAVE" << true;
        // Both test engines keep trailing blanks in a comparison.
        QTest::newRow("trailing blank") << "Leave " << false;
    }
    void workflowBoxFindsTheDefinitionTheListJoined()
    {
        QFETCH(QString, requested);
        QFETCH(bool, joined);
        auto office = makeOffice();
        office->workflow(QStringLiteral("Leave"), {QStringLiteral("部门经理")});
        const int id = office->request(requested, QStringLiteral("E01"), 1);
        LoginPosition = QStringLiteral("部门经理");

        RequestProcessingDialog form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        clickRequest(form, id);
        // t1 comes from the joined definition. Without a match it is null and reads as an empty
        // text.
        QCOMPARE(form.requests.text(QStringLiteral("t1")), joined ? QStringLiteral("部门经理") : QString());
        auto *workflowBox = control<DBLookupComboBox>(form, QStringLiteral("workflowBox"));
        // The box shows the definition's spelling: for the request LEAVE it reads Leave.
        QCOMPARE(workflowBox->shownText(), joined ? QStringLiteral("Leave") : QString());
        // Without a definition the stage has no position, and a user who holds 部门经理 fails the test
        // on it.
        QCOMPARE(decisionButtons(form), joined ? "shown" : "hidden");
        if (!joined)
            return;
        decide(form, QStringLiteral("部门经理确认"));
        QCOMPARE(office->module.toolkit.texts(), QStringList{successText});
        // The save goes through for the other letter case too, with the stage moving from 1 to 2.
        QCOMPARE(office->stateOf(id), QStringList{"2|部门经理确认|<null>|<null>|<null>|<null>"});
    }

    void saveAfterTheReReadDecidesOnlyARowThatPasses()
    {
        auto office = makeOffice();
        office->workflow(QStringLiteral("请假"), {QStringLiteral("部门经理"), QStringLiteral("总经理")});
        office->workflow(QStringLiteral("报销"), {QStringLiteral("财务")});
        const int decided = office->request(QStringLiteral("请假"), QStringLiteral("E01"), 1);
        const int other = office->request(QStringLiteral("报销"), QStringLiteral("E02"), 1);
        LoginPosition = QStringLiteral("部门经理");

        RequestProcessingDialog form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        clickRequest(form, decided);
        // Moves the first request to stage 2, which belongs to 总经理. The other one waits for 财务, so
        // whichever row the re-read makes current is not the user's.
        decide(form, QStringLiteral("部门经理确认"));
        QCOMPARE(office->module.toolkit.texts(), QStringList{successText});

        // The buttons are still shown from the last test, now on the first
        // row, and neither request's current stage is the user's.
        QCOMPARE(decisionButtons(form), "shown");
        decide(form, QStringLiteral("部门经理确认"));
        // Still the one success text: the second save is refused without a message, and the hidden
        // buttons are the only sign of it.
        QCOMPARE(office->module.toolkit.texts(), QStringList{successText});
        QCOMPARE(decisionButtons(form), "hidden");
        QCOMPARE(form.requests.state(), DataSet::State::Browse);
        // The stage is still 2 and zt2 still null, so the second try did not decide the next stage
        // in the name of 总经理.
        QCOMPARE(office->stateOf(decided), QStringList{"2|部门经理确认|<null>|<null>|<null>|<null>"});
        QCOMPARE(office->stateOf(other), QStringList{"1|<null>|<null>|<null>|<null>|<null>"});
    }

    // The request is posted, then its trail row fails once: the list is read
    // again, and the save the user retries decides the request he clicked,
    // not the one the re-read made current.
    void aRetriedSaveDecidesTheClickedRequest()
    {
        auto office = makeOffice();
        office->workflow(QStringLiteral("请假"), {QStringLiteral("部门经理"), QStringLiteral("总经理")});
        office->request(QStringLiteral("请假"), QStringLiteral("E01"), 1);
        office->request(QStringLiteral("请假"), QStringLiteral("E02"), 1);
        const bool sqlite = office->db.engine() == TestEngine::Sqlite;
        // Both ways make the trail row of a decision fail while the request's own update succeeds.
        // The SQLite trigger refuses any insert; the constraint lets only the action 提交 in, which
        // a decision doesn't carry.
        if (sqlite)
            office->db.exec(QStringLiteral("create trigger refused before insert on 审批记录 "
                                           "begin select raise(abort, 'the disk is full'); end"));
        else
            office->db.exec(QStringLiteral("alter table 审批记录 add constraint refused check (动作 = '提交')"));
        LoginPosition = QStringLiteral("部门经理");

        RequestProcessingDialog form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The engine lists the rows in an order of its own: the user clicks
        // the second.
        const int keyColumn = form.requests.fieldIndex(QStringLiteral("id"));
        const int first = form.requests.valueAt(0, keyColumn).toInt();
        const int clicked = form.requests.valueAt(1, keyColumn).toInt();
        // The second row is clicked on purpose. With the first, a screen that simply fell back to
        // the top of the list would pass as well.
        clickRequest(form, clicked);
        decide(form, QStringLiteral("部门经理确认"));
        QCOMPARE(office->module.toolkit.boxes.size(), 1);
        QCOMPARE(office->module.toolkit.last().kind, Kind::ErrorBox);
        // The request's update is undone with the failed trail row: both belong to one
        // transaction, so no decision is stored without its trail.
        QCOMPARE(office->stateOf(clicked), QStringList{"1|<null>|<null>|<null>|<null>|<null>"});

        // The screen still stands on the clicked request, ready to save again,
        // though the list read again lists another one first.
        QCOMPARE(rowOf(form.requests, first), 0);
        QCOMPARE(form.requests.value(QStringLiteral("id")).toInt(), clicked);
        QCOMPARE(form.requests.state(), DataSet::State::Edit);
        // Which request was clicked depends on the order of the list, so the expected number is
        // read from the database.
        QCOMPARE(combo(form, "employeeNumberBox")->currentText(),
                 office->db.scalar(QStringLiteral("select Ygh from 事物 where id = :id"), {{"id", clicked}})
                     .toString());
        QVERIFY(button(form, "saveButton")->isEnabled());

        office->db.exec(sqlite ? QStringLiteral("drop trigger refused")
                               : QStringLiteral("alter table 审批记录 drop constraint refused"));
        // Only 保存 is clicked, with no new confirmation and no new choice: the edit and the
        // decision text outlived the failure.
        button(form, "saveButton")->click();
        QCOMPARE(office->module.toolkit.last().text, successText);
        QCOMPARE(office->stateOf(clicked), QStringList{"2|部门经理确认|<null>|<null>|<null>|<null>"});
        // The request that the re-read lists first stays undecided.
        QCOMPARE(office->stateOf(first), QStringList{"1|<null>|<null>|<null>|<null>|<null>"});
    }

    void saveAfterLeavingTheEditedRowIsAnError()
    {
        auto office = makeOffice();
        office->workflow(QStringLiteral("请假"), {QStringLiteral("部门经理")});
        const int first = office->request(QStringLiteral("请假"), QStringLiteral("E01"), 1);
        const int second = office->request(QStringLiteral("请假"), QStringLiteral("E02"), 1);
        LoginPosition = QStringLiteral("部门经理");

        RequestProcessingDialog form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        clickRequest(form, first);
        // Both requests are at a stage that the user may decide, so the stage test would let
        // either pass. What stops this save is the missing edit state alone.
        button(form, "confirmButton")->click();
        clickRequest(form, second); // ends the unchanged edit
        combo(form, "decisionBox")->setCurrentIndex(0);
        // The button is still enabled from the first confirmation, so the click reaches the save
        // although no row is being edited.
        button(form, "saveButton")->click();

        QCOMPARE(office->module.toolkit.boxes.size(), 1);
        QCOMPARE(office->module.toolkit.last().kind, Kind::ErrorBox);
        // The expected text is taken from the exception itself, so it follows a change of its
        // wording.
        QCOMPARE(office->module.toolkit.last().text, NotInEditMode().message());
        // Neither the confirmed request nor the one clicked afterwards gets a decision.
        QCOMPARE(office->stateOf(first), QStringList{"1|<null>|<null>|<null>|<null>|<null>"});
        QCOMPARE(office->stateOf(second), QStringList{"1|<null>|<null>|<null>|<null>|<null>"});
    }

    void stageIsKeptAcrossOpenings()
    {
        auto office = makeOffice();
        office->workflow(QStringLiteral("请假"), {QString(), QString(), QString()});
        const int id = office->request(QStringLiteral("请假"), QStringLiteral("E01"), 3);
        {
            // The inner block destroys the first dialog before the second is built, so the stage
            // can't come from a form that is still alive.
            RequestProcessingDialog form;
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            clickRequest(form, id);
            QCOMPARE(decisionButtons(form), "shown");
            button(form, "exitButton")->click();
            QVERIFY(!form.isVisible());
        }
        RequestProcessingDialog again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        // The stage is a static of the dialog class, so 3 is still there before any click in the
        // new form.
        QCOMPARE(RequestProcessingDialog::lastReadStage.stored(), 3.0);
        // The visibility of the buttons belongs to the form and is not carried over, whatever
        // stage is kept.
        QCOMPARE(decisionButtons(again), "hidden");
    }

    void closingDropsAnUnsavedDecision_data()
    {
        QTest::addColumn<QString>("way");
        // The row names double as the way to close, which the test body compares as text.
        QTest::newRow("退出") << "退出";
        QTest::newRow("title bar") << "title bar";
        QTest::newRow("Escape") << "Escape";
    }
    void closingDropsAnUnsavedDecision()
    {
        QFETCH(QString, way);
        auto office = makeOffice();
        office->workflow(QStringLiteral("请假"), {QString()});
        const int id = office->request(QStringLiteral("请假"), QStringLiteral("E01"), 1);

        RequestProcessingDialog form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        clickRequest(form, id);
        button(form, "confirmButton")->click();
        // Writes the decision into the edited row directly, so that there is a pending change to
        // drop. Confirming alone would leave the edit unchanged.
        form.requests.setValue(QStringLiteral("zt1"), QStringLiteral("确认"));
        if (way == "退出")
            button(form, "exitButton")->click();
        else if (way == "title bar")
            form.close();
        else
            QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        // Closing cancels the edit and doesn't post it, so the data set is back in browse state
        // and the stored row has no decision.
        QCOMPARE(form.requests.state(), DataSet::State::Browse);
        QCOMPARE(office->stateOf(id), QStringList{"1|<null>|<null>|<null>|<null>|<null>"});
    }

    // The user reads the request at a stage that 部门经理 decides: stage 2
    // after 组长's decision, or stage 1.
    void stageDecidedElsewhereIsNotOverwritten_data()
    {
        // The columns are the stage at which the screen reads the request, the statements run
        // elsewhere in their order, and the stored row expected at the end, empty when the request
        // is gone.
        QTest::addColumn<int>("readAt");
        QTest::addColumn<QStringList>("elsewhere");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("decided at another workstation")
            << 2 << QStringList{"update 事物 set zt2 = '部门经理驳回', 环节 = 3 where id = :id"}
            << QStringList{"3|组长确认|部门经理驳回|<null>|<null>|<null>"};
        // Going back to stage 1 keeps zt1. A save that trusted the stage it had read would put a
        // decision into zt2 and move the request to 3.
        QTest::newRow("changed by its employee") << 2 << QStringList{"update 事物 set 环节 = 1 where id = :id"}
                                                 << QStringList{"1|组长确认|<null>|<null>|<null>|<null>"};
        QTest::newRow("deleted") << 2 << QStringList{"delete from 事物 where id = :id"} << QStringList{};
        // Same stage, but the stage now belongs to 主任.
        QTest::newRow("workflow replaced at the same stage")
            << 2 << QStringList{"update 事物 set 工作流 = '加班' where id = :id"}
            << QStringList{"2|组长确认|<null>|<null>|<null>|<null>"};
        // The stage is 1 before and after, and so is the workflow. Only zt1 tells that somebody
        // decided meanwhile, so comparing the stage alone would overwrite that decision.
        QTest::newRow("decided, then sent back to stage 1")
            << 1
            << QStringList{"update 事物 set zt1 = '部门经理驳回', 环节 = 2 where id = :id",
                           "update 事物 set 环节 = 1 where id = :id"}
            << QStringList{"1|部门经理驳回|<null>|<null>|<null>|<null>"};
    }
    void stageDecidedElsewhereIsNotOverwritten()
    {
        QFETCH(int, readAt);
        QFETCH(QStringList, elsewhere);
        QFETCH(QStringList, stored);
        auto office = makeOffice();
        // Puts 部门经理 at the stage the request is read at, so the stage test passes and only the
        // change made elsewhere can stop the save.
        if (readAt == 2)
            office->workflow(QStringLiteral("请假"), {QStringLiteral("组长"), QStringLiteral("部门经理")});
        else
            office->workflow(QStringLiteral("请假"), {QStringLiteral("部门经理"), QStringLiteral("总经理")});
        office->workflow(QStringLiteral("加班"), {QStringLiteral("组长"), QStringLiteral("主任")});
        const int id = office->request(QStringLiteral("请假"), QStringLiteral("E01"), readAt,
                                       readAt == 2 ? QVariantList{QStringLiteral("组长确认")} : QVariantList{});
        LoginPosition = QStringLiteral("部门经理");

        RequestProcessingDialog form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Click, confirmation and choice all come before the change elsewhere, so the save works
        // from a row that is out of date by then.
        clickRequest(form, id);
        button(form, "confirmButton")->click();
        combo(form, "decisionBox")->setCurrentIndex(0);

        {
            // Another workstation, on a connection of its own.
            std::unique_ptr<Connection> workstation = office->db.newConnection(QStringLiteral("other"));
            for (const QString &statement : elsewhere) {
                DataSet change(*workstation);
                change.setSql({statement});
                change.bind(QStringLiteral("id"), id);
                // One row per statement: a change that hit nothing would leave the test without
                // its conflict.
                QCOMPARE(change.execute(), 1);
            }
        }
        button(form, "saveButton")->click();

        // The other workstation's row stands exactly as it left it, and a deleted request isn't
        // inserted again.
        QCOMPARE(office->stateOf(id), stored);
        QCOMPARE(office->module.toolkit.boxes.size(), 1);
        const RecordingToolkit::Box told = office->module.toolkit.last();
        // A notice with a warning icon and a caption of its own, to set it apart from the plain
        // notices for success and for finished requests.
        QCOMPARE(told.kind, Kind::Notice);
        QCOMPARE(told.icon, BoxIcon::Warning);
        QCOMPARE(told.caption, QStringLiteral("系统提示"));
        // Only the core of the message is fixed; what stands around it may change without breaking
        // the test.
        QVERIFY2(told.text.contains(QStringLiteral("其他用户已经处理了这一环节")), qPrintable(told.text));

        // The list shows what the other workstation left; nothing is pending.
        QCOMPARE(form.requests.state(), DataSet::State::Browse);
        QCOMPARE(decisionButtons(form), "hidden");
        QVERIFY(!button(form, "saveButton")->isEnabled());
        const int row = rowOf(form.requests, id);
        // For the deleted request the row is -1 and the expected list empty, so both sides are
        // false.
        QCOMPARE(row >= 0, !stored.isEmpty());
        if (row >= 0) {
            form.requests.moveTo(row);
            // The first field of the expected text is the stage, as in "3|组长确认|…", which gives 3.
            // The re-read list has to show this and not the stage read before.
            QCOMPARE(form.requests.text(QStringLiteral("环节")), stored.first().section(u'|', 0, 0));
        }
    }
};

QTEST_MAIN(TestRequestProcessing)
#include "test_request_processing.moc"
