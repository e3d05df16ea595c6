// The workflow definitions screen driven like a user, on both engines, with
// its changes recorded in the settings trail.

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "core/errors.h"
#include "core/login_context.h"
#include "core/trail_chain.h"
#include "recording/recording_toolkit.h"
#include "support/screen_driver.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "widgets/db_lookup_combo_box.h"
#include "workflow/workflow_definitions.h"

namespace {

using Kind = RecordingToolkit::Kind;

// Shared read-back query. `rows()` gives each row as text with the columns joined by `|` and a
// null shown as `<null>`, so the expected strings tell a stage never written from one stored as
// empty text. Ordering by id lets the tests take `first()` as 请假 and `last()` as the newest
// workflow.
const QString definitions = QStringLiteral("select 名称, t1, t2, t3, t4, t5 from 工作流设置 order by id");

// Three positions and a department; two workflows, the second naming a
// position that has since been removed.
struct Fixture {
    // `module` is built from `db`, so `db` must stay declared first: members are initialised in
    // declaration order and destroyed in reverse. Without workflows the positions are still
    // inserted, so the stage boxes have choices even when the grid is empty.
    explicit Fixture(TestEngine engine, bool withWorkflows = true) : db(engine), module(db)
    {
        for (const char *position : {"部门经理", "总经理", "财务"})
            db.exec(QStringLiteral("insert into jbcsb (mc, lx) values (:mc, 3)"),
                    {{QStringLiteral("mc"), QString::fromUtf8(position)}});
        db.exec(QStringLiteral("insert into jbcsb (mc, lx) values ('销售部', 2)"));
        if (withWorkflows) {
            // t3 to t5 are left out on purpose and stay null. The screen writes an empty box as
            // empty text, so a row that still shows `<null>` was not rewritten from the boxes.
            db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2) values ('请假', '部门经理', '总经理')"));
            // 已撤销 has no row in jbcsb, so the second stage of this workflow has nothing to match
            // in its box.
            db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2) values ('报销', '财务', '已撤销')"));
        }
    }

    TestDatabase db;
    TestDataModule module;
};

// The screen, shown modeless, found by object name.
struct Screen {
    // Tests create the Fixture before the Screen. The form then finds its data when it opens, and
    // it is destroyed first, while the database and module still exist.
    Screen()
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }

    template <class Widget> Widget *get(const char *name) const
    {
        return control<Widget>(form, QString::fromLatin1(name));
    }
    DataGrid *grid() const { return get<DataGrid>("definitionGrid"); }
    QLineEdit *name() const { return get<QLineEdit>("nameEdit"); }
    DBLookupComboBox *stage(int number) const
    {
        // The temporary byte array lives until the end of the full expression, so its pointer
        // stays valid during the lookup. Stage 3 becomes `stage3Box`.
        return get<DBLookupComboBox>(QStringLiteral("stage%1Box").arg(number).toLatin1());
    }
    // Collects what the user sees in the five boxes, not what the table holds. A stored name
    // without a matching position therefore comes out as an empty string.
    QStringList shownStages() const
    {
        QStringList shown;
        for (int number = 1; number <= 5; ++number)
            shown.append(stage(number)->shownText());
        return shown;
    }
    void click(const char *button) const { get<QPushButton>(button)->click(); }
    void clickRow(int row) const { clickCell(grid(), row); }
    void choose(int number, const QString &text) const { chooseEntry(stage(number), text); }

    WorkflowDefinitionsDialog form;
};

} // namespace

class TestWorkflowDefinitions : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fills the global data table. Qt Test runs each test slot once per engine row, multiplied by
    // the slot's own `_data` rows, which is why the slots fetch `engine` with `QFETCH_GLOBAL`.
    void initTestCase_data() { addEngineRows(); }

    void opensOnTheFirstRowWithTheNameBoxUntouched()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        Screen s;
        QCOMPARE(s.form.windowTitle(), QStringLiteral("工作流设置调整"));
        // Opening selects the first row and fills the stage boxes from it, but the name box keeps
        // its initial text until a row is clicked. The add test below depends on this.
        QCOMPARE(s.name()->text(), QStringLiteral("Edit1"));
        QVERIFY(!s.get<QPushButton>("saveButton")->isEnabled());
        QStringList titles;
        for (int column = 0; column < s.grid()->model()->columnCount(); ++column)
            titles.append(s.grid()->model()->headerData(column, Qt::Horizontal).toString());
        QCOMPARE(titles, (QStringList{QStringLiteral("名称"), QStringLiteral("环节1"), QStringLiteral("环节2"),
                                      QStringLiteral("环节3"), QStringLiteral("环节4"), QStringLiteral("环节5")}));
        QCOMPARE(s.grid()->model()->rowCount(), 2);
        QCOMPARE(s.grid()->currentIndex().row(), 0);
        QCOMPARE(s.shownStages(), (QStringList{QStringLiteral("部门经理"), QStringLiteral("总经理"), {}, {}, {}}));
        // Only positions are offered.
        QCOMPARE(s.stage(3)->count(), 3);
        QCOMPARE(s.stage(3)->findText(QStringLiteral("销售部")), -1);
    }

    void boxesFollowTheRowAndOnlyAClickFillsTheName()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        Screen s;
        // Moves by keyboard first, because the current row then changes without a click. The
        // stages must follow to 报销 while the name stays Edit1; only the later click on row 0
        // copies 请假 into the name box.
        s.grid()->setFocus();
        QTest::keyClick(s.grid()->viewport(), Qt::Key_Down);
        // A stage naming a removed position shows an empty box.
        QCOMPARE(s.shownStages(), (QStringList{QStringLiteral("财务"), {}, {}, {}, {}}));
        QCOMPARE(s.name()->text(), QStringLiteral("Edit1"));
        s.clickRow(0);
        QCOMPARE(s.name()->text(), QStringLiteral("请假"));
        QCOMPARE(s.shownStages().first(), QStringLiteral("部门经理"));
        QVERIFY(f.module.toolkit.boxes.isEmpty());
    }

    void addRightAfterOpeningAddsEdit1WithTheFirstRowsStages()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        Screen s;
        s.click("addButton");
        QVERIFY(f.module.toolkit.boxes.isEmpty());
        // The three empty boxes are stored as empty text, hence the bare `|||` at the end where
        // the fixture's own rows would read `<null>`.
        QCOMPARE(f.db.rows(definitions).last(), QStringLiteral("Edit1|部门经理|总经理|||"));
        // The new row is current and the list was not re-read.
        QCOMPARE(s.grid()->model()->rowCount(), 3);
        QCOMPARE(s.grid()->currentIndex().row(), 2);
        QCOMPARE(s.shownStages().at(1), QStringLiteral("总经理"));
    }

    void addTakesTheChosenStagesAndDropsThemFromTheCurrentRow()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        Screen s;
        // Both choices are made while 请假 is current, so they are also pending edits of that row.
        // Adding must move them to the new row alone: 差旅 gets 总经理, 总经理 and 财务, with the second
        // stage taken over from what the box already showed.
        s.choose(3, QStringLiteral("财务"));
        s.choose(1, QStringLiteral("总经理"));
        s.name()->setText(QStringLiteral("差旅"));
        s.click("addButton");
        QCOMPARE(f.db.rows(definitions), (QStringList{QStringLiteral("请假|部门经理|总经理|<null>|<null>|<null>"),
                                                      QStringLiteral("报销|财务|已撤销|<null>|<null>|<null>"),
                                                      QStringLiteral("差旅|总经理|总经理|财务||")}));
        // Going back to 请假 shows 部门经理 again, so the pending choice was discarded in the grid as
        // well as kept out of the table.
        s.clickRow(0);
        QCOMPARE(s.shownStages().first(), QStringLiteral("部门经理"));
    }

    void aStageChoiceIsStoredWhenAnotherRowIsClicked()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        Screen s;
        s.choose(4, QStringLiteral("财务"));
        // Choosing a stage alone writes nothing; the row is stored when the current row changes.
        QCOMPARE(f.db.rows(definitions).first(), QStringLiteral("请假|部门经理|总经理|<null>|<null>|<null>"));
        s.clickRow(1);
        // Only t4 turns from `<null>` into 财务. The untouched t3 and t5 stay null, unlike after 保存,
        // which writes all the boxes.
        QCOMPARE(f.db.rows(definitions), (QStringList{QStringLiteral("请假|部门经理|总经理|<null>|财务|<null>"),
                                                      QStringLiteral("报销|财务|已撤销|<null>|<null>|<null>")}));
        QCOMPARE(s.name()->text(), QStringLiteral("报销"));
    }

    void closingDropsAPendingChoice()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        // Read before the form opens, so the comparison covers anything that opening, choosing or
        // closing might write.
        const QStringList before = f.db.rows(definitions);
        Screen s;
        s.choose(2, QStringLiteral("财务"));
        s.click("exitButton");
        QVERIFY(!s.form.isVisible());
        QCOMPARE(f.db.rows(definitions), before);
    }

    void changeAndSaveWritesTheBoxesAndRereads()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        Screen s;
        s.clickRow(1);
        s.click("changeButton");
        QVERIFY(s.get<QPushButton>("saveButton")->isEnabled());
        s.name()->setText(QStringLiteral("报销2"));
        s.choose(5, QStringLiteral("总经理"));
        s.click("saveButton");
        QCOMPARE(f.module.toolkit.texts(), QStringList{QStringLiteral("修改成功!")});
        // Writing all the boxes turns 报销|财务|已撤销 with three nulls into 报销2|财务||||总经理: t2 loses the
        // removed name, t3 and t4 go from null to empty text, and t5 gets the new choice.
        QCOMPARE(f.module.toolkit.last().kind, Kind::PlainNotice);
        // The removed position was shown as nothing, so it is written as empty text.
        QCOMPARE(f.db.rows(definitions).last(), QStringLiteral("报销2|财务||||总经理"));
        QVERIFY(!s.get<QPushButton>("saveButton")->isEnabled());
        // The edited row was row 1. Being back on row 0 shows that the list was read again and not
        // just refreshed in place.
        QCOMPARE(s.grid()->currentIndex().row(), 0);
        QCOMPARE(s.shownStages().first(), QStringLiteral("部门经理"));
    }

    // The time limits beside the stages: shown for the current row, stored
    // in 环节时限 by 增加 and by 保存, and moved with a renamed workflow.
    void limitsBesideTheStages()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        // Only stage 2 of 报销 has a limit, so the first row shows none and the second shows 48 in a
        // single box.
        f.db.exec(QStringLiteral("insert into 环节时限 (工作流, 环节, 时限) values ('报销', 2, 48)"));
        Screen s;
        const auto limit = [&](int number) {
            return s.get<QSpinBox>(QStringLiteral("limit%1Box").arg(number).toLatin1());
        };
        // A limit of 0 means there is none, and the box displays it as 不限.
        QCOMPARE(limit(2)->value(), 0);
        QCOMPARE(limit(2)->text(), QStringLiteral("不限"));
        s.clickRow(1);
        QCOMPARE(limit(2)->value(), 48);
        s.click("changeButton");
        // Limits are keyed by workflow name, so a rename has to carry them along. The 48 stored
        // under 报销 must reappear under 差旅报销 beside the new 8 for stage 1, with nothing left under
        // the old name and no rows for the stages at 0.
        s.name()->setText(QStringLiteral("差旅报销"));
        limit(1)->setValue(8);
        s.click("saveButton");
        const QString limits = QStringLiteral("select 工作流, 环节, 时限 from 环节时限 order by 工作流, 环节");
        QCOMPARE(f.db.rows(limits), (QStringList{"差旅报销|1|8", "差旅报销|2|48"}));
        // The list was read again: the boxes show the first row's limits, none.
        QCOMPARE(limit(2)->value(), 0);
        s.name()->setText(QStringLiteral("加班"));
        limit(3)->setValue(24);
        s.click("addButton");
        QStringList stored = f.db.rows(limits);
        // The engines may collate Chinese text differently, so `order by` alone does not give one
        // fixed order. Sorting the strings here puts 加班 first on both engines.
        stored.sort();
        QCOMPARE(stored, (QStringList{"加班|3|24", "差旅报销|1|8", "差旅报销|2|48"}));
    }

    void changeOnAnEmptyTableSavesANewWorkflow()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, false);
        Screen s;
        // With no row to change, 修改 starts a new one, and saving it inserts the workflow under the
        // same success message as an ordinary change.
        s.click("changeButton");
        s.name()->setText(QStringLiteral("新流程"));
        s.choose(1, QStringLiteral("财务"));
        s.click("saveButton");
        QCOMPARE(f.module.toolkit.texts(), QStringList{QStringLiteral("修改成功!")});
        QCOMPARE(f.db.rows(definitions), QStringList{QStringLiteral("新流程|财务||||")});
        QCOMPARE(s.grid()->model()->rowCount(), 1);
    }

    void saveWhenTheRowIsNoLongerEditedWritesNothing_data()
    {
        // Both cases leave edit mode while the save button stays enabled: moving to another row
        // ends the edit, and so does adding, which stores its own row.
        QTest::addColumn<bool>("addInstead");
        QTest::newRow("another row clicked") << false;
        QTest::newRow("a row added") << true;
    }
    void saveWhenTheRowIsNoLongerEditedWritesNothing()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(bool, addInstead);
        Fixture f(engine);
        Screen s;
        s.click("changeButton");
        if (addInstead)
            s.click("addButton");
        else
            s.clickRow(1);
        // Taken after the click or the add, so the row that adding stores belongs to the expected
        // state. Only the following save must write nothing.
        const QStringList before = f.db.rows(definitions);
        s.name()->setText(QStringLiteral("不该写入"));
        s.click("saveButton");
        QCOMPARE(f.module.toolkit.last().kind, Kind::ErrorBox);
        QCOMPARE(f.module.toolkit.last().text, NotInEditMode().message());
        QVERIFY(!f.module.toolkit.texts().contains(QStringLiteral("修改成功!")));
        QCOMPARE(f.db.rows(definitions), before);
        QVERIFY(s.get<QPushButton>("saveButton")->isEnabled());
    }

    void anEmptyNameIsRefused_data()
    {
        QTest::addColumn<QByteArray>("button");
        QTest::newRow("增加") << QByteArray("addButton");
        QTest::newRow("保存") << QByteArray("saveButton");
    }
    void anEmptyNameIsRefused()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QByteArray, button);
        Fixture f(engine);
        const QStringList before = f.db.rows(definitions);
        Screen s;
        // Pressed for both buttons: 保存 is disabled until then, and `click()` on a disabled button
        // does nothing, so that case would pass no input to the check.
        s.click("changeButton");
        s.name()->clear();
        s.click(button.constData());
        QCOMPARE(f.module.toolkit.texts(), QStringList{QStringLiteral("重要信息不能为空!")});
        QCOMPARE(f.module.toolkit.last().kind, Kind::PlainNotice);
        // The refusal comes before any write, and the save button stays enabled so the user can
        // type a name and try again.
        QCOMPARE(f.db.rows(definitions), before);
        QVERIFY(s.get<QPushButton>("saveButton")->isEnabled());
    }

    void aDatabaseErrorWhileSavingIsShownAndNothingFollows()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        Screen s;
        s.click("changeButton");
        // The view goes first because PostgreSQL refuses to drop a table that a view still depends
        // on.
        f.db.exec(QStringLiteral("drop view viw事物"));
        f.db.exec(QStringLiteral("drop table 工作流设置"));
        s.click("saveButton");
        // Exactly one box means the error was not followed by the success notice. The grid keeps
        // its two rows because the list is not read again after a failed save.
        QCOMPARE(f.module.toolkit.boxes.size(), 1);
        QCOMPARE(f.module.toolkit.last().kind, Kind::ErrorBox);
        QVERIFY(s.get<QPushButton>("saveButton")->isEnabled());
        QCOMPARE(s.grid()->model()->rowCount(), 2);
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("yes") << true << QStringList{QStringLiteral("报销|财务|已撤销|<null>|<null>|<null>")};
        QTest::newRow("no") << false
                            << QStringList{QStringLiteral("请假|部门经理|总经理|<null>|<null>|<null>"),
                                           QStringLiteral("报销|财务|已撤销|<null>|<null>|<null>")};
    }
    void deleteAsksFirst()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(bool, yes);
        QFETCH(QStringList, left);
        Fixture f(engine);
        Screen s;
        // The answer is queued before the click because the question is asked and answered inside
        // it.
        f.module.toolkit.setNextAnswer(yes);
        s.click("deleteButton");
        const RecordingToolkit::Box box = f.module.toolkit.last();
        QCOMPARE(box.kind, Kind::Question);
        QCOMPARE(box.text, QStringLiteral("删除数据将不可恢复!是否继续进行!"));
        QCOMPARE(box.caption, QStringLiteral("警告"));
        QCOMPARE(box.icon, BoxIcon::Warning);
        QCOMPARE(f.db.rows(definitions), left);
        QCOMPARE(s.grid()->model()->rowCount(), left.size());
        // Section 1 of the expected row is its t1. After a yes the boxes must show 财务 from the
        // remaining 报销; after a no they still show 部门经理.
        QCOMPARE(s.shownStages().first(), left.first().section(u'|', 1, 1));
    }

    // Each change of a definition is written to 设置记录 with the values
    // before and after, in the transaction of the change: when its trail
    // row cannot be written, the change is not stored either.
    void changesOfADefinitionAreRecorded_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("definitionsAfter");
        QTest::addColumn<QStringList>("trail");
        // Trail rows read as object, key, action, before, after, user and user kind. An added row
        // has no before and a deleted one no after, both shown as `<null>`. Null and empty stages
        // look alike inside the text, as in `t3=；`. A renamed workflow is filed under its old
        // name, here 报销.
        const QString leave = QStringLiteral("请假|部门经理|总经理|<null>|<null>|<null>");
        const QString expense = QStringLiteral("报销|财务|已撤销|<null>|<null>|<null>");
        QTest::newRow("added")
            << "add" << QStringList{leave, expense, "差旅|财务|总经理||总经理|"}
            << QStringList{"工作流|差旅|增加|<null>|名称=差旅；t1=财务；t2=总经理；t3=；t4=总经理；t5=|admin|1"};
        QTest::newRow("changed") << "change" << QStringList{leave, "报销2|财务||||总经理"}
                                 << QStringList{"工作流|报销|修改|名称=报销；t1=财务；t2=已撤销；t3=；t4=；t5=|"
                                                "名称=报销2；t1=财务；t2=；t3=；t4=；t5=总经理|admin|1"};
        QTest::newRow("deleted")
            << "delete" << QStringList{expense}
            << QStringList{"工作流|请假|删除|名称=请假；t1=部门经理；t2=总经理；t3=；t4=；t5=|<null>|admin|1"};
        QTest::newRow("added, the trail refused")
            << "add, trail refused" << QStringList{leave, expense} << QStringList{};
    }
    void changesOfADefinitionAreRecorded()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, change);
        QFETCH(QStringList, definitionsAfter);
        QFETCH(QStringList, trail);
        Fixture f(engine);
        // The trail takes its last two columns from these globals, so they are set before the
        // change and reset at the end for the tests that follow.
        LoginKind = QStringLiteral("1");
        LoginName = QStringLiteral("admin");
        Screen s;
        if (change.startsWith(QStringLiteral("add"))) {
            // Renames the trail's entry in 审计链, so that writing the next trail row fails. The
            // insert of the workflow shares that transaction and has to disappear with it.
            if (change.endsWith(QStringLiteral("refused")))
                f.db.exec(QStringLiteral("update 审计链 set 链 = '别的' || 链 where 链 like '设置记录%'"));
            s.name()->setText(QStringLiteral("差旅"));
            s.choose(1, QStringLiteral("财务"));
            s.choose(4, QStringLiteral("总经理"));
            s.click("addButton");
        } else if (change == u"change") {
            s.clickRow(1);
            s.click("changeButton");
            s.name()->setText(QStringLiteral("报销2"));
            s.choose(5, QStringLiteral("总经理"));
            s.click("saveButton");
        } else {
            f.module.toolkit.setNextAnswer(true);
            s.click("deleteButton");
        }
        QCOMPARE(f.db.rows(definitions), definitionsAfter);
        QCOMPARE(
            f.db.rows(QStringLiteral("select 对象, 键, 动作, 修改前, 修改后, 操作人, 操作人类别 from 设置记录")),
            trail);
        // An empty expected trail marks the refused case: the error is shown and the grid is back
        // to two rows. Otherwise the chain must still verify with the new row in it.
        if (trail.isEmpty()) {
            QCOMPARE(f.module.toolkit.last().kind, Kind::ErrorBox);
            QCOMPARE(s.grid()->model()->rowCount(), 2);
        } else {
            QVERIFY(!checkChain(f.db.connection(), settingsChain(), QByteArray()).broken);
        }
        resetLoginContext();
    }

    void deleteOnAnEmptyListReportsThereIsNoRow()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, false);
        Screen s;
        f.module.toolkit.setNextAnswer(true);
        s.click("deleteButton");
        // The question comes first and the missing row is noticed only after a yes, hence two
        // boxes.
        QCOMPARE(f.module.toolkit.boxes.size(), 2);
        QCOMPARE(f.module.toolkit.last().kind, Kind::ErrorBox);
        QCOMPARE(f.module.toolkit.last().text, NoCurrentRow().message());
        QVERIFY(f.db.rows(definitions).isEmpty());
    }

    void typedNamesAreStoredLiterally_data()
    {
        // Names with quotes or SQL in them must come back character for character, with both
        // existing rows intact. Two blanks count as a name, since only an empty one is refused,
        // and 请假 may be used twice.
        QTest::addColumn<QString>("name");
        QTest::newRow("quote") << QStringLiteral("O'Brien 的流程");
        QTest::newRow("statement") << QStringLiteral("x'); delete from 工作流设置; --");
        QTest::newRow("condition") << QStringLiteral("' or '1'='1");
        QTest::newRow("double quote and keyword") << QStringLiteral("\"select\" * from jbcsb");
        QTest::newRow("blanks") << QStringLiteral("  ");
        QTest::newRow("a used name") << QStringLiteral("请假");
    }
    void typedNamesAreStoredLiterally()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, name);
        Fixture f(engine);
        Screen s;
        s.name()->setText(name);
        s.click("addButton");
        QVERIFY(f.module.toolkit.boxes.isEmpty());
        const QStringList stored = f.db.rows(definitions);
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored.last(), name + QStringLiteral("|部门经理|总经理|||"));
    }
};

// Supplies `main` with the application object that widgets need. The moc file is included below
// because the `Q_OBJECT` class is defined in this source file.
QTEST_MAIN(TestWorkflowDefinitions)
#include "test_workflow_definitions.moc"
