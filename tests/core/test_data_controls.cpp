// The data-aware controls on a real SQLite database with the real schema.

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "core/dataset.h"
#include "core/errors.h"
#include "core/parameter_lists.h"
#include "core/password.h"
#include "recording/recording_toolkit.h"
#include "support/screen_driver.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "widgets/dataset_model.h"
#include "widgets/db_edit.h"
#include "widgets/db_lookup_combo_box.h"
#include "widgets/key_press.h"

namespace {

// Positions and two workflows; the second names a position since removed.
struct Fixture {
    // The rows go in before the data sets open, because a data set shows what it read at open().
    // Both then stand on their first row; for workflows that is 请假 with 总经理.
    Fixture()
    {
        db.exec(QStringLiteral("insert into jbcsb (mc, lx) values ('部门经理', 3)"));
        db.exec(QStringLiteral("insert into jbcsb (mc, lx) values ('总经理', 3)"));
        // The positions list leaves this row out: the lookup test counts 2 entries from three
        // rows.
        db.exec(QStringLiteral("insert into jbcsb (mc, lx) values ('销售部', 2)"));
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1) values ('请假', '总经理')"));
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1) values ('报销', '前台')"));
        positions.setSql(parameterListStatement(ParameterListType::Positions));
        positions.open();
        workflows.setTable(QStringLiteral("工作流设置"));
        workflows.open();
        setToolkit(&recorder);
    }
    // The destructor body runs before the members are destroyed, so the toolkit is unset while the
    // recorder still exists.
    ~Fixture() { setToolkit(nullptr); }

    // Must stay the first member: the two data sets below take their connection from it when
    // constructed and are destroyed before it.
    TestDatabase db{TestEngine::Sqlite};
    DataSet positions{db.connection()};
    DataSet workflows{db.connection()};
    RecordingToolkit recorder;
};

// The result is in viewport coordinates, so clicks have to be sent to the viewport and not to the
// view. The cell must be scrolled into sight for a click to hit it.
QPoint cellCentre(QTableView &view, int row, int column)
{
    return view.visualRect(view.model()->index(row, column)).center();
}

} // namespace

class TestDataControls : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookupShowsTheEntryWhoseKeyEqualsTheField()
    {
        Fixture f;
        DBLookupComboBox box;
        box.setListSource(&f.positions, QStringLiteral("mc"), QStringLiteral("mc"));
        box.bind(&f.workflows, QStringLiteral("t1"));
        QCOMPARE(box.count(), 2);
        QCOMPARE(box.shownText(), QStringLiteral("总经理"));
        f.workflows.next(); // names a position that is not in the list
        // With no matching entry nothing is selected, and the blank text keeps the box from
        // passing off another position as the stored one.
        QCOMPARE(box.currentIndex(), -1);
        QCOMPARE(box.shownText(), QString());
    }

    // A key the database joins on is found as the database compares; other
    // keys must equal the field exactly.
    void lookupMatchesStoredKeysAsTheDatabaseCompares_data()
    {
        QTest::addColumn<QString>("field");
        // exactly is the text shown under plain equality, asStored the text after
        // matchKeysAsStored(); an empty string means that no entry was found.
        QTest::addColumn<QString>("exactly");
        QTest::addColumn<QString>("asStored");
        QTest::newRow("same text") << QStringLiteral("Manager") << QStringLiteral("Manager")
                                   << QStringLiteral("Manager");
        // MANAGER finds Manager only under the SQLite rule, and the box then shows the entry's own
        // spelling, not the field's.
        QTest::newRow("letter case") << QStringLiteral("MANAGER") << QString() << QStringLiteral("Manager");
        // The blank counts under both rules: letter case is folded for SQLite, but trailing blanks
        // are not dropped.
        QTest::newRow("trailing blank") << QStringLiteral("Manager ") << QString() << QString();
        QTest::newRow("not listed") << QStringLiteral("前台") << QString() << QString();
    }
    void lookupMatchesStoredKeysAsTheDatabaseCompares()
    {
        QFETCH(QString, field);
        QFETCH(QString, exactly);
        QFETCH(QString, asStored);
        Fixture f;
        f.db.exec(QStringLiteral("insert into jbcsb (mc, lx) values ('Manager', 3)"));
        f.db.exec(QStringLiteral("update 工作流设置 set t1 = :t1 where 名称 = '请假'"),
                  {{QStringLiteral("t1"), field}});
        // Both sets were opened by the fixture before these changes and have to read again to see
        // them.
        f.positions.close();
        f.positions.open();
        f.workflows.close();
        f.workflows.open();
        DBLookupComboBox box;
        box.setListSource(&f.positions, QStringLiteral("mc"), QStringLiteral("mc"));
        box.bind(&f.workflows, QStringLiteral("t1"));
        QCOMPARE(box.shownText(), exactly);
        box.matchKeysAsStored(f.db.connection().engine());
        QCOMPARE(box.shownText(), asStored);
        f.workflows.next();
        f.workflows.prior(); // found again on every row change
        QCOMPARE(box.shownText(), asStored);
        // Finding an entry is no choice by the user. Were MANAGER replaced by the found Manager,
        // the row would be in Edit and the next move would store the other spelling.
        QCOMPARE(f.workflows.state(), DataSet::State::Browse);
    }

    void lookupChoiceEditsTheRowAndIsPostedOnMoving()
    {
        Fixture f;
        DBLookupComboBox box;
        box.setListSource(&f.positions, QStringLiteral("mc"), QStringLiteral("mc"));
        box.bind(&f.workflows, QStringLiteral("t1"));
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.setFocus();
        QTest::keyClick(&box, Qt::Key_Up); // from 总经理 to 部门经理, as a user chooses
        QCOMPARE(f.workflows.state(), DataSet::State::Edit);
        QCOMPARE(f.workflows.text(QStringLiteral("t1")), QStringLiteral("部门经理"));
        QCOMPARE(f.db.scalar(QStringLiteral("select t1 from 工作流设置 where 名称 = '请假'")).toString(),
                 QStringLiteral("总经理"));
        f.workflows.next();
        QCOMPARE(f.db.scalar(QStringLiteral("select t1 from 工作流设置 where 名称 = '请假'")).toString(),
                 QStringLiteral("部门经理"));
        // The box now stands on the second row, and refreshing it must not write the earlier
        // choice there.
        QCOMPARE(f.db.scalar(QStringLiteral("select t1 from 工作流设置 where 名称 = '报销'")).toString(),
                 QStringLiteral("前台"));
    }

    void unboundLookupRemembersTheChoiceAndCanBeCleared()
    {
        Fixture f;
        DBLookupComboBox box;
        box.setListSource(&f.positions, QStringLiteral("mc"), QStringLiteral("mc"));
        box.setAllowClear(true);
        // One blank entry plus the two positions: index 0 clears the choice, index 2 is 总经理.
        QCOMPARE(box.count(), 3);
        box.setCurrentIndex(2);
        QCOMPARE(box.keyValue(), QStringLiteral("总经理"));
        // The list's rows are read anew, so the box has to hold the key by itself and find its
        // entry again after open().
        f.positions.close();
        f.positions.open(); // a re-read list keeps the choice
        QCOMPARE(box.keyValue(), QStringLiteral("总经理"));
        box.setCurrentIndex(0);
        QCOMPARE(box.keyValue(), QString());
        // The box has a list source but no bound field, so no choice made here may start an edit.
        QCOMPARE(f.workflows.state(), DataSet::State::Browse);
    }

    void gridTellsMouseClicksButNotKeyboardMoves()
    {
        Fixture f;
        DataGrid grid;
        grid.setDataSet(&f.workflows);
        grid.setColumns({{QStringLiteral("名称"), QStringLiteral("名称"), 120},
                         {QStringLiteral("t1"), QStringLiteral("环节1"), 80},
                         {QStringLiteral("t2"), QString(), 80}});
        grid.resize(400, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        QCOMPARE(grid.model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("t2"));

        QSignalSpy clicks(&grid, &DataGrid::cellClicked);
        // One click does two things: it moves the data set to row 1 and emits cellClicked with the
        // column.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cellCentre(grid, 1, 1));
        QCOMPARE(f.workflows.currentRow(), 1);
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(clicks.first().at(0).value<GridColumn>().field, QStringLiteral("t1"));

        QTest::keyClick(grid.viewport(), Qt::Key_Up);
        QCOMPARE(f.workflows.currentRow(), 0);
        QCOMPARE(clicks.count(), 1);

        f.workflows.last(); // the data set moves the grid, too
        QCOMPARE(grid.currentIndex().row(), 1);

        // The row indicator stands on the current row, a star on a new one.
        auto indicators = [&] {
            return QStringList{grid.model()->headerData(0, Qt::Vertical).toString(),
                               grid.model()->headerData(1, Qt::Vertical).toString()};
        };
        QCOMPARE(indicators(), (QStringList{QString(), QStringLiteral("▶")}));
        f.workflows.first();
        QCOMPARE(indicators(), (QStringList{QStringLiteral("▶"), QString()}));
        f.workflows.append();
        QCOMPARE(grid.model()->headerData(2, Qt::Vertical).toString(), QStringLiteral("*"));
    }

    void gridMasksPasswordsAndLeavesInvisibleColumnsOut()
    {
        TestDatabase db(TestEngine::Sqlite);
        db.exec(QStringLiteral("insert into yhklb (dlyh, pswd) values ('admin', 'secret')"));
        DataSet accounts(db.connection());
        // The star brings in pswd without naming it, and the blanks and letter case are uneven;
        // neither may keep the column from being masked.
        accounts.setSql({QStringLiteral("select *  From yhklb")});
        accounts.open();
        DataGrid grid;
        grid.setDataSet(&accounts);
        // After the width come two flags: whether the column is visible and whether it holds a
        // password.
        grid.setColumns({{QStringLiteral("dlyh"), QStringLiteral("用户名")},
                         {QStringLiteral("pswd"), QStringLiteral("密码"), 64, true, true},
                         {QStringLiteral("dlyh"), QStringLiteral("隐藏"), 64, false}});
        // The model numbers visible columns only, so pswd is column 1 there, while columns() still
        // gives the full list of 3.
        QCOMPARE(grid.model()->columnCount(), 2);
        // passwordMask() takes no argument, so the shown text cannot reveal the length of the
        // password.
        QCOMPARE(grid.model()->index(0, 1).data().toString(), passwordMask());
        QCOMPARE(grid.columns().size(), 3);
    }

    void gridKeepsTheWidthsTheUserSetWhileItIsOpen()
    {
        Fixture f;
        DataGrid grid;
        grid.setDataSet(&f.workflows);
        // t2 is invisible, so the grid's columns 0, 1 and 2 are list entries 0, 1 and 3. Grid
        // indexes and list indexes differ from t2 onwards.
        grid.setColumns({{QStringLiteral("名称"), QStringLiteral("名称"), 120},
                         {QStringLiteral("t1"), QStringLiteral("环节1"), 80},
                         {QStringLiteral("t2"), QStringLiteral("环节2"), 90, false},
                         {QStringLiteral("t3"), QStringLiteral("环节3"), 80}});
        grid.resize(500, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        dragColumnEdge(&grid, 0, 50);
        // Grid column 2 is t3, which is list entry 3: 80 - 30 makes 50. The invisible t2 keeps its
        // 90.
        dragColumnEdge(&grid, 2, -30);
        QCOMPARE(grid.columnWidth(0), 170);

        auto widths = [&] {
            QList<int> each;
            for (const GridColumn &column : grid.columns())
                each.append(column.width);
            return each;
        };
        // What the grid tells (a report lays out from it) is what it shows.
        QCOMPARE(widths(), (QList<int>{170, 80, 90, 50}));
        // Closing takes the rows away but must not take the dragged widths with them.
        f.workflows.close();
        QCOMPARE(widths(), (QList<int>{170, 80, 90, 50}));
        f.workflows.open();
        QCOMPARE(grid.columnWidth(0), 170);
        QCOMPARE(grid.columnWidth(1), 80);
        QCOMPARE(grid.columnWidth(2), 50);
        QCOMPARE(widths(), (QList<int>{170, 80, 90, 50}));

        // A new column list starts from its own widths.
        grid.setColumns({{QStringLiteral("名称"), QStringLiteral("名称"), 120}});
        QCOMPARE(widths(), QList<int>{120});
    }

    // A list read again over the same columns changes rows only: a reset
    // would make every header new, and a screen reader's hold of the titles
    // would read blank. Other columns are a reset, with their own data.
    void modelReadAgainKeepsItsColumnsAndChangesRows()
    {
        Fixture f;
        DataSetModel model;
        // Watches the model's signals through the whole test and fails it when they do not agree
        // with the model's state, for example when rows appear without an insert being announced.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDataSet(&f.workflows);
        model.setColumns(
            {{QStringLiteral("名称"), QStringLiteral("名称")}, {QStringLiteral("t1"), QStringLiteral("环节1")}});
        // The spies start after the first setup, so resets from setDataSet() and setColumns() are
        // not counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy headerChanges(&model, &QAbstractItemModel::headerDataChanged);
        auto titles = [&] {
            return QStringList{model.headerData(0, Qt::Horizontal).toString(),
                               model.headerData(1, Qt::Horizontal).toString()};
        };

        f.workflows.close();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(titles(), (QStringList{"名称", "环节1"}));
        f.db.exec(QStringLiteral("insert into 工作流设置 (名称, t1) values ('出差', '总经理')"));
        f.workflows.open();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(2, 0).data().toString(), QStringLiteral("出差"));
        QCOMPARE(titles(), (QStringList{"名称", "环节1"}));
        QCOMPARE(resets.size(), 0);
        for (const QList<QVariant> &change : std::as_const(headerChanges))
            QCOMPARE(change.first().value<Qt::Orientation>(), Qt::Vertical); // the row indicator only

        f.workflows.close();
        // Fewer fields in another order make a different set of columns, so here one reset is due.
        f.workflows.setSql({QStringLiteral("select t1, 名称 from 工作流设置 order by id")});
        f.workflows.open();
        QCOMPARE(resets.size(), 1);
        QCOMPARE(titles(), (QStringList{"名称", "环节1"}));
        // 名称 is now the second field of the query but still column 0 of the model, because data is
        // found by field name, not by position.
        QCOMPARE(model.index(2, 0).data().toString(), QStringLiteral("出差"));
        QCOMPARE(model.index(2, 1).data().toString(), QStringLiteral("总经理"));
    }

    void modelStaysConsistentThroughEditing()
    {
        Fixture f;
        DataSetModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setDataSet(&f.workflows);
        // Without setColumns() the model takes its columns from the data set; below, 名称 is column
        // 1.
        QCOMPARE(model.rowCount(), 2);
        // The row joins the model at append(), before it is posted; post() then keeps the count at
        // 3 instead of adding the row a second time.
        f.workflows.append();
        QCOMPARE(model.rowCount(), 3);
        f.workflows.setValue(QStringLiteral("名称"), QStringLiteral("出差"));
        QCOMPARE(model.index(2, 1).data().toString(), QStringLiteral("出差"));
        f.workflows.post();
        QCOMPARE(model.rowCount(), 3);
        f.workflows.remove();
        QCOMPARE(model.rowCount(), 2);
        f.workflows.close();
        QCOMPARE(model.rowCount(), 0);
    }

    void editBoxTypingEditsTheRow()
    {
        Fixture f;
        DBEdit edit;
        edit.bind(&f.workflows, QStringLiteral("名称"));
        QCOMPARE(edit.text(), QStringLiteral("请假"));
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        edit.setFocus();
        QTest::keyClicks(&edit, QStringLiteral("2"));
        QCOMPARE(f.workflows.state(), DataSet::State::Edit);
        QCOMPARE(f.workflows.text(QStringLiteral("名称")), QStringLiteral("请假2"));
        f.workflows.next();
        QCOMPARE(edit.text(), QStringLiteral("报销"));
        QCOMPARE(f.db.scalar(QStringLiteral("select count(*) from 工作流设置 where 名称 = '请假2'")).toInt(), 1);
    }

    void keyPressHandlerSeesEnterAs13AndCanSwallow()
    {
        RecordingToolkit recorder;
        setToolkit(&recorder);
        QLineEdit edit;
        QList<int> seen;
        // The handler gets the key by reference before the edit box does: clearing it swallows the
        // key, leaving it alone lets the key through.
        onKeyPress(&edit, [&](QChar &key) {
            seen.append(key.unicode());
            if (key == u'x')
                key = QChar();
            // An exception must not pass through Qt's event handling, so it is caught on the way
            // and its message goes to the toolkit.
            if (key == QChar(13))
                throw QuorixError(QStringLiteral("回车出错"));
        });
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        QTest::keyClicks(&edit, QStringLiteral("axb"));
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(edit.text(), QStringLiteral("ab"));
        // The handler saw the x although it is missing from the text, and Return came as a
        // carriage return, 13.
        QCOMPARE(seen, (QList<int>{'a', 'x', 'b', 13}));
        QCOMPARE(recorder.last().text, QStringLiteral("回车出错"));
        setToolkit(nullptr);
    }
};

QTEST_MAIN(TestDataControls)
#include "test_data_controls.moc"
