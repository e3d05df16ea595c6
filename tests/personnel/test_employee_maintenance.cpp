// The employee maintenance window on a real database: the look-up by the
// number as typed, the masked password, changing and deleting an employee,
// and the settings trail of his position.

#include <memory>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/main_window.h"
#include "core/login_context.h"
#include "core/password.h"
#include "core/trail_chain.h"
#include "employee_screen_support.h"
#include "personnel/employee_maintenance.h"
#include "recording/recording_toolkit.h"
#include "support/test_database.h"
#include "widgets/db_edit.h"
#include "widgets/db_lookup_combo_box.h"

namespace {

using namespace employee_test;

// The clear text is kept next to its hash because the tests need both: the hash to see that a row
// is untouched, the text to prove that a replaced password no longer matches.
const QString secret = QStringLiteral("secret");

// One hash for the whole run: hashing is slow on purpose.
const QString &secretHash()
{
    // Made on the first call and then shared, so the seeded rows and the expected texts hold the
    // very same string and can be compared literally.
    static const QString hash = hashPassword(secret);
    return hash;
}

// The save question and the notice of success are built by the same helper and differ only in
// their text, so the order of the recorded boxes shows whether the question really came first.
const Box saveQuestion = informationDialog(QStringLiteral("是否保存员工数据？"));
const Box savedNotice = informationDialog(QStringLiteral("数据提交成功!"));
const Box deleteQuestion = prompt(Kind::Confirm, QStringLiteral("您确认要删除吗？"));
const Box notFoundNotice = plainNotice(QStringLiteral("对不起！没有员工档案数据！请正确输入员工号！"));

// The window on a database with two positions, one department and three
// employees: E01, " E02" stored with a leading blank, and E03 whose position
// is not in the list.
struct MaintenanceScreen {
    // The three employees cover different look-up cases, and all of them are stored before the
    // window opens. E01 is the ordinary one that most changes are tried on.
    explicit MaintenanceScreen(TestEngine engine) : db(engine), module(db)
    {
        db.exec(QStringLiteral("insert into jbcsb (mc, lx) values ('部门经理', 3)"));
        db.exec(QStringLiteral("insert into jbcsb (mc, lx) values ('销售部', 2)"));
        db.exec(QStringLiteral("insert into jbcsb (mc, lx) values ('总经理', 3)"));
        const QString insert =
            QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd) values (:ygh, :xm, :zw, :pswd)");
        db.exec(insert, {{QStringLiteral("ygh"), QStringLiteral("E01")},
                         {QStringLiteral("xm"), QStringLiteral("张三")},
                         {QStringLiteral("zw"), QStringLiteral("部门经理")},
                         {QStringLiteral("pswd"), secretHash()}});
        // The number is stored as " E02". It separates the look-up, which searches for the text as
        // typed, from the delete, which trims it first.
        db.exec(insert, {{QStringLiteral("ygh"), QStringLiteral(" E02")},
                         {QStringLiteral("xm"), QStringLiteral("李四")},
                         {QStringLiteral("zw"), QStringLiteral("总经理")},
                         {QStringLiteral("pswd"), secretHash()}});
        // 前台 has no row in jbcsb, so the position box cannot show it. The empty password lets the
        // row be compared without a hash.
        db.exec(insert, {{QStringLiteral("ygh"), QStringLiteral("E03")},
                         {QStringLiteral("xm"), QStringLiteral("王五")},
                         {QStringLiteral("zw"), QStringLiteral("前台")},
                         {QStringLiteral("pswd"), QStringLiteral("")}});
        form = std::make_unique<EmployeeMaintenanceWindow>();
        form->show();
    }

    QLineEdit *number() const { return form->findChild<QLineEdit *>("employeeNumberEdit"); }
    DBEdit *name() const { return form->findChild<DBEdit *>("nameEdit"); }
    DBEdit *password() const { return form->findChild<DBEdit *>("passwordEdit"); }
    DBLookupComboBox *position() const { return form->findChild<DBLookupComboBox *>("positionBox"); }
    QPushButton *button(const char *objectName) const { return form->findChild<QPushButton *>(objectName); }

    // Puts the text in unchanged, blanks included, and uses the button. The Enter key is tested
    // separately.
    void lookUp(const QString &typed) const
    {
        number()->setText(typed);
        button("lookUpButton")->click();
    }

    // The password column is part of each row here, so comparing with an earlier snapshot also
    // reveals a hash that was replaced or lost.
    QStringList employees() { return db.rows(QStringLiteral("select Ygh, Xm, Zw, pswd from ygzlb order by id")); }
    // Null and empty text both come back as an empty string, so this suits only checks for which
    // the two are the same.
    QString storedPassword(const QString &ygh)
    {
        return db.scalar(QStringLiteral("select pswd from ygzlb where Ygh = :ygh"), {{QStringLiteral("ygh"), ygh}})
            .toString();
    }

    // Declared in the order of dependence: the module needs the database and the window needs
    // both, and destruction takes them down the other way round.
    TestDatabase db;
    TestDataModule module;
    std::unique_ptr<EmployeeMaintenanceWindow> form;
};

} // namespace

// Each test opens a MaintenanceScreen for the current engine and works through the window's
// buttons: look-up shows an employee, modify opens his boxes, submit stores the change after a
// question, delete removes him. The results are read from the table, from the boxes and from the
// messages the toolkit recorded. A question with no queued answer is taken as yes.
class TestEmployeeMaintenance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }

    void enterLooksTheEmployeeUpWithThePasswordMasked()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        MaintenanceScreen s(engine);
        QCOMPARE(s.form->windowTitle(), QStringLiteral("员工基本信息维护"));
        s.form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.form.get()));
        // The number box has the focus from the start, so a user can type a number at once and
        // finish with Enter.
        QCOMPARE(QApplication::focusWidget(), s.number());
        QVERIFY(!s.button("submitButton")->isEnabled());

        QTest::keyClicks(s.number(), QStringLiteral("E01"));
        QTest::keyClick(s.number(), Qt::Key_Return);
        QCOMPARE(s.name()->text(), QStringLiteral("张三"));
        QCOMPARE(s.position()->shownText(), QStringLiteral("部门经理"));
        // The password box is filled with a fixed mask and not with the stored value. Neither the
        // hash nor the length of the password can be read from it.
        QCOMPARE(s.password()->text(), passwordMask());
        QCOMPARE(s.password()->displayText(), QString(passwordMask().size(), u'*'));
        // A look-up only shows the employee. Name and password stay locked until the modify button
        // is pressed.
        QVERIFY(s.name()->isReadOnly());
        QVERIFY(s.password()->isReadOnly());
        QVERIFY(s.module.toolkit.boxes.isEmpty());
    }

    // The typed text is compared with the stored number exactly. " E01" misses E01 and "E02"
    // misses " E02", while " E02" with its blank is found.
    void lookUpUsesTheNumberAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<bool>("notFound");
        QTest::newRow("stored number") << "E01"
                                       << "张三" << false;
        QTest::newRow("leading blank not stored") << " E01"
                                                  << "" << true;
        QTest::newRow("leading blank stored") << " E02"
                                              << "李四" << false;
        QTest::newRow("stored blank not typed") << "E02"
                                                << "" << true;
        QTest::newRow("unknown number") << "E99"
                                        << "" << true;
        // Blanks alone start no search, so notFound is false although no name appears: not even
        // the notice is shown.
        QTest::newRow("blanks only: no look-up") << "   "
                                                 << "" << false;
    }
    void lookUpUsesTheNumberAsTyped()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, typed);
        QFETCH(QString, shownName);
        QFETCH(bool, notFound);
        MaintenanceScreen s(engine);
        s.lookUp(typed);

        QCOMPARE(s.name()->text(), shownName);
        QCOMPARE(describeAll(s.module.toolkit.boxes),
                 notFound ? QStringList(describe(notFoundNotice)) : QStringList());
        // After a miss the typed number is left selected, ready to be typed over, and the boxes
        // are empty, so nobody else's data stays beside the wrong number.
        if (notFound) {
            QCOMPARE(s.number()->selectedText(), typed);
            QCOMPARE(s.password()->text(), QString());
            QCOMPARE(s.position()->shownText(), QString());
        }
    }

    void modifiedNameAndPositionAreStoredAndThePasswordKept()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        MaintenanceScreen s(engine);
        s.lookUp(QStringLiteral("E01"));
        s.button("editButton")->click();
        // The number is locked during a change, so the employee being edited cannot be mistaken
        // for another one.
        QVERIFY(s.number()->isReadOnly());
        QVERIFY(!s.name()->isReadOnly());
        QVERIFY(!s.password()->isReadOnly());
        QVERIFY(s.button("submitButton")->isEnabled());

        retype(s.name(), QStringLiteral("张三丰"));
        QVERIFY(choose(s.position(), QStringLiteral("总经理")));
        s.button("submitButton")->click();

        QCOMPARE(describeAll(s.module.toolkit.boxes), describeAll({saveQuestion, savedNotice}));
        // The stored hash must be the identical string. Had the mask in the password box been
        // taken for input, a new hash would stand here.
        QCOMPARE(s.employees().first(), QStringLiteral("E01|张三丰|总经理|") + secretHash());
        QCOMPARE(s.name()->text(), QStringLiteral("张三丰"));
        QCOMPARE(s.password()->text(), passwordMask());
        // The number is free again; the other boxes stay open for more changes.
        QVERIFY(!s.number()->isReadOnly());
        QVERIFY(!s.name()->isReadOnly());
        QVERIFY(s.button("submitButton")->isEnabled());
    }

    // The mask is not text to be edited: the first key typed after it replaces it as a whole. The
    // row with a single star checks that "*" counts as a new password and not as one more
    // character of the mask.
    void typedPasswordReplacesTheStoredOne_data()
    {
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QString>("typed");
        QTest::newRow("typed after the mask") << false << "new 1";
        QTest::newRow("typed over the selected mask") << true << "new 1";
        QTest::newRow("a star typed after the mask") << false << "*";
        QTest::newRow("mask erased") << true << "";
    }
    void typedPasswordReplacesTheStoredOne()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(bool, selectAll);
        QFETCH(QString, typed);
        MaintenanceScreen s(engine);
        s.lookUp(QStringLiteral("E01"));
        s.button("editButton")->click();
        if (selectAll) {
            retype(s.password(), typed);
        } else {
            // Moves the cursor behind the mask without selecting anything, so typing would append
            // to it if the box did not treat the mask specially.
            s.password()->end(false);
            typeText(s.password(), typed);
        }
        // Exactly the typed text is left, for example "new 1" and not the mask followed by "new
        // 1".
        QCOMPARE(s.password()->text(), typed);
        QCOMPARE(s.password()->displayText(), QString(typed.size(), u'*'));
        s.button("submitButton")->click();

        const QString stored = s.storedPassword(QStringLiteral("E01"));
        // An erased mask is a change as well: the password becomes empty text, unlike an untouched
        // mask, which keeps the stored one.
        if (typed.isEmpty()) {
            QCOMPARE(stored, QString());
        } else {
            QVERIFY(isPasswordHash(stored));
            QCOMPARE(checkPassword(typed, stored), PasswordCheck::Match);
        }
        QCOMPARE(checkPassword(secret, stored), PasswordCheck::NoMatch);
        // Guards against the mask being hashed by mistake, which would make it a working password.
        QCOMPARE(checkPassword(passwordMask(), stored), PasswordCheck::NoMatch);
        // After saving, the box shows the mask again, except for an emptied password. An empty box
        // therefore means that no password is stored.
        QCOMPARE(s.password()->text(), typed.isEmpty() ? QString() : passwordMask());
    }

    // A password column narrower than a hash (an older database not yet
    // upgraded) takes no new password: the user is told why and what widens
    // it, and the change stays pending. An emptied password and a change that
    // leaves the password alone are stored; SQLite keeps any length anyway.
    void narrowPasswordColumn_data()
    {
        QTest::addColumn<bool>("typePassword");
        QTest::addColumn<QString>("typed");
        QTest::newRow("a new password") << true << "new 1";
        QTest::newRow("password emptied") << true << "";
        QTest::newRow("name only") << false << "";
    }
    void narrowPasswordColumn()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(bool, typePassword);
        QFETCH(QString, typed);
        MaintenanceScreen s(engine);
        // The seeded hashes are wider than 20 characters, so they give way to a short text before
        // the column is narrowed. "old" also makes it easy to see whether the password was
        // touched.
        s.db.exec(QStringLiteral("update ygzlb set pswd = 'old'"));
        s.db.narrowPasswordColumns(20);
        s.lookUp(QStringLiteral("E01"));
        s.button("editButton")->click();
        // The name changes in every row of data, so the refused case also shows whether part of a
        // change gets stored without the rest.
        retype(s.name(), QStringLiteral("张三丰"));
        if (typePassword)
            retype(s.password(), typed);
        s.button("submitButton")->click();

        const QString stored = s.storedPassword(QStringLiteral("E01"));
        // typed is empty for both "password emptied" and "name only", so these two succeed on
        // every engine. Only a new password on an engine that enforces the width goes on to the
        // refusal.
        if (engine == TestEngine::Sqlite || typed.isEmpty()) {
            QCOMPARE(describeAll(s.module.toolkit.boxes), describeAll({saveQuestion, savedNotice}));
            QCOMPARE(s.db.scalar(QStringLiteral("select Xm from ygzlb where Ygh = 'E01'")).toString(),
                     QStringLiteral("张三丰"));
            // An untouched password keeps the text from the update above, an emptied one is stored
            // empty, and a typed one is stored as a hash, for which only SQLite finds room here.
            if (!typePassword)
                QCOMPARE(stored, QStringLiteral("old"));
            else if (typed.isEmpty())
                QCOMPARE(stored, QString());
            else
                QCOMPARE(checkPassword(typed, stored), PasswordCheck::Match);
            return;
        }
        QCOMPARE(s.module.toolkit.boxes.size(), 2);
        const Box told = s.module.toolkit.last();
        QCOMPARE(told.kind, Kind::Notice);
        QVERIFY2(told.text.contains(QStringLiteral("ygzlb")) && told.text.contains(QStringLiteral("太窄"))
                     && told.text.contains(QStringLiteral("quorix-admin upgrade")),
                 qPrintable(told.text));
        // The change is refused as a whole: the old password stays, and so does the old name,
        // although the name by itself would have fitted.
        QCOMPARE(stored, QStringLiteral("old"));
        QCOMPARE(s.db.scalar(QStringLiteral("select Xm from ygzlb where Ygh = 'E01'")).toString(),
                 QStringLiteral("张三"));
        // The boxes keep what the user entered, with the new password as typed and not masked
        // again, so nothing has to be retyped for another try.
        QCOMPARE(s.name()->text(), QStringLiteral("张三丰"));
        QCOMPARE(s.password()->text(), typed);
    }

    void answeringNoKeepsTheChangePending()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        MaintenanceScreen s(engine);
        const QStringList before = s.employees();
        s.lookUp(QStringLiteral("E01"));
        s.button("editButton")->click();
        retype(s.name(), QStringLiteral("张三丰"));
        // Declines the save question once. The second submit below has no queued answer, counts as
        // yes and stores the same change without further typing.
        s.module.toolkit.setNextAnswer(false);
        s.button("submitButton")->click();
        QCOMPARE(describeAll(s.module.toolkit.boxes), describeAll({saveQuestion}));
        QCOMPARE(s.employees(), before);
        QCOMPARE(s.name()->text(), QStringLiteral("张三丰"));

        s.button("submitButton")->click();
        QCOMPARE(s.employees().first(), QStringLiteral("E01|张三丰|部门经理|") + secretHash());
    }

    // The before column is a small script: steps separated by ", " and carried out in order. The
    // other two columns give what name and position show after the steps, before submit is
    // pressed.
    void submitDoesNothingWithoutAChangedEmployee_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("shownPosition");
        QTest::newRow("nothing changed") << "look up E01, modify"
                                         << "张三"
                                         << "部门经理";
        QTest::newRow("no look-up") << "modify, type a name"
                                    << ""
                                    << "";
        QTest::newRow("after a delete") << "look up E01, modify, delete"
                                        << ""
                                        << "";
        // Here the typed name does stay in the box, unlike in the row without any look-up. There
        // is still no employee behind it, so the submit writes nothing.
        QTest::newRow("nobody found, a name typed") << "look up E99, modify, type a name"
                                                    << "某人"
                                                    << "";
        QTest::newRow("just opened, a position chosen") << "choose a position"
                                                        << ""
                                                        << "";
        QTest::newRow("after a delete, a position chosen") << "look up E01, delete, choose a position"
                                                           << ""
                                                           << "";
        // In this row and the next two the delete comes while a change is open. Whatever is typed
        // or chosen afterwards has lost its employee and must disappear from the boxes.
        QTest::newRow("modify, delete, a name typed") << "look up E01, modify, delete, type a name"
                                                      << ""
                                                      << "";
        QTest::newRow("modify, delete, a password typed") << "look up E01, modify, delete, type a password"
                                                          << ""
                                                          << "";
        QTest::newRow("modify, delete, a position chosen") << "look up E01, modify, delete, choose a position"
                                                           << ""
                                                           << "";
    }
    void submitDoesNothingWithoutAChangedEmployee()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, before);
        QFETCH(QString, shownName);
        QFETCH(QString, shownPosition);
        MaintenanceScreen s(engine);
        for (const QString &step : before.split(QStringLiteral(", "))) {
            // "look up " is 8 characters long, so mid(8) leaves the number: "look up E99" gives
            // "E99". The other steps are compared as whole texts, so a new row has to spell them
            // exactly as below.
            if (step.startsWith(QStringLiteral("look up ")))
                s.lookUp(step.mid(8));
            else if (step == QStringLiteral("modify"))
                s.button("editButton")->click();
            else if (step == QStringLiteral("delete"))
                s.button("deleteButton")->click();
            else if (step == QStringLiteral("type a name"))
                retype(s.name(), QStringLiteral("某人"));
            else if (step == QStringLiteral("type a password"))
                retype(s.password(), QStringLiteral("new 1"));
            else if (step == QStringLiteral("choose a position"))
                choose(s.position(), QStringLiteral("总经理"));
        }
        // With nobody shown there is no row to change: no error box, and
        // what was typed or chosen does not stay in the boxes.
        for (const Box &box : std::as_const(s.module.toolkit.boxes))
            QVERIFY2(box.kind != Kind::ErrorBox, qPrintable(describe(box)));
        QVERIFY(s.position()->isEnabled());
        QCOMPARE(s.name()->text(), shownName);
        QCOMPARE(s.position()->shownText(), shownPosition);
        // Only with an employee on show does the password box hold the mask. In every row without
        // a position it must be empty.
        if (shownPosition.isEmpty())
            QCOMPARE(s.password()->text(), QString());
        // Taken after the steps, because some of them delete E01. The same goes for the count of
        // boxes, since deleting or missing an employee has already raised some.
        const QStringList rows = s.employees();
        const qsizetype shown = s.module.toolkit.boxes.size();
        // click() has no effect on a disabled button, so the test holds whether the window locks
        // the button or ignores the press. No box may appear and no row may change.
        s.button("submitButton")->click();
        QCOMPARE(s.module.toolkit.boxes.size(), shown);
        QCOMPARE(s.employees(), rows);
    }

    void positionChosenBeforeModifyIsNotSubmitted()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        MaintenanceScreen s(engine);
        const QStringList before = s.employees();
        s.lookUp(QStringLiteral("E01"));
        QVERIFY(s.position()->isEnabled());
        // A position can be picked before modify is pressed, but that is no change yet: the submit
        // button stays disabled.
        QVERIFY(choose(s.position(), QStringLiteral("总经理")));
        QVERIFY(!s.button("submitButton")->isEnabled());

        s.button("lookUpButton")->click(); // a new look-up drops the choice
        QCOMPARE(s.position()->shownText(), QStringLiteral("部门经理"));
        s.button("editButton")->click();
        s.button("submitButton")->click();
        // The dropped choice leaves nothing to save, so submit does not even ask.
        QVERIFY(s.module.toolkit.boxes.isEmpty());
        QCOMPARE(s.employees(), before);
    }

    void positionOutsideTheListSurvivesAChangeOfName()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        MaintenanceScreen s(engine);
        s.lookUp(QStringLiteral("E03"));
        // The box is empty although the row holds 前台. Writing the shown text back with the new
        // name would wipe the position out.
        QCOMPARE(s.position()->shownText(), QString());
        s.button("editButton")->click();
        retype(s.name(), QStringLiteral("王小五"));
        s.button("submitButton")->click();
        // The last "|" is followed by nothing because this employee's password is empty.
        QCOMPARE(s.employees().last(), QStringLiteral("E03|王小五|前台|"));
    }

    void closingDropsAChangeNotSubmitted()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        MaintenanceScreen s(engine);
        const QStringList before = s.employees();
        s.lookUp(QStringLiteral("E01"));
        s.button("editButton")->click();
        retype(s.name(), QStringLiteral("张三丰"));
        // The changed name is in the box but was never submitted. Closing must not store it on the
        // way out.
        s.button("exitButton")->click();
        QVERIFY(!s.form->isVisible());
        QCOMPARE(s.employees(), before);
    }

    // The remaining column lists the stored numbers joined by a bare comma, so the blank in "
    // E02,E03" belongs to the number and is not a separator.
    void deleteRemovesTheEmployeeWithTheTrimmedNumber_data()
    {
        QTest::addColumn<QString>("lookedUp");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("remaining");
        const QString done = QStringLiteral("该记录删除成功!");
        const QString nobody = QStringLiteral("没有此员工号的员工，未删除任何记录!");
        QTest::newRow("after a look-up") << "E01"
                                         << "E01" << done << " E02,E03";
        QTest::newRow("without a look-up, blanks around") << ""
                                                          << "  E01 " << done << " E02,E03";
        // The typed " E02" is trimmed to "E02", which is not the stored " E02", so nobody is
        // deleted. A look-up with the same text would find him.
        QTest::newRow("stored blanks are not typed blanks") << ""
                                                            << " E02" << nobody << "E01, E02,E03";
        QTest::newRow("unknown number") << ""
                                        << "E99" << nobody << "E01, E02,E03";
    }
    void deleteRemovesTheEmployeeWithTheTrimmedNumber()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, lookedUp);
        QFETCH(QString, typed);
        QFETCH(QString, notice);
        QFETCH(QString, remaining);
        MaintenanceScreen s(engine);
        if (!lookedUp.isEmpty())
            s.lookUp(lookedUp);
        s.number()->setText(typed);
        s.button("deleteButton")->click();

        // The question is asked before it is known whether the number exists, so it appears in
        // front of the notice that nobody was deleted too.
        QCOMPARE(describeAll(s.module.toolkit.boxes), describeAll({deleteQuestion, prompt(Kind::Notice, notice)}));
        QCOMPARE(s.db.rows(QStringLiteral("select Ygh from ygzlb order by id")).join(u','), remaining);
        // The boxes are empty after either outcome, so no deleted employee stays on show.
        QCOMPARE(s.name()->text(), QString());
        QCOMPARE(s.password()->text(), QString());
    }

    // A change of an employee's position and his deletion are written to
    // 设置记录 with the position and validity before and after; a change of
    // the name alone is not.
    void positionChangesAndDeletionsAreRecorded()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        MaintenanceScreen s(engine);
        // The recorded rows name the person who made the change, so the login globals are set
        // before the first submit. The name comes back as "admin" in the last column below.
        LoginKind = QStringLiteral("1");
        LoginName = QStringLiteral("admin");
        s.lookUp(QStringLiteral(" E02"));
        s.button("editButton")->click();
        // Only the name changes here. This submit must leave no record, which is why E02 is
        // missing from the expected list.
        retype(s.name(), QStringLiteral("李四光"));
        s.button("submitButton")->click();
        s.lookUp(QStringLiteral("E01"));
        s.button("editButton")->click();
        QVERIFY(choose(s.position(), QStringLiteral("总经理")));
        s.button("submitButton")->click();
        // E03 is deleted without a look-up, yet the record must hold his position 前台. The state
        // before the deletion therefore cannot come from the boxes.
        s.number()->setText(QStringLiteral("E03"));
        s.button("deleteButton")->click();

        // Two records for three actions: the change shows both positions, while the deletion has
        // no state afterwards and ends in <null>.
        QCOMPARE(
            s.db.rows(QStringLiteral("select 对象, 键, 动作, 修改前, 修改后, 操作人 from 设置记录 order by id")),
            (QStringList{"员工|E01|修改|Zw=部门经理；yxbz=1|Zw=总经理；yxbz=1|admin",
                         "员工|E03|删除|Zw=前台；yxbz=1|<null>|admin"}));
        // The records form a chain that can be verified, and those written through the window have
        // to leave it unbroken.
        QVERIFY(!checkChain(s.db.connection(), settingsChain(), QByteArray()).broken);
        // The login data is global, so it is cleared before the next test starts.
        resetLoginContext();
    }

    void cancelledDeleteKeepsTheEmployeeShown()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        MaintenanceScreen s(engine);
        const QStringList before = s.employees();
        s.lookUp(QStringLiteral("E01"));
        // With the deletion declined, the employee stays in the table and also in the boxes, ready
        // for more work.
        s.module.toolkit.setNextAnswer(false);
        s.button("deleteButton")->click();
        QCOMPARE(describeAll(s.module.toolkit.boxes), describeAll({deleteQuestion}));
        QCOMPARE(s.employees(), before);
        QCOMPARE(s.name()->text(), QStringLiteral("张三"));
    }

    void helpShowsTheThreeSteps()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        MaintenanceScreen s(engine);
        s.button("helpButton")->click();
        // Compared character by character, including the \n\r after each step. The box also has
        // its own title and no icon, so it is spelled out here instead of coming from a helper.
        const Box help{Kind::Confirm,
                       QStringLiteral("1.输入有效员工号,并回车或点查询,系统显示此员工的信息;\n\r"
                                      "2.若要修改,点击修改按钮,修改完后按提交保存修改;\n\r"
                                      "3.若要删除此员工,点击删除按钮,系统将把此员工号的有效标志改为无效\n\r"),
                       QStringLiteral("员工信息维护帮助"), BoxIcon::None};
        QCOMPARE(describeAll(s.module.toolkit.boxes), describeAll({help}));
    }

    void menuEntriesOpenANewWindowEachTime_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("员工基本信息维护 under 人员管理") << "actionEmployeeMaintenance";
        QTest::newRow("its twin under 人事管理") << "actionRecordsEmployeeMaintenance";
    }
    void menuEntriesOpenANewWindowEachTime()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, entry);
        MaintenanceScreen s(engine);
        // Closes the window made by the screen, so that the two counted below are those opened
        // from the menu.
        s.form.reset();
        LoginKind = QStringLiteral("1");
        MainWindow main(nullptr);
        main.entry(entry)->trigger();
        main.entry(entry)->trigger();

        const QList<EmployeeMaintenanceWindow *> windows = openWindows<EmployeeMaintenanceWindow>();
        QCOMPARE(windows.size(), 2);
        for (EmployeeMaintenanceWindow *window : windows) {
            // Without a parent the windows stand on their own, and each one has filled its own
            // list of two positions.
            QCOMPARE(window->parentWidget(), nullptr);
            QCOMPARE(window->findChild<DBLookupComboBox *>("positionBox")->count(), 2);
            window->findChild<QPushButton *>("exitButton")->click();
        }
        // The closed windows are deleted through posted events, which have to be delivered here
        // because the test runs no event loop. Only then can the list of open ones be empty.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(openWindows<EmployeeMaintenanceWindow>().isEmpty());
        QVERIFY(s.module.toolkit.boxes.isEmpty());
    }
};

QTEST_MAIN(TestEmployeeMaintenance)
#include "test_employee_maintenance.moc"
