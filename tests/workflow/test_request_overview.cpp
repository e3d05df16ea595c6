// The request overview on a real database: every stage's position and
// decision, read once, nothing written.

#include <memory>

#include <QPushButton>
#include <QTest>

#include "core/dataset.h"
#include "core/login_context.h"
#include "support/screen_driver.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "workflow/request_overview.h"

namespace {

// A null that still has the type text. It is stored as null, unlike QString(""), which would be
// stored as an empty text.
QVariant nullText() { return QVariant(QMetaType::fromType<QString>()); }

// Up to five values, the rest null: the t1..t5 or zt1..zt5 of a row.
QVariantMap fiveColumns(const QString &prefix, const QStringList &values)
{
    QVariantMap columns;
    // Every one of the five names gets a value, so the insert never has an unbound placeholder.
    // With one value, t1 holds it and t2 to t5 are null.
    for (int n = 1; n <= 5; ++n)
        columns.insert(prefix + QString::number(n), n <= values.size() ? QVariant(values[n - 1]) : nullText());
    return columns;
}

struct Office {
    explicit Office(TestEngine engine) : db(engine), module(db) {}

    void workflow(const QString &name, const QStringList &positions)
    {
        QVariantMap values = fiveColumns(QStringLiteral("t"), positions);
        values.insert(QStringLiteral("name"), name);
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2, t3, t4, t5) "
                               "values (:name, :t1, :t2, :t3, :t4, :t5)"),
                values);
    }

    int request(const QString &workflow, int stage, const QStringList &decisions)
    {
        // Stage and decisions are independent here, so a test can store a request that stands at
        // stage 1 with two decisions already made.
        QVariantMap values = fiveColumns(QStringLiteral("zt"), decisions);
        values.insert(QStringLiteral("wf"), workflow);
        values.insert(QStringLiteral("stage"), stage);
        db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节, zt1, zt2, zt3, zt4, zt5) "
                               "values (:wf, 'E01', '申请', :stage, :zt1, :zt2, :zt3, :zt4, :zt5)"),
                values);
        // The highest id is that of the row just inserted, as ids grow and nothing else inserts
        // meanwhile.
        return db.scalar(QStringLiteral("select max(id) from 事物")).toInt();
    }

    // Must stay before module, which is constructed from it and has to be destroyed first.
    TestDatabase db;
    TestDataModule module;
};

std::unique_ptr<Office> makeOffice()
{
    // Reads the engine of the current global data row, so this works only while a test function is
    // running.
    QFETCH_GLOBAL(TestEngine, engine);
    return std::make_unique<Office>(engine);
}

DataGrid *grid(QWidget &form) { return control<DataGrid>(form, QStringLiteral("requestGrid")); }

// The grid's texts of one request, cells joined with '|'.
QString shownRow(RequestOverviewDialog &form, int id)
{
    DataSet &list = form.requests;
    const int key = list.fieldIndex(QStringLiteral("id"));
    // The row number found in the data set is used on the grid's model too, as both list the
    // requests in the same order. The texts come from the model, so they are what the user sees.
    for (int row = 0; row < list.recordCount(); ++row) {
        if (list.valueAt(row, key).toInt() != id)
            continue;
        QStringList cells;
        const QAbstractItemModel *model = grid(form)->model();
        for (int column = 0; column < model->columnCount(); ++column)
            cells.append(model->index(row, column).data().toString());
        return cells.join(u'|');
    }
    // No real row can give this text, so a missing request fails the comparison with a readable
    // reason.
    return QStringLiteral("<not listed>");
}

} // namespace

// The tests store workflows and requests first and open the dialog afterwards, because it reads
// its list on opening. What is shown is compared as one joined text per request, found by its id
// and not by its place in the list.
class TestRequestOverview : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }

    void opensOnEveryRequest()
    {
        auto office = makeOffice();
        office->workflow(QStringLiteral("请假"), {QStringLiteral("部门经理")});
        office->request(QStringLiteral("请假"), 1, {});
        office->request(QStringLiteral("请假"), 2, {QStringLiteral("部门经理确认")});
        // Set although the title expected below carries no login name, unlike that of the
        // processing screen.
        LoginName = QStringLiteral("E01");

        RequestOverviewDialog form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(form.windowTitle(), QStringLiteral("员工申请"));
        QCOMPARE(form.frameGeometry(), QRect(219, 176, 745, 367));
        QCOMPARE(form.requests.recordCount(), 2);
        QCOMPARE(grid(form)->currentIndex().row(), 0);
        QStringList titles;
        for (const GridColumn &column : grid(form)->columns())
            titles.append(column.caption());
        // Thirteen columns: three of the request, five positions and five decisions. The joined
        // texts in the other tests depend on this order.
        QCOMPARE(titles, (QStringList{"工作流", "员工工号", "环节", "环节1", "环节2", "环节3", "环节4", "环节5",
                                      "环节1确认", "环节2确认", "环节3确认", "环节4确认", "环节5确认"}));
        control<QPushButton>(form, QStringLiteral("exitButton"))->click();
        QVERIFY(!form.isVisible());
        QVERIFY(office->module.toolkit.boxes.isEmpty());
    }

    void showsEveryStagesPositionAndDecision_data()
    {
        QTest::addColumn<QStringList>("positions");
        QTest::addColumn<int>("stage");
        QTest::addColumn<QStringList>("decisions");
        QTest::addColumn<QString>("shown");
        const QStringList five{"组长", "主任", "部门经理", "副总", "总经理"};
        // Stage 6 means that the fifth stage is passed. The rejection at stage 3 has not stopped
        // the request, and it stays visible among the confirmations.
        QTest::newRow("passed all five stages")
            << five << 6 << QStringList{"组长确认", "主任确认", "部门经理驳回", "副总确认", "总经理确认"}
            << "全程|E01|6|组长|主任|部门经理|副总|总经理|组长确认|主任确认|部门经理驳回|副总确认|总经理确认";
        QTest::newRow("rejected stage, already at the next")
            << five << 3 << QStringList{"组长确认", "主任驳回"}
            << "全程|E01|3|组长|主任|部门经理|副总|总经理|组长确认|主任驳回|||";
        // The stage number doesn't limit what is shown: at stage 1 the decisions of stages 1 and 2
        // still appear.
        QTest::newRow("changed after decisions, back at stage 1")
            << five << 1 << QStringList{"组长确认", "主任确认"}
            << "全程|E01|1|组长|主任|部门经理|副总|总经理|组长确认|主任确认|||";
        // Stage 2 holds an empty text, stages 4 and 5 hold null; both give an empty cell.
        QTest::newRow("stages without a position")
            << QStringList{"组长", "", "部门经理"} << 2 << QStringList{"组长确认"}
            << "全程|E01|2|组长||部门经理|||组长确认||||";
    }
    void showsEveryStagesPositionAndDecision()
    {
        QFETCH(QStringList, positions);
        QFETCH(int, stage);
        QFETCH(QStringList, decisions);
        QFETCH(QString, shown);
        auto office = makeOffice();
        office->workflow(QStringLiteral("全程"), positions);
        const int id = office->request(QStringLiteral("全程"), stage, decisions);

        RequestOverviewDialog form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QCOMPARE(shownRow(form, id), shown);
    }

    void readsOnceAndCannotBeEdited()
    {
        auto office = makeOffice();
        office->workflow(QStringLiteral("请假"), {QStringLiteral("部门经理")});
        const int id = office->request(QStringLiteral("请假"), 1, {});
        // Thirteen cells make twelve separators, so the empty ones are counted as well.
        const QString before = QStringLiteral("请假|E01|1|部门经理|||||||||");
        const QString after = QStringLiteral("请假|E01|2|部门经理|||||部门经理确认||||");

        RequestOverviewDialog form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Column 2 is 环节, the value a decision would change.
        const QModelIndex cell = grid(form)->model()->index(0, 2);
        QVERIFY(!(grid(form)->model()->flags(cell) & Qt::ItemIsEditable));

        // Decided elsewhere while the overview is open: seen at the next opening.
        office->db.exec(QStringLiteral("update 事物 set zt1 = '部门经理确认', 环节 = 2 where id = :id"),
                        {{"id", id}});
        // The open dialog still shows what it read before the update; only the second dialog,
        // which reads anew, shows stage 2 and the decision.
        QCOMPARE(shownRow(form, id), before);
        form.close();
        RequestOverviewDialog again;
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(shownRow(again, id), after);
    }
};

QTEST_MAIN(TestRequestOverview)
#include "test_request_overview.moc"
