// Hostile text in every text box of every screen: quotes, SQL, 5,000
// characters, control characters, a NUL, emoji and right-to-left text. Each
// is stored or matched literally, or, where the column cannot hold it,
// refused with a clear message; no other row changes and every table stays.

#include <algorithm>
#include <memory>

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "access/add_user_dialog.h"
#include "access/change_password_dialog.h"
#include "app/login_dialog.h"
#include "core/login_context.h"
#include "core/password.h"
#include "fault_support.h"
#include "params/parameter_list.h"
#include "personnel/employee_browse.h"
#include "personnel/employee_entry.h"
#include "personnel/employee_maintenance.h"
#include "personnel/employee_query.h"
#include "reports/salary_report.h"
#include "reports/tax_report.h"
#include "support/screen_driver.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "widgets/db_lookup_combo_box.h"
#include "workflow/request_processing.h"
#include "workflow/request_submission.h"
#include "workflow/workflow_definitions.h"

using namespace faults;

namespace {

using Kind = RecordingToolkit::Kind;

// click() does nothing on a disabled button, so a press that the screen does not allow shows up
// only in the checks that follow it.
void press(QWidget &screen, const QString &button) { control<QPushButton>(screen, button)->click(); }

// Every screen shows one grid, whatever its name: the first one found is it.
int gridRows(QWidget &screen) { return control<DataGrid>(screen, QString())->model()->rowCount(); }

// The database refused the text, and the user was told why in plain words.
void expectRefusal(const RecordingToolkit &toolkit, const QString &text)
{
    // A NUL decides the reason before the length does: "a", NUL, "b" has to be answered with 空字符,
    // the 5000 characters with 太长.
    const QString reason = text.contains(QChar(u'\0')) ? QStringLiteral("空字符") : QStringLiteral("太长");
    // All recorded boxes are searched, not just the last one, because a confirmation question may
    // have been recorded before the error.
    const auto told = std::find_if(toolkit.boxes.cbegin(), toolkit.boxes.cend(), [&](const auto &box) {
        return box.kind == Kind::ErrorBox && box.text.startsWith(QStringLiteral("输入的内容"))
               && box.text.contains(reason);
    });
    // A failed check returns from this helper only. The calling test is marked as failed but runs
    // on, so code after the call must not rely on the check having passed.
    QVERIFY2(told != toolkit.boxes.cend(), qPrintable(toolkit.texts().join(u'\n')));
}

// Only `table` changed, if anything did; the view still reads.
void expectOnlyChanged(Office &office, const Tables &before, const QString &table)
{
    // The named table is taken out of both snapshots and the rest must be equal. This also passes
    // when the table did not change at all, so the tests follow it with a check of the stored
    // value or with expectNothingChanged.
    Tables after = allRows(office.db);
    Tables others = before;
    after.remove(table);
    others.remove(table);
    QCOMPARE(after, others);
    // The count itself is dropped; what matters is that the view can still be queried.
    office.db.scalar(QStringLiteral("select count(*) from viw事物"));
}

void expectNothingChanged(Office &office, const Tables &before) { QCOMPARE(allRows(office.db), before); }

// The added row's password is the hash of the text.
void expectPasswordOf(Office &office, const QString &table, const QStringList &before, const QString &text)
{
    // `before` has to be the pswd column as read before the save. With {""} before and {"", hash}
    // now, the hash is what remains; an outdated list would leave more than one value and fail the
    // next check, which also guards first().
    const QStringList hashes = addedValues(office.db, table, QStringLiteral("pswd"), before);
    QCOMPARE(hashes.size(), 1);
    QCOMPARE(checkPassword(text, hashes.first()), PasswordCheck::Match);
}

std::unique_ptr<Office> makeOffice()
{
    // The engine comes from the global data of initTestCase_data, so this works only while a test
    // function runs. Callers create the office before the screen, which makes the screen go first
    // and the database last.
    QFETCH_GLOBAL(TestEngine, engine);
    return std::make_unique<Office>(engine);
}

// How a spreadsheet reads a cell's stored text: "_xHHHH_" is the character HHHH.
QString spreadsheetReading(QString cell)
{
    // Four hex digits between "_x" and "_" make one escape; anything else that looks similar stays
    // as it is.
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString read;
    qsizetype at = 0;
    QRegularExpressionMatchIterator escapes = escape.globalMatch(cell);
    // Copies the text before each escape and then the character it stands for. "a_x0001_b" matches
    // from 1 to 8 and gives "a", the character 1 and, after the loop, "b".
    while (escapes.hasNext()) {
        const QRegularExpressionMatch match = escapes.next();
        read +=
            cell.mid(at, match.capturedStart() - at) + QChar(char16_t(match.captured(1).toUShort(nullptr, 16)));
        // The next search starts behind the whole escape, which is how an escaped underscore
        // protects what follows: "_x005F_x0041_" gives "_" and then the plain rest "x0041_", so
        // the literal text _x0041_ comes back.
        at = match.capturedEnd();
    }
    return read + cell.mid(at);
}

// The cells of a workbook's first sheet, as openpyxl reads them (Debian's).
QList<QStringList> workbookRows(const QString &path)
{
    const QString script = QStringLiteral("import json, sys, openpyxl\n"
                                          "sheet = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                          "print(json.dumps([['' if v is None else v for v in row] for row in "
                                          "sheet.iter_rows(values_only=True)]))\n");
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    // A failed or late reader is just reported here. Without its complete output the JSON does not
    // parse and the result is an empty list, which the caller's check of the row count turns into
    // a failure.
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0)
        qWarning("%s", reader.readAllStandardError().constData());
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(reader.readAllStandardOutput()).array()) {
        // toString() gives an empty string for a JSON number, so this reading suits text cells
        // only.
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells.append(spreadsheetReading(cell.toString()));
        rows.append(cells);
    }
    return rows;
}

} // namespace

// The tests share one course: seed a fresh database, take a snapshot, open the screen, paste the
// text into its boxes, press the button and compare. Whether the text should be stored or refused
// is not written down per case but asked of the database, through storable() or the result of
// seed(), so a changed column length moves the expectation with it. The list of box names that
// pasteIntoEveryBox returns is checked as well, so a new text box on a screen fails its test until
// it is added there.
class TestHostileText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Global data: QtTest runs every test function once for each engine row, and within that once
    // for each of its own rows.
    void initTestCase_data() { addEngineRows(); }
    // pasteIntoEveryBox leaves its text on the clipboard, which would otherwise pass on to the
    // next case.
    void cleanup() { QGuiApplication::clipboard()->clear(); }

    // --- access ------------------------------------------------------------------

    void loginDialog_data() { addHostileTexts(); }
    void loginDialog()
    {
        QFETCH(QString, text);
        auto office = makeOffice();
        // The account's name and password are both the text, so pasting the same text into both
        // boxes is a correct login wherever the row could be stored.
        const bool stored = office->seed(QStringLiteral("insert into yhklb (dlyh, pswd) values (:name, :pswd)"),
                                         {{"name", text}, {"pswd", hashPassword(text)}});
        const Tables before = allRows(office->db);

        LoginDialog dialog;
        dialog.show();
        QCOMPARE(pasteIntoEveryBox(dialog, text), (QStringList{"passwordEdit", "userNameEdit"}));
        press(dialog, QStringLiteral("okButton"));

        expectNothingChanged(*office, before);
        // A stored account logs in without a message. Without one, a NUL makes the lookup itself
        // fail, while a name that is too long for the column can still be searched for and gets
        // the ordinary answer for a wrong login.
        if (stored) {
            QCOMPARE(office->module.toolkit.texts(), QStringList());
            QCOMPARE(LoginName, text);
        } else if (text.contains(QChar(u'\0'))) {
            expectRefusal(office->module.toolkit, text);
        } else {
            QCOMPARE(office->module.toolkit.texts(), QStringList{"密码或工号不正确"});
        }
    }

    void addUserDialog_data() { addHostileTexts(); }
    void addUserDialog()
    {
        QFETCH(QString, text);
        auto office = makeOffice();
        office->db.exec(QStringLiteral("insert into yhklb (dlyh, pswd) values ('system', '')"));
        const Tables before = allRows(office->db);
        // Read before the save, for expectPasswordOf; it holds the empty password of 'system'.
        const QStringList passwords = columnValues(office->db, QStringLiteral("yhklb"), QStringLiteral("pswd"));

        AddUserDialog dialog;
        dialog.show();
        QCOMPARE(pasteIntoEveryBox(dialog, text),
                 (QStringList{"passwordEdit", "userNameEdit", "verificationEdit"}));
        press(dialog, QStringLiteral("confirmButton"));

        expectOnlyChanged(*office, before, QStringLiteral("yhklb"));
        // Asking about the name is enough: the password box gets the same text, but its hash is
        // what the table keeps, so the length of the password plays no part.
        if (office->storable(QStringLiteral("yhklb"), QStringLiteral("dlyh"), text)) {
            QCOMPARE(office->module.toolkit.texts(), QStringList());
            QCOMPARE(addedValues(office->db, QStringLiteral("yhklb"), QStringLiteral("dlyh"), {"system"}),
                     QStringList{text});
            expectPasswordOf(*office, QStringLiteral("yhklb"), passwords, text);
        } else {
            expectRefusal(office->module.toolkit, text);
            expectNothingChanged(*office, before);
        }
    }

    void changePasswordDialog_data() { addHostileTexts(); }
    void changePasswordDialog()
    {
        QFETCH(QString, text);
        auto office = makeOffice();
        // The dialog gets the same hash as the row, and all three boxes get the text it was made
        // from. The old password is therefore right and the new one equals its verification, so
        // the change has to succeed.
        const QString old = hashPassword(text);
        office->db.exec(QStringLiteral("insert into yhklb (dlyh, pswd) values ('管理员', :pswd), ('system', '')"),
                        {{"pswd", old}});
        const Tables before = allRows(office->db);

        ChangePasswordDialog dialog;
        dialog.setAccount(QStringLiteral("管理员"), old);
        dialog.show();
        QCOMPARE(pasteIntoEveryBox(dialog, text),
                 (QStringList{"newPasswordEdit", "oldPasswordEdit", "verificationEdit"}));
        press(dialog, QStringLiteral("confirmButton"));

        // Passwords are kept as hashes: every text can be one.
        expectOnlyChanged(*office, before, QStringLiteral("yhklb"));
        QCOMPARE(office->module.toolkit.texts(), QStringList{"密码修改成功"});
        const QString stored =
            office->db.scalar(QStringLiteral("select pswd from yhklb where dlyh = '管理员'")).toString();
        // The new password is the same text as the old one, so a different stored value is what
        // shows that the row was written. This relies on hashPassword giving a new hash for the
        // same text each time.
        QVERIFY(stored != old);
        QCOMPARE(checkPassword(text, stored), PasswordCheck::Match);
        // expectOnlyChanged says nothing about other rows of yhklb itself. "system|" is the name,
        // the separator and the password, still empty.
        QCOMPARE(office->db.rows(QStringLiteral("select dlyh, pswd from yhklb where dlyh = 'system'")),
                 QStringList{"system|"});
    }

    // --- workflow ----------------------------------------------------------------

    void workflowDefinitions_data() { addHostileTexts(); }
    void workflowDefinitions()
    {
        QFETCH(QString, text);
        auto office = makeOffice();
        office->db.exec(QStringLiteral("insert into 工作流设置 (名称, t1) values ('请假', '组长')"));
        const Tables before = allRows(office->db);

        WorkflowDefinitionsDialog form;
        form.show();
        // The time limits take digits only: the text never reaches them.
        QCOMPARE(pasteIntoEveryBox(form, text),
                 (QStringList{"limit1Box", "limit2Box", "limit3Box", "limit4Box", "limit5Box", "nameEdit"}));
        press(form, QStringLiteral("addButton"));

        expectOnlyChanged(*office, before, QStringLiteral("工作流设置"));
        if (office->storable(QStringLiteral("工作流设置"), QStringLiteral("名称"), text)) {
            QCOMPARE(office->module.toolkit.texts(), QStringList());
            // The seeded 请假 is subtracted, so exactly one new definition may remain, with the name
            // as it was pasted.
            QCOMPARE(addedValues(office->db, QStringLiteral("工作流设置"), QStringLiteral("名称"), {"请假"}),
                     QStringList{text});
        } else {
            expectRefusal(office->module.toolkit, text);
            expectNothingChanged(*office, before);
        }
    }

    void requestSubmission_data() { addHostileTexts(); }
    void requestSubmission()
    {
        QFETCH(QString, text);
        auto office = makeOffice();
        office->db.exec(QStringLiteral("insert into 工作流设置 (名称, t1) values ('请假', '组长')"));
        office->db.exec(
            QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('请假', 'E01', '申请', 1)"));
        // An employee whose number is the text, if the column takes it. The result decides below
        // whether the screen has to find the name 张三 or leave the name empty.
        const bool employee = office->seed(
            QStringLiteral("insert into ygzlb (Ygh, Xm, pswd) values (:ygh, '张三', '')"), {{"ygh", text}});
        const Tables before = allRows(office->db);
        LoginKind = QStringLiteral("1");

        RequestSubmissionDialog form;
        form.show();
        QCOMPARE(pasteIntoEveryBox(form, text), (QStringList{"employeeNumberBox", "statusBox"}));
        // The number is looked up as it was pasted.
        QCOMPARE(control<QLineEdit>(form, QStringLiteral("employeeNameEdit"))->text(),
                 employee ? QStringLiteral("张三") : QString());
        press(form, QStringLiteral("addButton"));

        expectOnlyChanged(*office, before, QStringLiteral("事物"));
        // One insert carries the text in both columns, so the shorter of them decides; if either
        // refuses it, no request may be stored.
        if (office->storable(QStringLiteral("事物"), QStringLiteral("Ygh"), text)
            && office->storable(QStringLiteral("事物"), QStringLiteral("状态"), text)) {
            QCOMPARE(office->module.toolkit.texts(), QStringList());
            // The seeded request is the first row of a fresh table and has id 1, so this picks the
            // added one without putting the text into the SQL.
            QCOMPARE(office->db.rows(QStringLiteral("select 工作流, 环节 from 事物 where id > 1")),
                     QStringList{"请假|1"});
            QCOMPARE(addedValues(office->db, QStringLiteral("事物"), QStringLiteral("Ygh"), {"E01"}),
                     QStringList{text});
            QCOMPARE(addedValues(office->db, QStringLiteral("事物"), QStringLiteral("状态"), {"申请"}),
                     QStringList{text});
        } else {
            expectRefusal(office->module.toolkit, text);
            expectNothingChanged(*office, before);
        }
    }

    void requestProcessing_data() { addHostileTexts(); }
    void requestProcessing()
    {
        QFETCH(QString, text);
        auto office = makeOffice();
        // With t2 filled there is a stage after the first, so a saved decision moves the request
        // from 环节 1 to 2. LoginPosition below equals t1, the position that decides at stage 1.
        office->db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2) values ('请假', '组长', '经理')"));
        office->db.exec(
            QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('请假', 'E01', '申请', 1)"));
        const Tables before = allRows(office->db);
        LoginPosition = QStringLiteral("组长");

        RequestProcessingDialog form;
        form.show();
        // The request is selected and confirmButton pressed before the paste, because the decision
        // is typed for a chosen request. The check of the box names shows that decisionBox is then
        // the one box open for typing.
        clickCell(control<DataGrid>(form, QStringLiteral("requestGrid")), 0, 1);
        press(form, QStringLiteral("confirmButton"));
        QCOMPARE(pasteIntoEveryBox(form, text), QStringList{"decisionBox"});
        press(form, QStringLiteral("saveButton"));

        expectOnlyChanged(*office, before, QStringLiteral("事物"));
        if (office->storable(QStringLiteral("事物"), QStringLiteral("zt1"), text)) {
            QCOMPARE(office->module.toolkit.texts(), QStringList{"确认成功,进入下一环节!"});
            // 事物 holds a single request, so the whole column is compared rather than the added
            // values.
            QCOMPARE(columnValues(office->db, QStringLiteral("事物"), QStringLiteral("zt1")), QStringList{text});
            QCOMPARE(columnValues(office->db, QStringLiteral("事物"), QStringLiteral("环节")), QStringList{"2"});
        } else {
            expectRefusal(office->module.toolkit, text);
            expectNothingChanged(*office, before);
        }
    }

    // --- parameter lists ---------------------------------------------------------

    void parameterLists_data()
    {
        // The number serves twice: it is cast back to ParameterListType to open the window, and it
        // is the lx that marks the list's rows in jbcsb.
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("text");
        const QList<std::pair<QString, ParameterListType>> lists{
            {QStringLiteral("positions"), ParameterListType::Positions},
            {QStringLiteral("departments"), ParameterListType::Departments},
            {QStringLiteral("titles"), ParameterListType::Titles},
            {QStringLiteral("salary accounts"), ParameterListType::SalaryAccounts}};
        // Four lists with seven texts make 28 rows for each engine, named like "positions:
        // quotes".
        for (const auto &[list, type] : lists) {
            for (const auto &[name, text] : hostileTexts())
                QTest::newRow(qPrintable(list + QStringLiteral(": ") + name)) << int(type) << text;
        }
    }
    void parameterLists();

    // --- personnel ---------------------------------------------------------------

    void employeeEntry_data() { addHostileTexts(); }
    void employeeEntry()
    {
        QFETCH(QString, text);
        auto office = makeOffice();
        // The position that chooseEntry picks below; without this row positionBox would have no
        // such entry.
        office->db.exec(QStringLiteral("insert into jbcsb (mc, lx) values ('职员', 3)"));
        const Tables before = allRows(office->db);
        const QStringList passwords = columnValues(office->db, QStringLiteral("ygzlb"), QStringLiteral("pswd"));

        EmployeeEntryWindow form;
        form.show();
        press(form, QStringLiteral("addButton"));
        chooseEntry(control<QComboBox>(form, QStringLiteral("positionBox")), QStringLiteral("职员"));
        QCOMPARE(pasteIntoEveryBox(form, text), (QStringList{"employeeNumberEdit", "nameEdit", "passwordEdit"}));
        // Both answers have to be set before the press, since the questions come up while click()
        // is still running.
        office->module.toolkit.setNextAnswer(true);  // 您确认要提交吗？
        office->module.toolkit.setNextAnswer(false); // 该记录提交成功,继续提交吗?
        press(form, QStringLiteral("submitButton"));

        expectOnlyChanged(*office, before, QStringLiteral("ygzlb"));
        // Only the number's column is asked although the name gets the same text: what fits Ygh is
        // expected to fit Xm too.
        if (office->storable(QStringLiteral("ygzlb"), QStringLiteral("Ygh"), text)) {
            QCOMPARE(office->db.rows(QStringLiteral("select Zw from ygzlb")), QStringList{"职员"});
            // ygzlb was empty before, so whole columns can be compared with the one expected
            // value.
            QCOMPARE(columnValues(office->db, QStringLiteral("ygzlb"), QStringLiteral("Ygh")), QStringList{text});
            QCOMPARE(columnValues(office->db, QStringLiteral("ygzlb"), QStringLiteral("Xm")), QStringList{text});
            expectPasswordOf(*office, QStringLiteral("ygzlb"), passwords, text);
        } else {
            expectRefusal(office->module.toolkit, text);
            expectNothingChanged(*office, before);
        }
    }

    void employeeMaintenance_data() { addHostileTexts(); }
    void employeeMaintenance()
    {
        QFETCH(QString, text);
        auto office = makeOffice();
        office->db.exec(QStringLiteral("insert into jbcsb (mc, lx) values ('职员', 3)"));
        office->db.exec(
            QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd) values ('E01', '李四', '职员', '')"));
        // The number is the text, the name a known one. If the row cannot be stored, the test ends
        // after the lookup, as there is nobody to edit.
        const bool employee =
            office->seed(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd) values (:ygh, '张三', '职员', '')"),
                         {{"ygh", text}});
        const Tables before = allRows(office->db);

        EmployeeMaintenanceWindow form;
        form.show();
        QCOMPARE(pasteIntoEveryBox(form, text), QStringList{"employeeNumberEdit"});
        press(form, QStringLiteral("lookUpButton"));
        // On PostgreSQL a NUL cannot be part of a query value, so the lookup is refused. A number
        // that is too long is a valid question with no match and gets the "no employee" message
        // instead.
        if (!employee) {
            // Looked up literally: nobody has that number, or the text cannot be one.
            if (text.contains(QChar(u'\0')) && office->db.engine() == TestEngine::PostgreSql)
                expectRefusal(office->module.toolkit, text);
            else
                QCOMPARE(office->module.toolkit.texts(),
                         QStringList{"对不起！没有员工档案数据！请正确输入员工号！"});
            expectNothingChanged(*office, before);
            return;
        }
        // The known name shows that the lookup found the row with the pasted number and not E01.
        QCOMPARE(control<QLineEdit>(form, QStringLiteral("nameEdit"))->text(), QStringLiteral("张三"));

        press(form, QStringLiteral("editButton"));
        // After editButton the number is no longer among the boxes that take typing, so this
        // second paste changes the name and the password of the employee just found.
        QCOMPARE(pasteIntoEveryBox(form, text), (QStringList{"nameEdit", "passwordEdit"}));
        press(form, QStringLiteral("submitButton"));

        expectOnlyChanged(*office, before, QStringLiteral("ygzlb"));
        QCOMPARE(office->db.rows(QStringLiteral("select Ygh, Xm from ygzlb where Ygh = 'E01'")),
                 QStringList{"E01|李四"});
        // Selected by what the number is not, which keeps the text out of the SQL; the size check
        // guards first() below.
        const QStringList changed =
            office->db.rows(QStringLiteral("select Xm, pswd from ygzlb where Ygh <> 'E01'"));
        QCOMPARE(changed.size(), 1);
        // The row is "name|hash". Everything up to the last separator is the name and the last
        // field the hash, so a "|" inside the name would not break the split.
        QCOMPARE(changed.first().section(u'|', 0, -2), text);
        QCOMPARE(checkPassword(text, changed.first().section(u'|', -1)), PasswordCheck::Match);
    }

    void employeeBrowse_data() { addHostileTexts(); }
    void employeeBrowse()
    {
        QFETCH(QString, text);
        auto office = makeOffice();
        // The card opens on E01, whose number and sex are overwritten. E02 is there to be moved
        // to, and to show that the other row keeps its values.
        office->db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Xb, pswd) values ('E01', '张三', '男', ''), "
                                       "('E02', '李四', '女', '')"));
        const Tables before = allRows(office->db);

        EmployeeBrowseWindow form;
        form.show();
        QCOMPARE(pasteIntoEveryBox(form, text), (QStringList{"employeeNumberEdit", "sexEdit"}));
        press(form, QStringLiteral("cardNextButton")); // the next employee: the change is written first

        expectOnlyChanged(*office, before, QStringLiteral("ygzlb"));
        // Both values belong to one update, so the number must not change either when the sex
        // column alone is too short for the text.
        if (office->storable(QStringLiteral("ygzlb"), QStringLiteral("Ygh"), text)
            && office->storable(QStringLiteral("ygzlb"), QStringLiteral("Xb"), text)) {
            QCOMPARE(office->module.toolkit.texts(), QStringList());
            QCOMPARE(office->db.rows(QStringLiteral("select Xm from ygzlb where Ygh = 'E02' and Xb = '女'")),
                     QStringList{"李四"});
            // Only E02 is subtracted. Had the row been copied instead of changed, E01 would still
            // be in the column and show up here as a second value.
            QCOMPARE(addedValues(office->db, QStringLiteral("ygzlb"), QStringLiteral("Ygh"), {"E02"}),
                     QStringList{text});
            QCOMPARE(addedValues(office->db, QStringLiteral("ygzlb"), QStringLiteral("Xb"), {"女"}),
                     QStringList{text});
        } else {
            expectRefusal(office->module.toolkit, text);
            expectNothingChanged(*office, before);
        }
    }

    void employeeQueryAndExport_data() { addHostileTexts(); }
    void employeeQueryAndExport()
    {
        QFETCH(QString, text);
        auto office = makeOffice();
        office->db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Xb, Zzmm, Xl, pswd) "
                                       "values ('E01', '张三', '男', '党员', '大本', '')"));
        // One binding fills all five columns, so the row exists only if the text fits the shortest
        // of them. Otherwise the query must find nobody.
        const bool employee = office->seed(
            QStringLiteral("insert into ygzlb (Ygh, Xm, Xb, Zzmm, Xl, pswd) values (:t, :t, :t, :t, :t, '')"),
            {{"t", text}});
        const Tables before = allRows(office->db);

        EmployeeQueryWindow form;
        form.show();
        QCOMPARE(pasteIntoEveryBox(form, text),
                 (QStringList{"educationBox", "employeeNumberEdit", "nameEdit", "politicalStatusBox", "sexBox"}));
        press(form, QStringLiteral("queryButton"));
        expectNothingChanged(*office, before);
        if (!employee) {
            // As in employeeMaintenance, a NUL on PostgreSQL is refused and other texts without a
            // match get the screen's own message.
            if (text.contains(QChar(u'\0')) && office->db.engine() == TestEngine::PostgreSql)
                expectRefusal(office->module.toolkit, text);
            else
                QCOMPARE(office->module.toolkit.texts(), QStringList{"没有你所要的员工资料,请确认条件是否正确"});
            return;
        }
        QCOMPARE(office->module.toolkit.texts(), QStringList());
        // The database holds two employees and all five conditions carry the text, so a single row
        // means that they were applied and matched literally.
        QCOMPARE(gridRows(form), 1);

        // The found row goes to the spreadsheet as it is stored.
        press(form, QStringLiteral("excelButton"));
        QCOMPARE(office->module.toolkit.texts(), QStringList());
        // The toolkit records the path of the file to open, which is how the test gets at the
        // workbook.
        QCOMPARE(office->module.toolkit.openedFiles.size(), 1);
        const QString workbook = office->module.toolkit.openedFiles.first();
        const QList<QStringList> rows = workbookRows(workbook);
        // Removed before the checks, because a failed QCOMPARE returns at once and would leave the
        // file behind.
        QFile::remove(workbook);
        // The heading row and the one employee; this also guards rows[1] when the workbook could
        // not be read.
        QCOMPARE(rows.size(), 2);
        // The first five columns are those seeded with the text. Control characters and the
        // literal _x0041_ must have come through the export unchanged.
        QCOMPARE(rows[1].mid(0, 5), (QStringList{text, text, text, text, text}));
    }

    // --- reports -----------------------------------------------------------------

    void payrollReports_data()
    {
        QTest::addColumn<bool>("tax");
        QTest::addColumn<QString>("text");
        // Two reports with seven texts make 14 rows for each engine, named like "tax: emoji".
        for (const bool tax : {false, true}) {
            for (const auto &[name, text] : hostileTexts())
                QTest::newRow(qPrintable((tax ? QStringLiteral("tax: ") : QStringLiteral("salary: ")) + name))
                    << tax << text;
        }
    }
    void payrollReports();
};

void TestHostileText::parameterLists()
{
    QFETCH(int, list);
    QFETCH(QString, text);
    const auto type = ParameterListType(list);
    auto office = makeOffice();
    // The id is set to 1 so that the added entry can be told apart below by id > 1.
    office->db.exec(QStringLiteral("insert into jbcsb (id, mc, lx) values (1, '经理', :lx)"), {{"lx", list}});
    const Tables before = allRows(office->db);
    LoginName = QStringLiteral("admin");

    ParameterList window(type, nullptr);
    window.show();
    press(window, QStringLiteral("addButton"));
    const bool salaryAccounts = type == ParameterListType::SalaryAccounts;
    // The list of salary accounts has a second box to type into, the cost relation, and the paste
    // must find it there and nowhere else.
    const QStringList boxes =
        salaryAccounts ? QStringList{"costRelationBox", "entryNameEdit"} : QStringList{"entryNameEdit"};
    QCOMPARE(pasteIntoEveryBox(window, text), boxes);
    office->module.toolkit.setNextAnswer(true);  // 您确认要提交吗？
    office->module.toolkit.setNextAnswer(false); // 您继续要新增吗？
    press(window, QStringLiteral("submitButton"));

    expectOnlyChanged(*office, before, QStringLiteral("jbcsb"));
    // rela receives the text for salary accounts only, so its length limits just that list.
    if (office->storable(QStringLiteral("jbcsb"), QStringLiteral("mc"), text)
        && (!salaryAccounts || office->storable(QStringLiteral("jbcsb"), QStringLiteral("rela"), text))) {
        // The two questions are recorded with the other messages, so the expected list is not
        // empty as on other screens; an additional message would fail it.
        QCOMPARE(office->module.toolkit.texts(), (QStringList{"您确认要提交吗？", "您继续要新增吗？"}));
        QCOMPARE(addedValues(office->db, QStringLiteral("jbcsb"), QStringLiteral("mc"), {"经理"}),
                 QStringList{text});
        // The entry must carry the number of its own list and the login name set above: for list 3
        // the row reads "3|admin".
        QCOMPARE(office->db.rows(QStringLiteral("select lx, czy from jbcsb where id > 1")),
                 QStringList{QStringLiteral("%1|admin").arg(list)});
        if (salaryAccounts) {
            // The seeded entry has no rela and columnValues gives NULL as "<null>", so that is the
            // value to subtract.
            QCOMPARE(addedValues(office->db, QStringLiteral("jbcsb"), QStringLiteral("rela"), {"<null>"}),
                     QStringList{text});
        }
    } else {
        // The submit question may come before the error; expectRefusal looks through all messages
        // and still finds it.
        expectRefusal(office->module.toolkit, text);
        expectNothingChanged(*office, before);
    }
}

void TestHostileText::payrollReports()
{
    QFETCH(bool, tax);
    QFETCH(QString, text);
    auto office = makeOffice();
    office->db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, pswd) values ('E01', '张三', '')"));
    office->db.exec(QStringLiteral("insert into Ygxjjgb (yf, ygh, jbgz) values ('2024-01', 'E01', 100)"));
    // The payroll row is tried only if the employee was stored. `salary` is true when both exist,
    // which is when the report has a line to find.
    const bool salary =
        office->seed(QStringLiteral("insert into ygzlb (Ygh, Xm, pswd) values (:t, '李四', '')"), {{"t", text}})
        && office->seed(QStringLiteral("insert into Ygxjjgb (yf, ygh, jbgz) values ('2024-01', :t, 200)"),
                        {{"t", text}});
    const Tables before = allRows(office->db);

    // Both reports use the same object names for their action, box, button and grid, so one course
    // through the base class serves them.
    std::unique_ptr<QDialog> form;
    if (tax)
        form = std::make_unique<TaxReportDialog>();
    else
        form = std::make_unique<SalaryReportDialog>();
    form->show();
    // Chooses the employee number as the field to query by, before the value is pasted.
    control<QAction>(*form, QStringLiteral("actionByEmployeeNumber"))->trigger();
    QCOMPARE(pasteIntoEveryBox(*form, text), QStringList{"queryValueEdit"});
    press(*form, QStringLiteral("queryButton"));

    expectNothingChanged(*office, before);
    // A NUL cannot be sent to PostgreSQL as a value. Every other text is a valid question, and
    // unlike the employee query these reports show no message when nothing matches.
    if (text.contains(QChar(u'\0')) && office->db.engine() == TestEngine::PostgreSql) {
        expectRefusal(office->module.toolkit, text);
        return;
    }
    QCOMPARE(office->module.toolkit.texts(), QStringList());
    // E01 has a payroll row as well, so a condition that was ignored would give at least that row
    // where none is expected, or two instead of one.
    QCOMPARE(control<DataGrid>(*form, QStringLiteral("payrollGrid"))->model()->rowCount(), salary ? 1 : 0);
}

// Supplies main() with the application object that the widgets and the clipboard need.
QTEST_MAIN(TestHostileText)
#include "test_hostile_text.moc"
