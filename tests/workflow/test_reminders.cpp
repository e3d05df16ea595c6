// Stage time limits and reminders on a real database: the limits a workflow
// keeps, the reminders and the escalation a stay past its limit gets, each
// queued once even when two workstations check at the same moment.

#include <latch>
#include <memory>
#include <thread>

#include <QTest>

#include "core/config_fixtures.h"
#include "core/connection.h"
#include "core/mail_settings.h"
#include "core/stage_limits.h"
#include "core/workflow_rules.h"
#include "support/test_database.h"

namespace {

// Goes in front of the [workflow] lines of each Office, so that queueing finds a server and a
// sender configured. The tests read the mails back from the queue table 邮件队列.
const QByteArray mailSection("[mail]\nserver=sink\nsecurity=none\nfrom=quorix@example.com\n");

// 请假 waits for 经理 (E02) at stage 1, with a limit of 2 hours; E03 stands
// in for E02 today.
struct Office {
    // The workflow argument is raw config text placed under [workflow], for example
    // "remind_times=1\n". Left empty, the section has no lines and the built-in rules apply.
    explicit Office(TestEngine engine, const QByteArray &workflow = {}) : db(engine)
    {
        config.write(mailSection + "[workflow]\n" + workflow);
        // Mail settings and workflow rules are kept once read. Dropping them after the file is
        // written makes the next read take this test's values and not those of the test before.
        forgetMailSettings();
        forgetWorkflowRules();
        db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd, Email) values "
                               "('E01', '张三', '职员', '', 'e01@example.com'), "
                               "('E02', '李四', '经理', '', 'e02@example.com'), "
                               "('E03', '王五', '职员', '', 'e03@example.com')"));
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2) values ('请假', '经理', '总监')"));
        // Entry n-1 holds the hours of stage n, so only stage 1 has a limit here. A workflow
        // without stored limits reads back as five zeros.
        storeStageLimits(db.connection(), QStringLiteral("请假"), {2, 0, 0, 0, 0});
        const QString today = db.engine() == TestEngine::Sqlite ? QStringLiteral("date('now', 'localtime')")
                                                                : QStringLiteral("current_date");
        db.exec(
            QStringLiteral("insert into 代理设置 (Ygh, 代理人, 开始日期, 结束日期) values ('E02', 'E03', %1, %1)")
                .arg(today));
        db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('请假', 'E01', '申请', 1)"));
        request = db.scalar(QStringLiteral("select max(id) from 事物")).toInt();
    }
    // The body runs before the members are destroyed, so no kept setting outlives the config it
    // was read from.
    ~Office()
    {
        forgetMailSettings();
        forgetWorkflowRules();
    }

    // The request's latest trail row, `hours` ago.
    void waitedFor(int hours)
    {
        // Leaves exactly one trail row, so the time inserted below is the only one the length of
        // the stay can come from, also when a test calls this again.
        db.exec(QStringLiteral("delete from 审批记录"));
        // SQLite takes the shift as text, '-' || 3 || ' hours' giving '-3 hours'. The other engine
        // multiplies an interval, which needs the bound value cast to integer.
        const QString time = db.engine() == TestEngine::Sqlite
                                 ? QStringLiteral("datetime('now', '-' || :h || ' hours')")
                                 : QStringLiteral("now() - cast(:h as integer) * interval '1 hour'");
        db.exec(QStringLiteral(
                    "insert into 审批记录 (事物id, 工作流, Ygh, 环节, 动作, 内容, 操作人, 操作人类别, 时间) "
                    "values (:r, '请假', 'E01', 0, '提交', '申请', 'E01', '0', %1)")
                    .arg(time),
                {{"r", request}, {"h", hours}});
    }

    QStringList mails()
    {
        return db.rows(QStringLiteral("select coalesce(收件人工号, '-'), 收件人, substr(主题, 1, 2) from 邮件队列 "
                                      "order by id"));
    }

    // Declared before db, so it is built first and destroyed last.
    ConfigFile config;
    TestDatabase db;
    int request = 0;
};

} // namespace

// Each test builds an Office, sets the age of the stay with waitedFor, runs queueDueReminders and
// then compares its return value, the rows of 催办记录 and the queued mails. The return value counts
// recorded steps and not mails, so the two numbers differ in most cases.
class TestReminders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }

    void limitsAreKeptPerWorkflowAndStage()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Office office(engine);
        Connection &connection = office.db.connection();
        QCOMPARE(stageLimitsOf(connection, QStringLiteral("请假")), (QList<int>{2, 0, 0, 0, 0}));
        // Storing again replaces the earlier list: the 2 hours of stage 1 must be gone afterwards.
        storeStageLimits(connection, QStringLiteral("请假"), {0, 24, 0, 0, 8});
        QCOMPARE(stageLimitsOf(connection, QStringLiteral("请假")), (QList<int>{0, 24, 0, 0, 8}));
        renameStageLimits(connection, QStringLiteral("请假"), QStringLiteral("休假"));
        QCOMPARE(stageLimitsOf(connection, QStringLiteral("请假")), (QList<int>{0, 0, 0, 0, 0}));
        QCOMPARE(stageLimitsOf(connection, QStringLiteral("休假")), (QList<int>{0, 24, 0, 0, 8}));
        // Zeros take no row: of {0, 24, 0, 0, 8} only stages 2 and 5 are stored, and the rename
        // leaves nothing behind under the old name.
        QCOMPARE(office.db.scalar(QStringLiteral("select count(*) from 环节时限")).toInt(), 2);
    }

    // How long the request waited, checked once: what is recorded and mailed.
    void remindersAndEscalation_data()
    {
        QTest::addColumn<QByteArray>("workflow");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("recorded");
        QTest::addColumn<QStringList>("mails");
        const QStringList reminder{"E02|e02@example.com|催办", "E03|e03@example.com|催办"};
        QTest::newRow("inside the limit") << QByteArray() << 1 << 0 << QStringList();
        QTest::newRow("one period past") << QByteArray() << 3 << 1 << reminder;
        // 20 hours hold ten periods of 2, but only three reminders exist. The three are recorded
        // together, while each recipient gets a single mail.
        QTest::newRow("all reminders missed, no escalation address") << QByteArray() << 20 << 3 << reminder;
        // 9 hours hold four full periods, one more than the three reminders, so the escalation is
        // recorded as the fourth step and mailed to the configured address.
        QTest::newRow("past the last reminder") << QByteArray("escalate_to=boss@example.com\n") << 9 << 4
                                                << reminder + QStringList{"-|boss@example.com|超时"};
        QTest::newRow("one reminder only") << QByteArray("remind_times=1\nescalate_to=boss@example.com\n") << 5
                                           << 2 << reminder + QStringList{"-|boss@example.com|超时"};
    }
    void remindersAndEscalation()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QByteArray, workflow);
        QFETCH(int, hours);
        QFETCH(int, recorded);
        QFETCH(QStringList, mails);
        Office office(engine, workflow);
        office.waitedFor(hours);
        QCOMPARE(queueDueReminders(office.db.connection()), recorded);
        QCOMPARE(office.mails(), mails);
        // A second check finds everything done.
        QCOMPARE(queueDueReminders(office.db.connection()), 0);
        QCOMPARE(office.mails(), mails);
    }

    // Each further period brings the next reminder; a decision that moves
    // the request on starts a new stay.
    void repeatedEachPeriod()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Office office(engine);
        Connection &connection = office.db.connection();
        office.waitedFor(3);
        QCOMPARE(queueDueReminders(connection), 1);
        // Two hours later, as the clock would have it: the stay began two
        // hours earlier than it did.
        const auto earlier = [&](const QString &column) {
            // Shifts a time column by one limit, which turns the stay of 3 hours into one of 5 and
            // makes the second period complete.
            return engine == TestEngine::Sqlite ? QStringLiteral("datetime(%1, '-2 hours')").arg(column)
                                                : QStringLiteral("%1 - interval '2 hours'").arg(column);
        };
        office.db.exec(QStringLiteral("update 审批记录 set 时间 = %1").arg(earlier(QStringLiteral("时间"))));
        // The recorded reminder carries the arrival time of its stay. It has to move together with
        // the trail row, so that the reminder still belongs to the same stay and number 2 is the
        // next one due.
        office.db.exec(
            QStringLiteral("update 催办记录 set 到达时间 = %1").arg(earlier(QStringLiteral("到达时间"))));
        QCOMPARE(queueDueReminders(connection), 1);
        QCOMPARE(office.db.rows(QStringLiteral("select 次序 from 催办记录 order by 次序")),
                 (QStringList{"1", "2"}));
        QCOMPARE(office.mails().size(), 4);
    }

    // Two workstations check at the same moment: each reminder is queued once.
    void twoWorkstationsQueueOnce()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Office office(engine, "escalate_to=boss@example.com\n");
        office.waitedFor(9);
        // Read once here, so that both threads find the settings ready.
        mailSettings();
        workflowRules();
        std::latch start(2);
        int queued[2] = {0, 0};
        auto check = [&](int station) {
            std::unique_ptr<Connection> connection =
                office.db.newConnection(QStringLiteral("station%1").arg(station));
            // Opening comes before the latch, so that the time it takes doesn't pull the two
            // checks apart.
            connection->ensureOpen();
            start.arrive_and_wait();
            // Each thread writes its own element, and the sum is read only after both joins, so
            // the array needs no lock.
            queued[station] = queueDueReminders(*connection, readReminderRules());
        };
        std::thread first(check, 0);
        std::thread second(check, 1);
        first.join();
        second.join();
        // How the steps split between the stations is left open. Only the sum is fixed: three
        // reminders and one escalation.
        QCOMPARE(queued[0] + queued[1], 4);
        QCOMPARE(office.db.rows(QStringLiteral("select 次序 from 催办记录 order by 次序")),
                 (QStringList{"0", "1", "2", "3"}));
        // One reminder mail each for E02 and E03 and one for the escalation address; a step queued
        // by both stations would add to this.
        QCOMPARE(office.mails().size(), 3);
    }
};

QTEST_MAIN(TestReminders)
#include "test_reminders.moc"
