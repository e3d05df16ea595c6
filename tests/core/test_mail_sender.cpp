// The sender of the outbox against a real SMTP server on this computer, on
// SQLite and PostgreSQL: which rows a pass takes, what a failure writes back
// and when the mail is due again, a mail sent once when two workstations
// retry it at the same moment, a transfer broken off at the end of the
// program, and the program's sender doing nothing without [mail].

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTest>

#include "config_fixtures.h"
#include "core/mail_sender.h"
#include "core/mail_settings.h"
#include "support/smtp_sink.h"
#include "support/test_database.h"

namespace {

const QString kFrom = QStringLiteral("quorix@example.com");
// failureWritesBack gives the server this password and builds the wrong one by putting text in
// front of it. There the password in use is also searched for in the row's 错误, so it needs to be a
// text that no server reply would contain by chance.
const QString kPassword = QStringLiteral("Mail-Pw-5309");

// Returns an SQL expression, not a time, so that due times are reckoned on the database's clock,
// the same one minutesUntilDue reads. For -1 SQLite gets datetime('now', '-1 minutes'). The caller
// has to put it into the statement text; bound as a value it would be stored as plain text.
QString minutesFromNow(TestEngine engine, int minutes)
{
    return engine == TestEngine::Sqlite ? QStringLiteral("datetime('now', '%1 minutes')").arg(minutes)
                                        : QStringLiteral("now() + interval '%1 minutes'").arg(minutes);
}

// The outbox of a fresh database and what its rows hold.
struct Outbox {
    explicit Outbox(TestEngine engine) : db(engine) {}

    // A mail to `to` in `state`, due (or its claim expiring) `dueInMinutes` from now.
    qint64 queue(const QString &to, const QString &state = QStringLiteral("等待"), int dueInMinutes = 0,
                 int tries = 0)
    {
        // Only the due time goes in through %1, because it is an expression; the other values are
        // bound.
        db.exec(QStringLiteral("insert into 邮件队列 (事物id, 工作流, Ygh, 环节, 收件人, 收件人工号, 主题, 正文, "
                               "状态, 次数, 下次时间) values (1, '请假', 'E01', 1, :to, 'E02', :subject, :body, "
                               ":state, :tries, %1)")
                    .arg(minutesFromNow(db.engine(), dueInMinutes)),
                {{QStringLiteral("to"), to},
                 {QStringLiteral("subject"), QStringLiteral("请假 E01 待您审批")},
                 {QStringLiteral("body"), QStringLiteral("工作流：请假\n")},
                 {QStringLiteral("state"), state},
                 {QStringLiteral("tries"), tries}});
        // The highest id is the new row's as long as ids grow and nothing else inserts in between.
        return db.scalar(QStringLiteral("select max(id) from 邮件队列")).toLongLong();
    }

    // Puts the due time a minute into the past, so that a test need not wait for it. The state
    // stays as it is: a row in 失败 is then overdue and still failed.
    void makeDue(qint64 id)
    {
        db.exec(QStringLiteral("update 邮件队列 set 下次时间 = %1 where id = :id")
                    .arg(minutesFromNow(db.engine(), -1)),
                {{QStringLiteral("id"), id}});
    }

    // `name` goes into the statement unquoted, so it may be a whole expression, which
    // minutesUntilDue relies on. A null column comes back as an empty string, so the tests compare
    // cleared columns with QString().
    QString column(qint64 id, const QString &name)
    {
        return db
            .scalar(QStringLiteral("select %1 from 邮件队列 where id = :id").arg(name),
                    {{QStringLiteral("id"), id}})
            .toString();
    }
    QString state(qint64 id) { return column(id, QStringLiteral("状态")); }
    int tries(qint64 id) { return column(id, QStringLiteral("次数")).toInt(); }
    QString error(qint64 id) { return column(id, QStringLiteral("错误")); }

    // Whole minutes from the database's clock to the row's 下次时间.
    int minutesUntilDue(qint64 id)
    {
        // SQLite's julianday counts in days, hence the factor 1440; PostgreSQL's epoch counts in
        // seconds, hence the division by 60.
        const QString difference = db.engine() == TestEngine::Sqlite
                                       ? QStringLiteral("(julianday(下次时间) - julianday('now')) * 1440")
                                       : QStringLiteral("extract(epoch from 下次时间 - now()) / 60");
        // Rounding absorbs the seconds between the sender's write and this read: 4.97 minutes
        // still count as 5. It holds while less than half a minute has passed.
        return qRound(column(id, difference).toDouble());
    }

    TestDatabase db;
};

// Works only inside a running test function, since QFETCH_GLOBAL takes the engine from the rows of
// initTestCase_data. Each call creates another database, so no test sees the rows of the one
// before.
std::unique_ptr<Outbox> makeOutbox()
{
    QFETCH_GLOBAL(TestEngine, engine);
    return std::make_unique<Outbox>(engine);
}

// Fills the settings directly instead of through SysConfig.ini, so `problem` stays empty unless a
// test sets it. The port is read here, which is why the tests call this before they stop the sink.
// There is no user, hence no login, until a test adds one.
MailSettings mailTo(const SmtpSink &sink)
{
    MailSettings mail;
    mail.host = QStringLiteral("127.0.0.1");
    mail.port = sink.port();
    mail.security = MailSecurity::None;
    mail.from = kFrom;
    return mail;
}

// One pass of a sender of its own, to its end.
void sendOnce(Outbox &outbox, const MailSettings &mail)
{
    // A new sender for every pass carries nothing over from the pass before. sendDueSoon does not
    // wait for the transfer, so the rows and the sink may be looked at only after waitUntilIdle.
    MailSender sender;
    sender.sendDueSoon(outbox.db.settings(), mail);
    sender.waitUntilIdle();
}

// Gives one entry per delivered recipient, so a mail delivered twice shows up twice.
QStringList recipientsOf(const QList<QJsonObject> &messages)
{
    QStringList recipients;
    for (const QJsonObject &message : messages) {
        for (const QJsonValue &recipient : message.value(u"rcpt_tos").toArray())
            recipients.append(recipient.toString());
    }
    // The order of arrival is not fixed when two senders work at once; sorting makes the list
    // comparable.
    recipients.sort();
    return recipients;
}

} // namespace

// Each test queues rows, lets a sender run and then compares both ends: what the SMTP sink
// received and what the row says. Looking at one end alone would miss a mail delivered but not
// marked, or marked but not delivered.
class TestMailSender : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Global rows: every test function below runs once per engine, and for each of its own data
    // rows.
    void initTestCase_data() { addEngineRows(); }

    void takesWhatIsDue_data();
    void takesWhatIsDue();
    void failureWritesBack_data();
    void failureWritesBack();
    void sentOnceTheServerIsBack();
    void twoWorkstationsSendOnce();
    void aClaimCountedByNoRowIsWon();
    void stopBreaksOffTheTransfer();
    void programSender_data();
    void programSender();
};

// 下次时间 has two meanings here: for 等待 it is when the mail is due, for 发送中 when the claim runs out.
// Both states are tried on either side of now.
void TestMailSender::takesWhatIsDue_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("dueInMinutes");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("stateAfter");

    QTest::newRow("waiting and due") << QStringLiteral("等待") << 0 << true << QStringLiteral("已发送");
    QTest::newRow("waiting, due later") << QStringLiteral("等待") << 5 << false << QStringLiteral("等待");
    // The workstation that claimed it died before it could write back.
    QTest::newRow("claim expired") << QStringLiteral("发送中") << -1 << true << QStringLiteral("已发送");
    QTest::newRow("claimed by a sender at work")
        << QStringLiteral("发送中") << 9 << false << QStringLiteral("发送中");
    // This row and the next are an hour overdue, so nothing but their state can keep them from
    // being sent.
    QTest::newRow("sent before") << QStringLiteral("已发送") << -60 << false << QStringLiteral("已发送");
    QTest::newRow("failed for good") << QStringLiteral("失败") << -60 << false << QStringLiteral("失败");
}

void TestMailSender::takesWhatIsDue()
{
    QFETCH(QString, state);
    QFETCH(int, dueInMinutes);
    QFETCH(bool, sent);
    QFETCH(QString, stateAfter);
    const auto outbox = makeOutbox();
    SmtpSink sink;
    const qint64 id = outbox->queue(QStringLiteral("lisi@example.com"), state, dueInMinutes);

    sendOnce(*outbox, mailTo(sink));

    QCOMPARE(recipientsOf(sink.messages()), sent ? QStringList{"lisi@example.com"} : QStringList{});
    QCOMPARE(outbox->state(id), stateAfter);
    if (sent) {
        // After a delivery the row keeps no error and no claim mark, and it has its time of
        // sending.
        QCOMPARE(outbox->error(id), QString());
        QCOMPARE(outbox->column(id, QStringLiteral("领取")), QString());
        QVERIFY(!outbox->column(id, QStringLiteral("发送时间")).isEmpty());
        // The subject has Chinese characters, so this also checks that it survives the encoding of
        // a mail header.
        QCOMPARE(sink.messages().first().value(u"subject").toString(), QStringLiteral("请假 E01 待您审批"));
    }
}

// The wait grows with the tries already counted: 0, 1, 2 and 3 before give 1, 5, 15 and 60
// minutes. With 4 before, the failure is the fifth and the mail ends in 失败.
void TestMailSender::failureWritesBack_data()
{
    QTest::addColumn<QString>("trouble");
    QTest::addColumn<int>("triesBefore");
    QTest::addColumn<QString>("stateAfter");
    QTest::addColumn<int>("minutesUntilDue"); // for a mail waiting again
    QTest::addColumn<QString>("errorHolds");

    const QString down = QStringLiteral("server down");
    const QString unreachable = QStringLiteral("无法连接邮件服务器");
    QTest::newRow("first try") << down << 0 << QStringLiteral("等待") << 1 << unreachable;
    QTest::newRow("second try") << down << 1 << QStringLiteral("等待") << 5 << unreachable;
    QTest::newRow("third try") << down << 2 << QStringLiteral("等待") << 15 << unreachable;
    QTest::newRow("fourth try") << down << 3 << QStringLiteral("等待") << 60 << unreachable;
    QTest::newRow("fifth try is the last") << down << 4 << QStringLiteral("失败") << 0 << unreachable;
    // Refusals for good: no second try, whatever the count.
    QTest::newRow("address refused")
        << QStringLiteral("refused") << 0 << QStringLiteral("失败") << 0
        << QStringLiteral("550 5.1.1 <refused@example.com>: Recipient address rejected: User unknown");
    QTest::newRow("login refused") << QStringLiteral("wrong login") << 0 << QStringLiteral("失败") << 0
                                   << QStringLiteral("535 5.7.8 Authentication credentials invalid");
    // Unlike a refusal by the server, a problem in the settings leaves the mail waiting, though it
    // counts as a try like the rest.
    QTest::newRow("settings that cannot work")
        << QStringLiteral("no sender address") << 0 << QStringLiteral("等待") << 1 << QStringLiteral("from");
}

void TestMailSender::failureWritesBack()
{
    QFETCH(QString, trouble);
    QFETCH(int, triesBefore);
    QFETCH(QString, stateAfter);
    QFETCH(int, minutesUntilDue);
    QFETCH(QString, errorHolds);
    const auto outbox = makeOutbox();
    // The sink takes the addresses it refuses and then the one login it accepts, as name:password.
    SmtpSink sink({{QStringLiteral("refused@example.com")}, QStringLiteral("mailer:") + kPassword});
    MailSettings mail = mailTo(sink);
    mail.user = QStringLiteral("mailer");
    mail.password = trouble == u"wrong login" ? QStringLiteral("Wrong-") + kPassword : kPassword;
    // The port is already in `mail`, so the sender runs into a closed port and not into missing
    // settings.
    if (trouble == u"server down")
        sink.stop();
    // `from` itself stays valid; the filled `problem` alone has to keep the sender from
    // connecting.
    if (trouble == u"no sender address")
        mail.problem = QStringLiteral("邮件设置 [mail] from 须为一个有效的发件人地址");
    const QString to =
        trouble == u"refused" ? QStringLiteral("refused@example.com") : QStringLiteral("lisi@example.com");
    const qint64 id = outbox->queue(to, QStringLiteral("等待"), 0, triesBefore);

    sendOnce(*outbox, mail);

    QCOMPARE(outbox->state(id), stateAfter);
    // Every kind of failure adds one, the final ones too.
    QCOMPARE(outbox->tries(id), triesBefore + 1);
    QVERIFY2(outbox->error(id).contains(errorHolds), qPrintable(outbox->error(id)));
    // Looks for the password in use, which in the wrong login row is the wrong one.
    QVERIFY2(!outbox->error(id).contains(mail.password), qPrintable(outbox->error(id)));
    QCOMPARE(outbox->column(id, QStringLiteral("领取")), QString());
    // For a mail in 失败 the due time has no meaning, so the 0 in those rows is not compared.
    if (stateAfter == u"等待")
        QCOMPARE(outbox->minutesUntilDue(id), minutesUntilDue);

    // A mail failed for good is not tried again, even once due.
    outbox->makeDue(id);
    sink.start();
    sendOnce(*outbox, mail);
    // One mail arrives just in the first four rows, where the server was down and is now back.
    // Refused address, refused login and fifth try have ended in 失败, and the settings problem is
    // still there on the second pass.
    QCOMPARE(sink.messages().size(), stateAfter == u"失败" || trouble == u"no sender address" ? 0 : 1);
}

// Four passes over one mail: the server down, the server back but the mail not yet due, the mail
// due, and one more that has to find nothing left to send.
void TestMailSender::sentOnceTheServerIsBack()
{
    const auto outbox = makeOutbox();
    SmtpSink sink;
    const MailSettings mail = mailTo(sink);
    const qint64 id = outbox->queue(QStringLiteral("lisi@example.com"));
    sink.stop();

    sendOnce(*outbox, mail);
    QCOMPARE(outbox->state(id), QStringLiteral("等待"));
    QVERIFY(!outbox->error(id).isEmpty());

    sink.start();
    sendOnce(*outbox, mail);
    QCOMPARE(outbox->state(id), QStringLiteral("等待")); // due in a minute, not yet
    outbox->makeDue(id);
    sendOnce(*outbox, mail);
    // Were the row still open after its delivery, this pass would send it again and the recipient
    // would be listed twice.
    sendOnce(*outbox, mail);
    QCOMPARE(recipientsOf(sink.messages()), QStringList{"lisi@example.com"});
    QCOMPARE(outbox->state(id), QStringLiteral("已发送"));
    QCOMPARE(outbox->error(id), QString());
    // The 1 comes from the failed pass; the delivery clears the error but neither adds to the
    // count nor resets it.
    QCOMPARE(outbox->tries(id), 1);
}

void TestMailSender::twoWorkstationsSendOnce()
{
    const auto outbox = makeOutbox();
    SmtpSink sink;
    const MailSettings mail = mailTo(sink);
    QStringList queued;
    for (int i = 0; i < 30; ++i) {
        // Two digits, e00 to e29, make the queued order the sorted order that recipientsOf
        // returns. Without the padding e10 would sort before e2.
        queued.append(QStringLiteral("e%1@example.com").arg(i, 2, 10, QLatin1Char('0')));
        outbox->queue(queued.last());
    }

    // Two workstations, each with its connection and its sender, at once.
    MailSender first;
    MailSender second;
    // Both are started before either is waited for; otherwise the first could empty the queue
    // before the second looks at it.
    first.sendDueSoon(outbox->db.settings(), mail);
    second.sendDueSoon(outbox->db.settings(), mail);
    first.waitUntilIdle();
    second.waitUntilIdle();

    // Equal lists mean that none of the 30 mails is missing and none came twice.
    QCOMPARE(recipientsOf(sink.messages()), queued);
    // A single group in the result shows that no row was left waiting or claimed.
    QCOMPARE(outbox->db.rows(QStringLiteral("select 状态, count(*) from 邮件队列 group by 状态")),
             QStringList{"已发送|30"});
}

// A server that does not report the rows an update changed (SQL Server under
// SET NOCOUNT ON reports none): here a trigger makes the claim in the
// update's place, so that the update reports no row although the claim was
// made. The mail goes out all the same, once.
void TestMailSender::aClaimCountedByNoRowIsWon()
{
    const auto outbox = makeOutbox();
    if (outbox->db.engine() == TestEngine::Sqlite) {
        // raise(ignore) drops the outer update but keeps what the trigger has written. By default
        // SQLite does not fire a trigger again from its own update, so the inner one goes through.
        outbox->db.exec(QStringLiteral("create trigger uncounted before update on 邮件队列 "
                                       "when new.状态 = '发送中' begin "
                                       "update 邮件队列 set 状态 = new.状态, 领取 = new.领取, "
                                       "下次时间 = new.下次时间 where id = old.id; "
                                       "select raise(ignore); end"));
    } else {
        // In PostgreSQL the inner update does fire the trigger again, and pg_trigger_depth() above
        // 1 lets that one pass. Returning null then cancels the outer update. Updates to other
        // states pass unchanged, so the result can still be written back.
        outbox->db.exec(QStringLiteral("create function uncounted() returns trigger language plpgsql as $body$ "
                                       "begin if pg_trigger_depth() > 1 or new.状态 <> '发送中' then "
                                       "return new; end if; "
                                       "update 邮件队列 set 状态 = new.状态, 领取 = new.领取, "
                                       "下次时间 = new.下次时间 where id = old.id; return null; end $body$"));
        outbox->db.exec(QStringLiteral("create trigger uncounted before update on 邮件队列 "
                                       "for each row execute function uncounted()"));
    }
    SmtpSink sink;
    const qint64 id = outbox->queue(QStringLiteral("lisi@example.com"));

    sendOnce(*outbox, mailTo(sink));
    // The second pass has to find the row settled; a claim left standing would also show in the
    // empty 领取 below.
    sendOnce(*outbox, mailTo(sink));

    QCOMPARE(recipientsOf(sink.messages()), QStringList{"lisi@example.com"});
    QCOMPARE(outbox->state(id), QStringLiteral("已发送"));
    QCOMPARE(outbox->column(id, QStringLiteral("领取")), QString());
}

void TestMailSender::stopBreaksOffTheTransfer()
{
    const auto outbox = makeOutbox();
    SmtpSink sink({{}, {}, true}); // takes the connection and never answers
    const qint64 id = outbox->queue(QStringLiteral("lisi@example.com"));
    MailSender sender;
    sender.sendDueSoon(outbox->db.settings(), mailTo(sink));
    // Waits until the claim can be seen in the database, so that stop() meets a transfer under way
    // and not a sender that has yet to begin.
    QTRY_COMPARE_WITH_TIMEOUT(outbox->state(id), QStringLiteral("发送中"), 20000);

    QElapsedTimer stopping;
    stopping.start();
    sender.stop();
    // Well before the 60 seconds a silent server would be waited for.
    QVERIFY2(stopping.elapsed() < 30000, qPrintable(QString::number(stopping.elapsed())));
    // stop() has given the claim back by the time it returns. Unlike a failure it counts no try
    // and adds no wait, so the mail is due at once for the next sender.
    QCOMPARE(outbox->state(id), QStringLiteral("等待"));
    QCOMPARE(outbox->tries(id), 0);
    QCOMPARE(outbox->minutesUntilDue(id), 0);
    // Stopped for good: a later ask does nothing.
    sender.sendDueSoon(outbox->db.settings(), mailTo(sink));
    sender.waitUntilIdle();
    QCOMPARE(outbox->state(id), QStringLiteral("等待"));
}

void TestMailSender::programSender_data()
{
    QTest::addColumn<bool>("withMail");
    QTest::addColumn<bool>("withOutbox");
    QTest::addColumn<bool>("sent");
    QTest::newRow("with [mail]") << true << true << true;
    QTest::newRow("without [mail]") << false << true << false;
    QTest::newRow("a database without the outbox") << true << false << false;
}

void TestMailSender::programSender()
{
    QFETCH(bool, withMail);
    QFETCH(bool, withOutbox);
    QFETCH(bool, sent);
    const auto outbox = makeOutbox();
    SmtpSink sink;
    outbox->queue(QStringLiteral("lisi@example.com"));
    if (!withOutbox)
        outbox->db.exec(QStringLiteral("drop table 邮件队列"));
    ConfigFile config;
    config.write(withMail ? QStringLiteral("[mail]\nserver=127.0.0.1:%1\nsecurity=none\nfrom=%2\n")
                                .arg(sink.port())
                                .arg(kFrom)
                                .toUtf8()
                          : QByteArray("[workflow]\nreject_ends=1\n"));
    // The settings are kept once read, so those of an earlier test have to go before the sender
    // asks for them. The second call below does the same for whatever runs next.
    forgetMailSettings();
    TestDataModule module(outbox->db);

    sendDueMailSoon();
    waitForMailSender();
    forgetMailSettings();

    QCOMPARE(recipientsOf(sink.messages()), sent ? QStringList{"lisi@example.com"} : QStringList{});
    // Without the table there is no row to read. Where it exists the count stays 0, whether the
    // mail was sent or left alone.
    if (withOutbox)
        QCOMPARE(outbox->db.rows(QStringLiteral("select 状态, 次数 from 邮件队列")),
                 QStringList{sent ? "已发送|0" : "等待|0"});
    // Holds in all three rows: even a missing table leaves no text with the toolkit.
    QCOMPARE(module.toolkit.texts(), QStringList());
}

QTEST_GUILESS_MAIN(TestMailSender)
#include "test_mail_sender.moc"
