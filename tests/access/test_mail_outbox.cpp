// 邮件队列 on a real database: the outbox newest first with its columns, the
// filter by state, the chosen mail's text, 重新发送 on the mails it may put
// back in the queue (sent at once to a real SMTP server on this computer)
// and on one another workstation changed meanwhile, the
// menu entry for each kind of login, and an older database without the
// outbox.

#include <memory>

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "access/mail_outbox.h"
#include "app/main_window.h"
#include "core/bound_statement.h"
#include "core/config_fixtures.h"
#include "core/dataset.h"
#include "core/login_context.h"
#include "core/mail_sender.h"
#include "core/mail_settings.h"
#include "support/screen_driver.h"
#include "support/smtp_sink.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "widgets/screen_openers.h"

namespace {

// One row of the outbox as the test plants it; times are local
// "yyyy-mm-dd hh:mm:ss", as the screen shows them.
struct Mail {
    // The order of these fields matters: the tests fill a Mail by position, as {created, subject,
    // status, tries, error, next, sent}, and stop where the defaults will do. A field put in
    // between would shift the later values, in part without a compile error, since nearly all of
    // them are QString. The body and the address come last and are set by name where a test needs
    // them.
    QString created;
    QString subject;
    QString status = QStringLiteral("等待");
    int tries = 0;
    QString error;
    QString next = QStringLiteral("2026-12-01 09:00:00");
    QString sent;
    QString body = QStringLiteral("正文");
    QString to = QStringLiteral("li.si@example.com");
};

// Turns an empty text into a null of string type, so that a mail without an error or a sending
// time has null in that column. The null also passes through the time expressions of storedTime(),
// which give null for it.
QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// Holds the database and the data module of one test and logs in as administrator. Both login
// values are globals that outlive the test, so a test for another login sets them again after
// building this.
struct Outbox {
    explicit Outbox(TestEngine engine) : db(engine), module(db)
    {
        LoginKind = QStringLiteral("1");
        LoginName = QStringLiteral("admin");
    }

    // A local time as the engine stores it (SQLite keeps UTC text).
    QString storedTime(const QString &parameter) const
    {
        // Gives a piece of SQL and not a value: for "created" it is datetime(:created, 'utc') on
        // SQLite and cast(:created as timestamp) otherwise. On a computer at UTC+8, SQLite thus
        // stores 2026-12-01 09:00:00 as 2026-12-01 01:00:00. The name is passed without its colon.
        return db.engine() == TestEngine::Sqlite ? QStringLiteral("datetime(:%1, 'utc')").arg(parameter)
                                                 : QStringLiteral("cast(:%1 as timestamp)").arg(parameter);
    }

    // Plants one mail and returns its id. The request, workflow, applicant, stage and recipient
    // number are the same for each mail, so tests tell mails apart by subject or id. The claim
    // column 领取 is left unset; a test that needs a claim updates the row afterwards.
    int add(const Mail &mail)
    {
        // Only the time expressions are put into the text through %1 to %3; the values themselves
        // are bound, so quotes or markup in a subject or address reach the table unchanged.
        db.exec(QStringLiteral(
                    "insert into 邮件队列 (事物id, 工作流, Ygh, 环节, 收件人, 收件人工号, 主题, 正文, 状态, "
                    "次数, 错误, 创建时间, 下次时间, 发送时间) values (7, '请假', 'E01', 2, "
                    ":to, 'E02', :subject, :body, :status, :tries, :error, %1, %2, %3)")
                    .arg(storedTime(QStringLiteral("created")), storedTime(QStringLiteral("next")),
                         storedTime(QStringLiteral("sent"))),
                {{"to", mail.to},
                 {"subject", mail.subject},
                 {"body", mail.body},
                 {"status", mail.status},
                 {"tries", mail.tries},
                 {"error", textOrNull(mail.error)},
                 {"created", mail.created},
                 {"next", mail.next},
                 {"sent", textOrNull(mail.sent)}});
        // The highest id is that of the row just added as long as ids grow and nothing else
        // inserts between the two statements, which holds because a test adds its mails one after
        // the other.
        return db.scalar(QStringLiteral("select max(id) from 邮件队列")).toInt();
    }

    // What 重新发送 may change of a row.
    QString stateOf(int mail)
    {
        // The row comes back as one text with '|' between the columns and <null> for a null, for
        // instance 失败|5|550 no|<null>. An id that is not in the table gives an empty text, because
        // value(0) of an empty list does.
        return db
            .rows(QStringLiteral("select 状态, 次数, 错误, 领取 from 邮件队列 where id = :id"), {{"id", mail}})
            .value(0);
    }

    // Stands before the module, which is constructed from it; members are built in this order and
    // destroyed in reverse, so the module never outlives its database.
    TestDatabase db;
    TestDataModule module;
};

// Takes the engine from the global test data, so it can be called only while a test function runs.
// Tests call it before they create the dialog, which is given no database of its own, and the
// dialog is then also destroyed first.
std::unique_ptr<Outbox> makeOutbox()
{
    QFETCH_GLOBAL(TestEngine, engine);
    return std::make_unique<Outbox>(engine);
}

// The texts a grid shows, row by row, cells joined with '|'.
QStringList shownRows(const DataGrid &grid)
{
    // Reads the display text from the model, so an empty cell leaves nothing between two bars:
    // "已发送|1||2026-12-03 10:15:30" is a sent mail without an error.
    QStringList rows;
    const QAbstractItemModel *model = grid.model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells.append(model->index(row, column).data().toString());
        rows.append(cells.join(u'|'));
    }
    return rows;
}

// Finds the column by its heading, so tests do not depend on column positions. An unknown heading
// gives an empty list, which a comparison with expected cells then reports.
QStringList shownColumn(const DataGrid &grid, const QString &title)
{
    QStringList cells;
    const QAbstractItemModel *model = grid.model();
    for (int column = 0; column < model->columnCount(); ++column) {
        if (model->headerData(column, Qt::Horizontal).toString() != title)
            continue;
        for (int row = 0; row < model->rowCount(); ++row)
            cells.append(model->index(row, column).data().toString());
    }
    return cells;
}

// The headings come from the model in its own column order, whatever the view does with them.
QStringList titles(const DataGrid &grid)
{
    QStringList shown;
    for (int column = 0; column < grid.model()->columnCount(); ++column)
        shown.append(grid.model()->headerData(column, Qt::Horizontal).toString());
    return shown;
}

DataGrid *outboxGrid(MailOutboxDialog &screen) { return control<DataGrid>(screen, QStringLiteral("outboxGrid")); }

// Clicks the listed row of that subject.
void chooseMail(MailOutboxDialog &screen, const QString &subject)
{
    // The place of the subject in this list is also its row in the grid. With two equal subjects
    // the upper one is clicked. A failed QVERIFY2 leaves only this helper, not the calling test,
    // which goes on with the mail chosen before.
    const QStringList subjects = shownColumn(*outboxGrid(screen), QStringLiteral("主题"));
    QVERIFY2(subjects.contains(subject), qPrintable(subject));
    clickCell(outboxGrid(screen), int(subjects.indexOf(subject)), 1);
}

QPushButton *resendButton(MailOutboxDialog &screen)
{
    return control<QPushButton>(screen, QStringLiteral("resendButton"));
}

} // namespace

// Each test builds its own database and then the dialog, and works through the named controls as a
// user would. It then compares what the dialog shows with what the table holds.
class TestMailOutbox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Global rows: each test function runs once for each engine row, and a function with its own
    // data runs each of its rows on each engine.
    void initTestCase_data() { addEngineRows(); }

    void listShowsTheOutboxNewestFirst()
    {
        auto outbox = makeOutbox();
        // Added as oldest, newest, middle, so that neither the order of insertion nor its reverse
        // gives the expected list; only sorting by 创建时间 does.
        outbox->add({QStringLiteral("2026-12-01 09:00:00"), QStringLiteral("最早")});
        outbox->add({QStringLiteral("2026-12-03 10:15:00"), QStringLiteral("最新"), QStringLiteral("已发送"), 1,
                     QString(), QStringLiteral("2026-12-03 10:15:00"), QStringLiteral("2026-12-03 10:15:30")});
        outbox->add({QStringLiteral("2026-12-02 08:30:00"), QStringLiteral("其次"), QStringLiteral("失败"), 5,
                     QStringLiteral("550 5.1.1 mailbox unavailable"), QStringLiteral("2026-12-02 09:46:00")});

        MailOutboxDialog screen;
        screen.show();
        QCOMPARE(screen.objectName(), QStringLiteral("yjdl"));
        QCOMPARE(screen.windowTitle(), QStringLiteral("邮件队列"));
        DataGrid *grid = outboxGrid(screen);
        QCOMPARE(titles(*grid), (QStringList{"创建时间", "收件人", "收件人工号", "工作流", "申请人工号", "环节",
                                             "主题", "状态", "次数", "错误", "发送时间", "下次时间"}));
        // The times must read exactly as they were planted, so on SQLite this also checks the way
        // back from UTC to local time. Long rows are split over two literals, which the compiler
        // joins into one text.
        QCOMPARE(shownRows(*grid),
                 (QStringList{
                     "2026-12-03 10:15:00|li.si@example.com|E02|请假|E01|2|最新|已发送|1||2026-12-03 10:15:30|"
                     "2026-12-03 10:15:00",
                     "2026-12-02 08:30:00|li.si@example.com|E02|请假|E01|2|其次|失败|5|550 5.1.1 mailbox "
                     "unavailable||2026-12-02 09:46:00",
                     "2026-12-01 09:00:00|li.si@example.com|E02|请假|E01|2|最早|等待|0|||2026-12-01 09:00:00",
                 }));
        QCOMPARE(outbox->module.toolkit.boxes.size(), 0);
    }

    // A sender that claimed a mail and ended without writing back leaves it
    // 发送中 past its claim time (下次时间): the list says so, unlike a claim
    // of a sender still at work.
    void aClaimPastItsTimeIsShownAsSuch()
    {
        auto outbox = makeOutbox();
        // Reckoned from the clock, because a claim still running needs a time that lies ahead
        // whenever the test is run; five minutes leave room for a slow machine.
        const QString inFiveMinutes =
            QDateTime::currentDateTime().addSecs(300).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        outbox->add({QStringLiteral("2026-12-01 09:00:00"), QStringLiteral("卡住的"), QStringLiteral("发送中"), 0,
                     QString(), QStringLiteral("2026-12-01 09:10:00")});
        outbox->add({QStringLiteral("2026-12-01 10:00:00"), QStringLiteral("发送中的"), QStringLiteral("发送中"),
                     0, QString(), inFiveMinutes});

        MailOutboxDialog screen;
        screen.show();
        QCOMPARE(shownColumn(*outboxGrid(screen), QStringLiteral("主题")), (QStringList{"发送中的", "卡住的"}));
        // Both rows hold plain 发送中 in the table. The addition is made for display only, from the
        // claim time.
        QCOMPARE(shownColumn(*outboxGrid(screen), QStringLiteral("状态")),
                 (QStringList{"发送中", "发送中（已超时）"}));
    }

    void filterShowsTheChosenState_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("subjects");
        // The four mails are planted an hour apart from 09:00 to 12:00, so the list for 全部 runs
        // from the 12:00 mail down to the 09:00 one.
        QTest::newRow("全部") << "全部" << QStringList{"发送中的", "已发送的", "失败的", "等待的"};
        QTest::newRow("等待") << "等待" << QStringList{"等待的"};
        QTest::newRow("失败") << "失败" << QStringList{"失败的"};
        QTest::newRow("已发送") << "已发送" << QStringList{"已发送的"};
    }
    void filterShowsTheChosenState()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, subjects);
        auto outbox = makeOutbox();
        outbox->add({QStringLiteral("2026-12-01 09:00:00"), QStringLiteral("等待的")});
        outbox->add({QStringLiteral("2026-12-01 10:00:00"), QStringLiteral("失败的"), QStringLiteral("失败"), 5});
        outbox->add(
            {QStringLiteral("2026-12-01 11:00:00"), QStringLiteral("已发送的"), QStringLiteral("已发送"), 1});
        outbox->add(
            {QStringLiteral("2026-12-01 12:00:00"), QStringLiteral("发送中的"), QStringLiteral("发送中"), 1});

        MailOutboxDialog screen;
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        auto *statusFilter = control<QComboBox>(screen, QStringLiteral("statusFilterBox"));
        QCOMPARE(statusFilter->currentText(), QStringLiteral("全部"));
        // Away and back, so that 全部 is chosen as well.
        chooseEntry(statusFilter, filter == u"失败" ? QStringLiteral("等待") : QStringLiteral("失败"));
        // The step before chose 等待 for the filter 失败 and 失败 for the others, so this choice is a
        // real change in each row. For 全部 the box goes from 全部 to 失败 and back.
        chooseEntry(statusFilter, filter);
        QCOMPARE(shownColumn(*outboxGrid(screen), QStringLiteral("主题")), subjects);
    }

    void refreshShowsNewMailAndKeepsTheChoice()
    {
        auto outbox = makeOutbox();
        outbox->add({QStringLiteral("2026-12-01 09:00:00"), QStringLiteral("甲")});
        outbox->add({QStringLiteral("2026-12-01 10:00:00"), QStringLiteral("乙")});
        MailOutboxDialog screen;
        screen.show();
        // The older mail is chosen on purpose, since the list opens on the newest. After the
        // refresh 甲 moves from the second row to the third, so keeping the row number instead of
        // the mail would leave 乙 chosen.
        chooseMail(screen, QStringLiteral("甲"));

        // Queued at another workstation meanwhile.
        outbox->add({QStringLiteral("2026-12-02 09:00:00"), QStringLiteral("丙")});
        control<QPushButton>(screen, QStringLiteral("refreshButton"))->click();
        QCOMPARE(shownColumn(*outboxGrid(screen), QStringLiteral("主题")), (QStringList{"丙", "乙", "甲"}));
        QCOMPARE(screen.outbox()->text(QStringLiteral("主题")), QStringLiteral("甲"));
    }

    void choosingAMailShowsItsWholeText()
    {
        auto outbox = makeOutbox();
        // Subject and body are made far longer than a grid cell or a single line would show, and
        // the body has blank lines, so a cut or flattened text would fail the comparison.
        const QString longSubject =
            QStringLiteral("请假审批：E01 张三 的申请已到第2环节（部门经理），") + QString(120, QChar(u'长'));
        const QString body = QStringLiteral("张三 提交了请假申请。\n\n审批经过：\n2026-12-01 09:00 E01 提交\n")
                             + QString(3000, QChar(u'文'));
        Mail first{QStringLiteral("2026-12-01 09:00:00"), longSubject};
        first.body = body;
        outbox->add(first);
        outbox->add({QStringLiteral("2026-12-02 09:00:00"), QStringLiteral("第二封")});

        MailOutboxDialog screen;
        screen.show();
        auto *text = control<QPlainTextEdit>(screen, QStringLiteral("messageText"));
        QVERIFY(text->isReadOnly());
        // The newest mail is chosen when the list opens.
        QCOMPARE(text->toPlainText(), QStringLiteral("主题：第二封\n\n正文"));

        chooseMail(screen, longSubject);
        // Both texts are filled in by one arg call, which does not look for place markers inside
        // the texts it has inserted.
        QCOMPARE(text->toPlainText(), QStringLiteral("主题：%1\n\n%2").arg(longSubject, body));
    }

    void resendIsOfferedForAFailedTryOnly_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("tries");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("offered");
        const QString to = QStringLiteral("li.si@example.com");
        // Status and tries decide together: 失败 and 等待 are offered once at least one try was made,
        // 发送中 and 已发送 are not. Each row is planted with an error text, so 等待 with 0 tries shows
        // that an error alone does not make a mail one to send again.
        QTest::newRow("failed after every try") << "失败" << 5 << to << true;
        QTest::newRow("refused for good at the first try") << "失败" << 1 << to << true;
        QTest::newRow("waiting after a failed try") << "等待" << 2 << to << true;
        QTest::newRow("waiting for its first try") << "等待" << 0 << to << false;
        QTest::newRow("being sent") << "发送中" << 1 << to << false;
        QTest::newRow("sent") << "已发送" << 1 << to << false;
        // Kept so that the administrator sees who was not told; shown as
        // the text it is.
        QTest::newRow("to an address that cannot be sent to")
            << "失败" << 0 << "<b>li si</b>@example.com, boss@example.com" << false;
    }
    void resendIsOfferedForAFailedTryOnly()
    {
        QFETCH(QString, status);
        QFETCH(int, tries);
        QFETCH(QString, to);
        QFETCH(bool, offered);
        auto outbox = makeOutbox();
        // This mail is newer and may be sent again, so the button is enabled when the list opens.
        // Choosing the tested mail must then switch it off, which a button that had been disabled
        // from the start would not prove.
        outbox->add({QStringLiteral("2026-12-02 09:00:00"), QStringLiteral("可重发"), QStringLiteral("失败"), 5});
        Mail tested{QStringLiteral("2026-12-01 09:00:00"), QStringLiteral("这封"), status, tries,
                    QStringLiteral("451 try later")};
        tested.to = to;
        const int mail = outbox->add(tested);
        const QString before = outbox->stateOf(mail);

        MailOutboxDialog screen;
        screen.show();
        QVERIFY(resendButton(screen)->isEnabled());
        chooseMail(screen, QStringLiteral("这封"));
        // The tested mail is the older of the two and so stands in the last row. Its address must
        // appear letter for letter, tags included.
        QCOMPARE(shownColumn(*outboxGrid(screen), QStringLiteral("收件人")).last(), to);
        QCOMPARE(resendButton(screen)->isEnabled(), offered);
        // Clicked in either case: Qt ignores click() on a disabled button, so for a mail that is
        // not offered the row must be just as it was before.
        resendButton(screen)->click();
        if (!offered)
            QCOMPARE(outbox->stateOf(mail), before);
        QCOMPARE(outbox->module.toolkit.boxes.size(), 0);
    }

    void resendPutsTheMailBackInTheQueue()
    {
        auto outbox = makeOutbox();
        // A second failed mail that is never chosen; its unchanged state at the end shows that the
        // update touches the chosen row alone.
        const int other = outbox->add({QStringLiteral("2026-12-02 09:00:00"), QStringLiteral("另一封"),
                                       QStringLiteral("失败"), 5, "550 no"});
        const int mail = outbox->add({QStringLiteral("2026-12-01 09:00:00"), QStringLiteral("失败的"),
                                      QStringLiteral("失败"), 5, QStringLiteral("550 5.1.1 mailbox unavailable")});
        // Leaves a claim on the mail, which add() cannot plant, so that the null expected below
        // proves that sending again clears it.
        outbox->db.exec(QStringLiteral("update 邮件队列 set 领取 = 'dead-sender' where id = :id"), {{"id", mail}});

        MailOutboxDialog screen;
        screen.show();
        chooseMail(screen, QStringLiteral("失败的"));
        resendButton(screen)->click();

        // Status, tries and claim start afresh, while the last error stays readable until a new
        // try replaces it.
        QCOMPARE(outbox->stateOf(mail), QStringLiteral("等待|0|550 5.1.1 mailbox unavailable|<null>"));
        // The mail must be due now, with a minute allowed on either side for the time between the
        // click and this query. SQLite compares with datetime('now'), which is UTC like the stored
        // text.
        const QString dueNow =
            outbox->db.engine() == TestEngine::Sqlite
                ? QStringLiteral("下次时间 between datetime('now', '-1 minute') and datetime('now', '+1 minute')")
                : QStringLiteral("下次时间 between now() - interval '1 minute' and now() + interval '1 minute'");
        QCOMPARE(outbox->db
                     .scalar(QStringLiteral("select count(*) from 邮件队列 where id = :id and %1").arg(dueNow),
                             {{"id", mail}})
                     .toInt(),
                 1);
        QCOMPARE(outbox->stateOf(other), QStringLiteral("失败|5|550 no|<null>"));
        // Read again, the same mail still chosen: now waiting, not to be sent again.
        QCOMPARE(screen.outbox()->text(QStringLiteral("主题")), QStringLiteral("失败的"));
        QCOMPARE(screen.outbox()->text(QStringLiteral("状态")), QStringLiteral("等待"));
        // With 等待 and 0 tries the mail is in the same state as one waiting for its first try,
        // which is not offered either.
        QVERIFY(!resendButton(screen)->isEnabled());
        QCOMPARE(outbox->module.toolkit.boxes.size(), 0);
    }

    void resendSendsTheMailAtOnce()
    {
        // The sink picks the port, so it has to exist before the settings that name the port are
        // written.
        SmtpSink sink;
        ConfigFile config;
        config.write("[mail]\nserver=127.0.0.1:" + QByteArray::number(sink.port())
                     + "\nsecurity=none\nfrom=quorix@example.com\n");
        // Settings read by an earlier test would otherwise still be used in place of the file just
        // written.
        forgetMailSettings();
        auto outbox = makeOutbox();
        const int mail = outbox->add({QStringLiteral("2026-12-01 09:00:00"), QStringLiteral("失败的"),
                                      QStringLiteral("失败"), 5, QStringLiteral("421 busy")});

        MailOutboxDialog screen;
        screen.show();
        chooseMail(screen, QStringLiteral("失败的"));
        resendButton(screen)->click();
        // The mail goes out apart from the click, so the row and the sink may be compared only
        // once the sender has finished. Waiting and forgetting the settings both stand before the
        // comparisons, because a failed QCOMPARE leaves the test at once and later tests would
        // then keep the settings of this sink.
        waitForMailSender();
        forgetMailSettings();

        QCOMPARE(outbox->stateOf(mail).section(u'|', 0, 0), QStringLiteral("已发送"));
        QCOMPARE(sink.messages().size(), 1);
        QCOMPARE(sink.messages().first().value(u"subject").toString(), QStringLiteral("失败的"));
    }

    void resendLeavesAMailChangedElsewhere_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("tries");
        QTest::addColumn<QString>("change");
        // Each row gives the state the dialog has read and the change then made behind its back.
        // The first change keeps the tries at 1 and alters the status; the second keeps 等待 and
        // raises the tries from 1 to 2, so comparing the status alone would miss it.
        QTest::newRow("a sender claimed it")
            << "等待" << 1 << "状态 = '发送中', 领取 = 'other', 下次时间 = '2026-12-09 09:00:00'";
        QTest::newRow("its next try failed as well")
            << "等待" << 1 << "次数 = 2, 下次时间 = '2026-12-09 09:00:00'";
        QTest::newRow("another workstation sent it again") << "失败" << 5 << "状态 = '等待', 次数 = 0";
        QTest::newRow("sent meanwhile") << "等待" << 2 << "状态 = '已发送', 次数 = 3";
    }
    void resendLeavesAMailChangedElsewhere()
    {
        QFETCH(QString, status);
        QFETCH(int, tries);
        QFETCH(QString, change);
        auto outbox = makeOutbox();
        const int mail = outbox->add({QStringLiteral("2026-12-01 09:00:00"), QStringLiteral("这封"), status, tries,
                                      QStringLiteral("421 busy")});
        MailOutboxDialog screen;
        screen.show();
        chooseMail(screen, QStringLiteral("这封"));
        QVERIFY(resendButton(screen)->isEnabled());

        // A connection of its own plays the other workstation. The change comes after the dialog
        // has read the list, so its button is still enabled for values that no longer hold.
        const std::unique_ptr<Connection> elsewhere = outbox->db.newConnection(QStringLiteral("elsewhere"));
        execBound(*elsewhere, QStringLiteral("update 邮件队列 set %1 where id = :id").arg(change), {{"id", mail}});
        // Taken after the foreign change and with all columns, so that a write by the click to any
        // of them would show.
        const QStringList changed = outbox->db.rows(QStringLiteral("select * from 邮件队列"));
        resendButton(screen)->click();

        QCOMPARE(outbox->db.rows(QStringLiteral("select * from 邮件队列")), changed);
        QCOMPARE(outbox->module.toolkit.boxes.size(), 1);
        QVERIFY2(outbox->module.toolkit.last().text.contains(QStringLiteral("其他工作站")),
                 qPrintable(outbox->module.toolkit.last().text));
        // The list shows the mail as it is now.
        QCOMPARE(screen.outbox()->text(QStringLiteral("状态")), outbox->stateOf(mail).section(u'|', 0, 0));
    }

    void theEntryIsForAdministratorsOnly_data()
    {
        QTest::addColumn<QString>("loginKind");
        QTest::addColumn<bool>("shown");
        QTest::newRow("administrator") << "1" << true;
        QTest::newRow("employee") << "0" << false;
    }
    void theEntryIsForAdministratorsOnly()
    {
        QFETCH(QString, loginKind);
        QFETCH(bool, shown);
        auto outbox = makeOutbox();
        // Has to follow makeOutbox(), which logs in as administrator, and to come before the
        // window is built and shown.
        LoginKind = loginKind;
        MainWindow window(nullptr);
        window.show();
        QAction *settings = window.entry(QStringLiteral("menuBasicSettings"));
        QAction *entry = window.entry(QStringLiteral("actionMailOutbox"));
        QVERIFY(entry);
        QCOMPARE(entry->text(), QStringLiteral("邮件队列"));
        // An entry can be visible in itself while its menu is hidden, and the user then cannot
        // reach it; so both must be visible for the administrator, and for the employee it is
        // enough that one is not.
        QCOMPARE(settings->isVisible() && entry->isVisible(), shown);
        if (!shown)
            return;
        // The last of the settings menu's screens, before 退出系统.
        const QList<QAction *> entries = settings->menu()->actions();
        QCOMPARE(entries.indexOf(entry), entries.indexOf(window.entry(QStringLiteral("actionExitSystem"))) - 1);

        QString opened;
        // Set up before the trigger, because the screen is modal and trigger() returns only after
        // it is closed. The timer then fires inside the screen's own event loop, waits for the
        // screen, notes its name and closes it. Without the close the test would hang.
        QTimer::singleShot(0, &window, [&] {
            QTRY_VERIFY(modalInstance<MailOutboxDialog>());
            MailOutboxDialog *screen = modalInstance<MailOutboxDialog>();
            opened = screen->objectName();
            screen->close();
        });
        entry->trigger();
        QCOMPARE(opened, QStringLiteral("yjdl"));
    }

    void anOlderDatabaseSaysItNeedsTheUpgrade()
    {
        auto outbox = makeOutbox();
        // The table goes before the dialog is created, so its first read already meets a database
        // without the outbox.
        outbox->db.exec(QStringLiteral("drop table 邮件队列"));
        MailOutboxDialog screen;
        screen.show();

        const QStringList told = outbox->module.toolkit.texts();
        // One message only, though list, filter and text all depend on the missing table; it must
        // name both the table and the command to run.
        QCOMPARE(told.size(), 1);
        QVERIFY2(told.first().contains(QStringLiteral("邮件队列")), qPrintable(told.first()));
        QVERIFY2(told.first().contains(QStringLiteral("quorix-admin upgrade")), qPrintable(told.first()));
        // The screen stays open with a closed dataset, so the controls that would query or update
        // it must be disabled.
        QVERIFY(!screen.outbox()->isActive());
        for (const char *name : {"statusFilterBox", "refreshButton", "resendButton"})
            QVERIFY2(!control<QWidget>(screen, QLatin1String(name))->isEnabled(), name);
    }
};

// Supplies main() with an application object and runs the slots above. The moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestMailOutbox)
#include "test_mail_outbox.moc"
