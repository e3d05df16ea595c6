// 设置记录 on a real database: the changes of what decides who approves,
// newest first, with the values before and after; the filters; the export;
// the chain checked on the screen and found broken after an edit outside
// the program; and an older database without the settings trail.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "access/settings_changes.h"
#include "core/dataset.h"
#include "core/login_context.h"
#include "core/settings_trail.h"
#include "support/screen_driver.h"
#include "support/test_database.h"

namespace {

// Three changes by two administrators: a position added, a workflow changed,
// an employee's position changed.
struct Office {
    // The login is program-wide, so it is set before a screen is built. The three changes get ids
    // 1 to 3 in the order written here, which makes the employee's change the newest.
    explicit Office(TestEngine engine) : db(engine), module(db)
    {
        LoginKind = QStringLiteral("1");
        LoginName = QStringLiteral("admin");
        record({SettingObject::Position, QStringLiteral("经理"), SettingAction::Addition, {}, {{"mc", "经理"}}},
               QStringLiteral("admin"));
        record({SettingObject::Workflow,
                QStringLiteral("请假"),
                SettingAction::Change,
                {{"名称", "请假"}, {"t1", "组长"}},
                {{"名称", "请假"}, {"t1", "经理"}}},
               QStringLiteral("boss"));
        record({SettingObject::Employee,
                QStringLiteral("E01"),
                SettingAction::Change,
                {{"Zw", "职员"}},
                {{"Zw", "经理"}}},
               QStringLiteral("admin"));
    }
    // Puts the program-wide login back, so the next case does not start as this administrator.
    ~Office() { resetLoginContext(); }

    void record(const SettingChange &change, const QString &actor)
    {
        db.connection().transaction([&] {
            recordSettingChange(db.connection(), change, {actor, QStringLiteral("1")});
        });
    }

    // db is declared before module because module is built on it. Destruction runs in reverse, so
    // the module goes while the database still exists.
    TestDatabase db;
    TestDataModule module;
};

QStringList fieldOfRows(DataSet &rows, const QString &field)
{
    QStringList values;
    for (int row = 0; row < rows.recordCount(); ++row)
        values.append(rows.textAt(row, rows.fieldIndex(field)));
    return values;
}

// Joins two columns end to end, so one comparison checks both the number of rows and their
// content: one row gives two texts, two rows would give four.
QStringList shownChanges(DataSet &changes)
{
    return fieldOfRows(changes, QStringLiteral("对象")) + fieldOfRows(changes, QStringLiteral("修改后"));
}

} // namespace

class TestSettingsChanges : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { addEngineRows(); }

    void listsTheChangesNewestFirstWithTheirFilters()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Office office(engine);
        SettingsChangesDialog screen;
        screen.show();
        // The reverse of the order in which Office recorded them: E01 came last and is listed
        // first.
        QCOMPARE(fieldOfRows(*screen.changes(), QStringLiteral("键")), (QStringList{"E01", "请假", "经理"}));
        // Fields are shown as name=value and joined by ；. An addition has no earlier values and
        // shows an empty text.
        QCOMPARE(fieldOfRows(*screen.changes(), QStringLiteral("修改前")),
                 (QStringList{"Zw=职员", "名称=请假；t1=组长", ""}));
        QCOMPARE(fieldOfRows(*screen.changes(), QStringLiteral("修改后")),
                 (QStringList{"Zw=经理", "名称=请假；t1=经理", "mc=经理"}));

        control<QComboBox>(screen, QStringLiteral("objectBox"))->setCurrentText(QStringLiteral("员工"));
        control<QPushButton>(screen, QStringLiteral("searchButton"))->click();
        QCOMPARE(shownChanges(*screen.changes()), (QStringList{"员工", "Zw=经理"}));

        // Index 0 lifts the object filter; otherwise 员工 would still apply and hide the workflow
        // row. The blanks typed around boss must not count.
        control<QComboBox>(screen, QStringLiteral("objectBox"))->setCurrentIndex(0);
        control<QLineEdit>(screen, QStringLiteral("actorEdit"))->setText(QStringLiteral(" boss "));
        control<QPushButton>(screen, QStringLiteral("searchButton"))->click();
        QCOMPARE(shownChanges(*screen.changes()), (QStringList{"工作流", "名称=请假；t1=经理"}));

        // One opened file and no box mean that the export ran through without a question or an
        // error message.
        control<QPushButton>(screen, QStringLiteral("exportButton"))->click();
        QCOMPARE(office.module.toolkit.openedFiles.size(), 1);
        QCOMPARE(office.module.toolkit.boxes.size(), 0);
    }

    void checksItsChainAndFindsARowEditedOutsideTheProgram()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Office office(engine);
        SettingsChangesDialog screen;
        screen.show();
        auto *check = control<QPushButton>(screen, QStringLiteral("checkChainButton"));
        auto *state = control<QLabel>(screen, QStringLiteral("chainStateLabel"));
        check->click();
        QVERIFY2(state->text().startsWith(QStringLiteral("记录链完整，共 3 行")), qPrintable(state->text()));

        // Plain SQL changes the content but leaves the stored hash as it was, so the check must
        // name this row: E01 was the third change, hence id 3 and 序号 3.
        office.db.exec(QStringLiteral("update 设置记录 set 修改后 = 'Zw=总经理' where 键 = 'E01'"));
        check->click();
        QVERIFY2(state->text().contains(QStringLiteral("设置记录 id 3（序号 3）：内容与哈希不符")),
                 qPrintable(state->text()));
    }

    void anOlderDatabaseSaysItNeedsTheUpgrade()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Office office(engine);
        // The table goes before the dialog is built, so the screen meets the missing trail when it
        // opens.
        office.db.exec(QStringLiteral("drop table 设置记录"));
        SettingsChangesDialog screen;
        screen.show();
        // Without the table the list stays closed and both buttons that depend on it are off. The
        // user gets a single message, which names the upgrade command.
        QVERIFY(!screen.changes()->isActive());
        QVERIFY(!control<QPushButton>(screen, QStringLiteral("exportButton"))->isEnabled());
        QVERIFY(!control<QPushButton>(screen, QStringLiteral("checkChainButton"))->isEnabled());
        QCOMPARE(office.module.toolkit.texts().size(), 1);
        QVERIFY(office.module.toolkit.texts().first().contains(QStringLiteral("quorix-admin upgrade")));
    }
};

QTEST_MAIN(TestSettingsChanges)
#include "test_settings_changes.moc"
