// One request from its workflow's definition to its last stage, through the
// screens its users work with, on a real database.

#include <functional>
#include <utility>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/login_dialog.h"
#include "app/main_window.h"
#include "core/login_context.h"
#include "core/password.h"
#include "params/parameter_list.h"
#include "personnel/employee_entry.h"
#include "support/screen_driver.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "widgets/screen_openers.h"
#include "workflow/request_overview.h"
#include "workflow/request_processing.h"
#include "workflow/request_submission.h"
#include "workflow/workflow_definitions.h"

namespace {

const QString successText = QStringLiteral("确认成功,进入下一环节!");
const QString finishedText = QStringLiteral("该申请已经完成全部环节，不能再处理。");

struct Person {
    QString number;
    QString name;
    QString position;
    QString password;
};

const Person requester{"E01", "张三", "职员", "pw1"};
const Person teamLeader{"E02", "李四", "组长", "pw2"};
const Person manager{"E03", "王五", "部门经理", "pw3"};
const Person director{"E04", "赵六", "总经理", "pw4"};
const QList<Person> staff{requester, teamLeader, manager, director};

QPushButton *button(QWidget &form, const char *name)
{
    return control<QPushButton>(form, QString::fromLatin1(name));
}
QLineEdit *edit(QWidget &form, const char *name) { return control<QLineEdit>(form, QString::fromLatin1(name)); }
QComboBox *box(QWidget &form, const char *name) { return control<QComboBox>(form, QString::fromLatin1(name)); }
DataGrid *grid(QWidget &form) { return control<DataGrid>(form, QStringLiteral("requestGrid")); }

// A database that holds nothing but the administrator's account.
struct Office {
    explicit Office(TestEngine engine) : db(engine), module(db)
    {
        db.exec(QStringLiteral("insert into yhklb (dlyh, pswd) values ('system', :pswd)"),
                {{"pswd", hashPassword(QStringLiteral("admin"))}});
    }

    QStringList requests()
    {
        return db.rows(QStringLiteral("select 工作流, Ygh, 状态, 环节, zt1, zt2, zt3, zt4, zt5 from 事物"));
    }

    TestDatabase db;
    TestDataModule module;
};

// One login through the login dialog; the login context keeps who it was.
// Each login stands for a run of the program of its own.
void logIn(const QString &name, const QString &password, bool asEmployee)
{
    resetLoginContext();
    LoginDialog dialog;
    dialog.show();
    control<QCheckBox>(dialog, QStringLiteral("employeeLoginBox"))->setChecked(asEmployee);
    edit(dialog, "userNameEdit")->setText(name);
    edit(dialog, "passwordEdit")->setText(password);
    button(dialog, "okButton")->click();
    QVERIFY2(dialog.mainWindow(), qPrintable(name));
}

void logInAsAdministrator() { logIn(QStringLiteral("system"), QStringLiteral("admin"), false); }

void logInAs(const Person &person) { logIn(person.number, person.password, true); }

// The administrator keeps the positions in 职务维护.
void keepPositions()
{
    PositionListWindow positions;
    positions.show();
    for (const Person &person : staff) {
        button(positions, "addButton")->click();
        edit(positions, "entryNameEdit")->setText(person.position);
        button(positions, "submitButton")->click();
    }
}

// The administrator enters the employees in 员工基本信息输入, one after another.
void keepEmployees()
{
    EmployeeEntryWindow employees;
    employees.show();
    QVERIFY(QTest::qWaitForWindowExposed(&employees));
    button(employees, "addButton")->click();
    for (const Person &person : staff) {
        edit(employees, "employeeNumberEdit")->setText(person.number);
        edit(employees, "nameEdit")->setText(person.name);
        edit(employees, "passwordEdit")->setText(person.password);
        chooseEntry(box(employees, "positionBox"), person.position);
        button(employees, "submitButton")->click();
    }
}

// The administrator defines the workflow 请假 of three stages in 工作流设置.
void defineLeaveWorkflow()
{
    WorkflowDefinitionsDialog definitions;
    definitions.show();
    QVERIFY(QTest::qWaitForWindowExposed(&definitions));
    control<QLineEdit>(definitions, QStringLiteral("nameEdit"))->setText(QStringLiteral("请假"));
    chooseEntry(box(definitions, "stage1Box"), teamLeader.position);
    chooseEntry(box(definitions, "stage2Box"), manager.position);
    chooseEntry(box(definitions, "stage3Box"), director.position);
    button(definitions, "addButton")->click();
    button(definitions, "exitButton")->click();
}

// The requester submits a leave request in 工作流提交添加.
void submitLeaveRequest()
{
    RequestSubmissionDialog submission;
    submission.show();
    QVERIFY(QTest::qWaitForWindowExposed(&submission));
    chooseEntry(box(submission, "workflowBox"), QStringLiteral("请假"));
    chooseEntry(box(submission, "employeeNumberBox"), requester.number);
    chooseEntry(box(submission, "statusBox"), QStringLiteral("申请"));
    button(submission, "addButton")->click();
    button(submission, "exitButton")->click();
}

// The requester changes his request in 工作流提交添加.
void changeLeaveRequest()
{
    RequestSubmissionDialog submission;
    submission.show();
    QVERIFY(QTest::qWaitForWindowExposed(&submission));
    DataGrid *view = grid(submission);
    clickCell(view, 0);
    button(submission, "changeButton")->click();
    chooseEntry(box(submission, "statusBox"), QStringLiteral("申请"));
    button(submission, "saveButton")->click();
    button(submission, "exitButton")->click();
}

// 工作流处理 as the user logged in opens it, with the one request clicked.
struct Processing {
    Processing()
    {
        form.show();
        clickTheRequest();
    }

    void clickTheRequest()
    {
        DataGrid *view = grid(form);
        clickCell(view, 0);
    }

    bool mayDecide()
    {
        return button(form, "confirmButton")->isVisible() && button(form, "saveButton")->isVisible();
    }

    void decide(int offeredItem)
    {
        button(form, "confirmButton")->click();
        control<QComboBox>(form, QStringLiteral("decisionBox"))->setCurrentIndex(offeredItem);
        button(form, "saveButton")->click();
    }

    RequestProcessingDialog form;
};

// The overview's texts of the one request, cells joined with '|'.
QString overviewOfTheRequest()
{
    RequestOverviewDialog overview;
    overview.show();
    QStringList cells;
    const QAbstractItemModel *model = grid(overview)->model();
    if (model->rowCount() != 1)
        return QStringLiteral("%1 rows listed").arg(model->rowCount());
    for (int column = 0; column < model->columnCount(); ++column)
        cells.append(model->index(0, column).data().toString());
    return cells.join(u'|');
}

// Chooses a menu entry and acts inside the modal screen it opens, then
// closes it with 退出; returns when the screen is gone.
template <class Screen> void chooseAndAct(QAction *entry, const std::function<void(Screen &)> &act)
{
    bool acted = false;
    QTimer::singleShot(0, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *screen = qobject_cast<Screen *>(modal)) {
            act(*screen);
            acted = true;
            button(*screen, "exitButton")->click();
        } else if (modal) {
            modal->close();
        }
    });
    entry->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(acted);
}

} // namespace

class TestRequestRoad : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }

    void requestTravelsThroughEveryStage()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Office office(engine);
        RecordingToolkit &boxes = office.module.toolkit;
        logInAsAdministrator();
        keepPositions();
        keepEmployees();
        QCOMPARE(office.db.rows(QStringLiteral("select Ygh, Xm, Zw from ygzlb order by Ygh")),
                 (QStringList{"E01|张三|职员", "E02|李四|组长", "E03|王五|部门经理", "E04|赵六|总经理"}));
        defineLeaveWorkflow();
        QCOMPARE(office.db.rows(QStringLiteral("select 名称, t1, t2, t3, t4, t5 from 工作流设置")),
                 QStringList{"请假|组长|部门经理|总经理||"});
        logInAs(requester);
        submitLeaveRequest();
        QCOMPARE(office.requests(), QStringList{"请假|E01|申请|1|<null>|<null>|<null>|<null>|<null>"});
        boxes.clear();

        // Only the holder of the current stage may decide it; the requester
        // and later stages' holders see the request without the buttons.
        for (const Person &person : {requester, manager, director}) {
            logInAs(person);
            QVERIFY2(!Processing().mayDecide(), qPrintable(person.position));
        }

        // Stage 1 confirmed, stage 2 rejected, stage 3 confirmed: a rejection
        // moves the request on like a confirmation.
        const QList<std::pair<Person, int>> decisions{{teamLeader, 0}, {manager, 1}, {director, 0}};
        for (const auto &[person, item] : decisions) {
            logInAs(person);
            Processing screen;
            QVERIFY2(screen.mayDecide(), qPrintable(person.position));
            screen.decide(item);
            QCOMPARE(boxes.last().text, successText);
        }
        QCOMPARE(office.requests(), QStringList{"请假|E01|申请|4|组长确认|部门经理驳回|总经理确认|<null>|<null>"});

        // Stages 4 and 5 have no position: no employee with one can decide
        // them, the administrator can.
        logInAs(director);
        QVERIFY(!Processing().mayDecide());
        logInAsAdministrator();
        {
            Processing screen;
            QVERIFY(screen.mayDecide());
            screen.decide(0);
            screen.clickTheRequest();
            QVERIFY(screen.mayDecide());
            screen.decide(0);
            QCOMPARE(boxes.last().text, successText);

            // Past its last stage the request can no longer be decided.
            screen.clickTheRequest();
            QVERIFY(!screen.mayDecide());
            QCOMPARE(boxes.last().text, finishedText);
        }
        QCOMPARE(office.requests(), QStringList{"请假|E01|申请|6|组长确认|部门经理驳回|总经理确认|确认|确认"});
        for (const RecordingToolkit::Box &box : boxes.boxes)
            QCOMPARE(box.kind, RecordingToolkit::Kind::PlainNotice);

        // Everybody follows it with every position and decision.
        logInAs(requester);
        QCOMPARE(overviewOfTheRequest(),
                 QStringLiteral("请假|E01|6|组长|部门经理|总经理|||组长确认|部门经理驳回|总经理确认|确认|确认"));

        // Changed by its employee, it starts again at stage 1; the earlier
        // decisions stay until the stages are decided again.
        changeLeaveRequest();
        QCOMPARE(boxes.last().text, QStringLiteral("修改成功!"));
        QCOMPARE(overviewOfTheRequest(),
                 QStringLiteral("请假|E01|1|组长|部门经理|总经理|||组长确认|部门经理驳回|总经理确认|确认|确认"));
        logInAs(teamLeader);
        Processing screen;
        QVERIFY(screen.mayDecide());
        screen.decide(1);
        QCOMPARE(office.requests(), QStringList{"请假|E01|申请|2|组长驳回|部门经理驳回|总经理确认|确认|确认"});
    }

    void menuOpensFreshModalScreens()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Office office(engine);
        office.db.exec(QStringLiteral("insert into 工作流设置 (名称, t1) values ('请假', '')"));
        office.db.exec(
            QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('请假', 'E01', '申请', 1)"));
        logInAsAdministrator();
        MainWindow main(nullptr);

        chooseAndAct<RequestProcessingDialog>(main.entry(QStringLiteral("actionRequestProcessing")),
                                              [&](RequestProcessingDialog &screen) {
                                                  QVERIFY(screen.isModal());
                                                  QCOMPARE(screen.parentWidget(), &main);
                                                  QCOMPARE(screen.windowTitle(), QStringLiteral("员工申请system"));
                                                  DataGrid *view = grid(screen);
                                                  clickCell(view, 0);
                                                  QVERIFY(button(screen, "confirmButton")->isVisible());
                                              });
        QVERIFY(modalInstance<RequestProcessingDialog>().isNull());
        // The next choice builds a new screen: nothing decidable before a click.
        chooseAndAct<RequestProcessingDialog>(
            main.entry(QStringLiteral("actionRequestProcessing")),
            [&](RequestProcessingDialog &screen) { QVERIFY(!button(screen, "confirmButton")->isVisible()); });

        chooseAndAct<RequestOverviewDialog>(main.entry(QStringLiteral("actionRequestOverview")),
                                            [&](RequestOverviewDialog &screen) {
                                                QVERIFY(screen.isModal());
                                                QCOMPARE(screen.parentWidget(), &main);
                                                QCOMPARE(grid(screen)->model()->rowCount(), 1);
                                            });
        QVERIFY(modalInstance<RequestOverviewDialog>().isNull());
        office.db.exec(
            QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('请假', 'E02', '申请', 1)"));
        chooseAndAct<RequestOverviewDialog>(
            main.entry(QStringLiteral("actionRequestOverview")),
            [&](RequestOverviewDialog &screen) { QCOMPARE(grid(screen)->model()->rowCount(), 2); });
        QVERIFY(office.module.toolkit.boxes.isEmpty());
    }
};

QTEST_MAIN(TestRequestRoad)
#include "test_request_road.moc"
