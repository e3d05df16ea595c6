// The settings of the e-mail notices ([mail] in SysConfig.ini), the checks
// of what may go into a mail and what the notices say.

#include <QTest>

#include "config_fixtures.h"
#include "core/mail_address.h"
#include "core/mail_outbox.h"
#include "core/mail_settings.h"

// Lets MailSecurity be stored in a QVariant, which addColumn and QFETCH need for the `security`
// column.
Q_DECLARE_METATYPE(MailSecurity)

class TestMailSettings : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every test function and every data row, so settings kept from one
    // ConfigFile never reach the next.
    void cleanup() { forgetMailSettings(); }

    // When `enabled` is false the test stops there, so host, port and security in those rows are
    // mere fillers.
    void settingsOfTheMailSection_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<MailSecurity>("security");
        QTest::addColumn<QString>("problem"); // a part of the problem text; empty: none

        // Added to the rows that are about something else, so that a missing sender address is not
        // what they report. Rows with a bare literal wrap it in QByteArray, because a plain
        // literal would be stored as a QString and not fit the column.
        const QByteArray from("from=quorix@example.com\n");
        QTest::newRow("no mail section")
            << QByteArray("[sql]\nserver=db1\n") << false << QString() << 0 << MailSecurity::StartTls << QString();
        // The server key alone switches mail on; a sender and a user without it change nothing.
        QTest::newRow("a section without server")
            << QByteArray("[mail]\nfrom=quorix@example.com\nuser=a\n") << false << QString() << 0
            << MailSecurity::StartTls << QString();
        QTest::newRow("the server key in another section")
            << QByteArray("[workflow]\nserver=mail.example.com\n") << false << QString() << 0
            << MailSecurity::StartTls << QString();
        QTest::newRow("server alone: starttls on port 25")
            << "[mail]\nserver=mail.example.com\n" + from << true << "mail.example.com" << 25
            << MailSecurity::StartTls << QString();
        QTest::newRow("starttls named, with a port")
            << "[mail]\nserver=mail.example.com:587\nsecurity=starttls\n" + from << true << "mail.example.com"
            << 587 << MailSecurity::StartTls << QString();
        // Section, key and value are matched without regard to case, and the blanks around the
        // host are dropped. With tls the default port is 465 instead of 25.
        QTest::newRow("tls: port 465") << "[MAIL]\nSERVER = mail.example.com \nSecurity=TLS\n" + from << true
                                       << "mail.example.com" << 465 << MailSecurity::Tls << QString();
        QTest::newRow("tls with a port") << "[mail]\nserver=10.0.0.5:2465\nsecurity=tls\n" + from << true
                                         << "10.0.0.5" << 2465 << MailSecurity::Tls << QString();
        QTest::newRow("none towards localhost: port 25")
            << "[mail]\nserver=localhost\nsecurity=none\n" + from << true << "localhost" << 25
            << MailSecurity::None << QString();
        // The whole block counts as this computer, not just 127.0.0.1.
        QTest::newRow("none towards 127.0.0.0/8")
            << "[mail]\nserver=127.1.2.3:2525\nsecurity=none\n" + from << true << "127.1.2.3" << 2525
            << MailSecurity::None << QString();
        // The brackets separate the address from the port and are no part of the host.
        QTest::newRow("none towards ::1, bracketed with a port")
            << "[mail]\nserver=[::1]:2525\nsecurity=none\n" + from << true << "::1" << 2525 << MailSecurity::None
            << QString();
        // The last colon must not be taken for the start of a port: the host is ::1 as a whole and
        // the port the default 25.
        QTest::newRow("none towards ::1 without port") << "[mail]\nserver=::1\nsecurity=none\n" + from << true
                                                       << "::1" << 25 << MailSecurity::None << QString();
        // The settings stay enabled and carry a problem. A sender given such settings writes the
        // problem into the row and leaves the mail waiting, as the outbox tests show; disabled
        // settings would leave the row untouched.
        QTest::newRow("none towards another host is refused")
            << "[mail]\nserver=mail.example.com\nsecurity=none\n" + from << true << "mail.example.com" << 25
            << MailSecurity::None << "security=none";
        QTest::newRow("none towards 128.0.0.1 is refused")
            << "[mail]\nserver=128.0.0.1\nsecurity=none\n" + from << true << "128.0.0.1" << 25
            << MailSecurity::None << "security=none";
        // A comparison of the first characters would take this host name for a loopback address.
        QTest::newRow("none towards a name that starts like loopback is refused")
            << "[mail]\nserver=127.0.0.1.example.com\nsecurity=none\n" + from << true << "127.0.0.1.example.com"
            << 25 << MailSecurity::None << "security=none";
        // The value falls back to StartTls, so that even code which overlooked the problem would
        // not go on unencrypted.
        QTest::newRow("an unknown security is refused, not taken as none")
            << "[mail]\nserver=localhost\nsecurity=plain\n" + from << true << "localhost" << 25
            << MailSecurity::StartTls << "security=plain";
        // The host is still split off; an unusable port becomes 0 and the problem text names it.
        QTest::newRow("a port that is no number") << "[mail]\nserver=mail.example.com:smtp\n" + from << true
                                                  << "mail.example.com" << 0 << MailSecurity::StartTls << "端口";
        // Ports end at 65535, so 70000 is treated like a port that is no number.
        QTest::newRow("a port out of range") << "[mail]\nserver=mail.example.com:70000\n" + from << true
                                             << "mail.example.com" << 0 << MailSecurity::StartTls << "端口";
        // The login is not split off: the whole text stays in the host and the problem points at
        // the server key.
        QTest::newRow("a server with a login in it")
            << "[mail]\nserver=user@mail.example.com\n" + from << true << "user@mail.example.com" << 25
            << MailSecurity::StartTls << "server=";
        QTest::newRow("without from") << QByteArray("[mail]\nserver=mail.example.com\n") << true
                                      << "mail.example.com" << 25 << MailSecurity::StartTls << "from";
        // `from` has to be exactly one address; a list is refused as a whole, not cut down to its
        // first entry.
        QTest::newRow("from with a second recipient")
            << QByteArray("[mail]\nserver=mail.example.com\nfrom=a@example.com,b@example.com\n") << true
            << "mail.example.com" << 25 << MailSecurity::StartTls << "from";
    }

    void settingsOfTheMailSection()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, enabled);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(MailSecurity, security);
        QFETCH(QString, problem);

        // Has to stand before the read and live until after it, since it decides which file is
        // read. readMailSettings reads that file anew on each call, so no forgetMailSettings is
        // needed here.
        ConfigFile config;
        config.write(content);
        const MailSettings settings = readMailSettings();
        QCOMPARE(settings.enabled(), enabled);
        if (!enabled)
            return;
        QCOMPARE(settings.host, host);
        QCOMPARE(settings.port, port);
        QCOMPARE(settings.security, security);
        // Every text contains the empty string, so a row that expects no problem needs the exact
        // comparison.
        if (problem.isEmpty())
            QCOMPARE(settings.problem, QString());
        else
            QVERIFY2(settings.problem.contains(problem), qPrintable(settings.problem));
    }

    void loginAndSenderAreReadAsWritten()
    {
        ConfigFile config;
        config.write(
            "[mail]\nserver=mail.example.com\nuser=notices\npassword= s3cr;et \nfrom=quorix@example.com\n");
        const MailSettings settings = readMailSettings();
        QCOMPARE(settings.user, QStringLiteral("notices"));
        // The blanks around the value are dropped, while the semicolon inside neither ends it nor
        // starts a comment.
        QCOMPARE(settings.password, QStringLiteral("s3cr;et"));
        QCOMPARE(settings.from, QStringLiteral("quorix@example.com"));
        QVERIFY(!settings.problem.contains(settings.password));
    }

    void noSysConfigMeansNoMail()
    {
        ConfigFile config; // names a file that is not there
        QVERIFY(!readMailSettings().enabled());
    }

    // mailSettings() keeps its first result: after the file has lost its [mail] section it still
    // says enabled, and only forgetMailSettings() makes the change visible.
    void settingsAreReadOncePerRun()
    {
        ConfigFile config;
        config.write("[mail]\nserver=mail.example.com\nfrom=quorix@example.com\n");
        // Makes the next call read this file, whatever was kept before.
        forgetMailSettings();
        QVERIFY(mailSettings().enabled());
        config.write("[sql]\nserver=db1\n");
        QVERIFY(mailSettings().enabled());
        forgetMailSettings();
        QVERIFY(!mailSettings().enabled());
    }

    // The address is judged as it stands, without trimming or repair: a trailing blank or carriage
    // return is enough to refuse it.
    void sendableAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("sendable");
        QTest::newRow("plain") << "li.ming@example.com" << true;
        QTest::newRow("marks an unquoted address allows") << "li+ming_1/x=y@mail-1.example.com" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("no @") << "li.ming.example.com" << false;
        QTest::newRow("two @") << "li@ming@example.com" << false;
        QTest::newRow("nothing before @") << "@example.com" << false;
        QTest::newRow("nothing after @") << "li@" << false;
        // In a mail header the line feed would end the line, and the rest would count as a header
        // of its own with another recipient.
        QTest::newRow("line feed and a header") << "li@example.com\nBcc: all@example.com" << false;
        QTest::newRow("carriage return") << "li@example.com\r" << false;
        QTest::newRow("a second recipient") << "li@example.com,wang@example.com" << false;
        QTest::newRow("a display name") << "Li <li@example.com>" << false;
        QTest::newRow("a blank inside") << "li ming@example.com" << false;
        QTest::newRow("a trailing blank") << "li@example.com " << false;
        QTest::newRow("a tab") << "li@example.com\t" << false;
        // The NUL is appended as a QChar because a plain literal would end at it and the row would
        // test a valid address.
        QTest::newRow("a NUL") << QStringLiteral("li@example.com") + QChar(0) << false;
        // The mail standards allow a quoted name before the @, but it is not accepted here.
        QTest::newRow("quotes") << "\"li\"@example.com" << false;
        QTest::newRow("a semicolon") << "li@example.com;wang@example.com" << false;
        QTest::newRow("a leading dot") << ".li@example.com" << false;
        QTest::newRow("two dots") << "li..ming@example.com" << false;
        QTest::newRow("Chinese characters") << "李明@example.com" << false;
    }

    void sendableAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, sendable);
        QCOMPARE(isSendableAddress(address), sendable);
    }

    // Each control character or line separator becomes one blank, so the text keeps its length.
    void textsForOneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("plain Chinese stays") << "请假审批 李明"
                                             << "请假审批 李明";
        // Two characters give two blanks; the Bcc text stays, but as part of the same line.
        QTest::newRow("CR LF") << "李明\r\nBcc: x@example.com"
                               << "李明  Bcc: x@example.com";
        QTest::newRow("tab and NUL") << QStringLiteral("a\tb") + QChar(0) + QStringLiteral("c") << "a b c";
        // These three break lines in Unicode without being among the ASCII control characters, so
        // a check for codes below 32 would let them through.
        QTest::newRow("next line, line and paragraph separators")
            << QStringLiteral("a") + QChar(0x85) + QStringLiteral("b") + QChar(0x2028) + QStringLiteral("c")
                   + QChar(0x2029) + QStringLiteral("d")
            << "a b c d";
    }

    void textsForOneLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(singleLineText(text), line);
    }

    // The end of a request is told by its last decision, whatever came
    // before it; a rejection with its reason when it has one.
    void theEndTellsTheLastDecision_data()
    {
        QTest::addColumn<QList<NoticeEvent>>("road");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("opening");
        // The second value is the stage and the fifth the reason: `rejected` has 2 and 预算不足, which
        // come back in the expected opening.
        const NoticeEvent submitted{"2026-12-01 09:00:00", 0, "提交", "申请", {}, "E01", "张三"};
        const NoticeEvent rejected{"2026-12-01 10:00:00", 2, "驳回", "经理驳回", "预算不足", "E03", "王五"};
        const NoticeEvent confirmed{"2026-12-02 10:00:00", 5, "确认", "确认", {}, "admin", {}};
        const NoticeEvent rejectedWithout{"2026-12-02 10:00:00", 5, "驳回", "驳回", {}, "admin", {}};
        QTest::newRow("confirmed after an earlier rejection")
            << QList<NoticeEvent>{submitted, rejected, confirmed} << "已完成：请假 E01 张三"
            << "您的申请“请假”已审批完毕。\n\n";
        QTest::newRow("rejected with a reason")
            << QList<NoticeEvent>{submitted, rejected} << "已驳回：请假 E01 张三"
            << "您的申请“请假”已在环节2被驳回。\n驳回原因：预算不足\n\n";
        // The earlier rejection had a reason at stage 2. Neither may leak into this text, which
        // speaks of stage 5 and gives no reason.
        QTest::newRow("rejected without a reason")
            << QList<NoticeEvent>{submitted, rejected, rejectedWithout} << "已驳回：请假 E01 张三"
            << "您的申请“请假”已在环节5被驳回。\n\n";
        // With no decision to go by, the request counts as completed.
        QTest::newRow("no trail") << QList<NoticeEvent>{} << "已完成：请假 E01 张三"
                                  << "您的申请“请假”已审批完毕。\n\n";
    }
    void theEndTellsTheLastDecision()
    {
        QFETCH(QList<NoticeEvent>, road);
        QFETCH(QString, subject);
        QFETCH(QString, opening);
        // The request stands at stage 6, yet a rejection has to name the stage of its event, 2 or
        // 5.
        const NoticeRequest request{"请假", "E01", "张三", "申请", 6, {}};
        const MailText text = finishedNotice(request, road);
        QCOMPARE(text.subject, subject);
        // Each opening ends with an empty line, so a reason line slipped in between would be
        // noticed as well.
        QVERIFY2(text.body.startsWith(opening), qPrintable(text.body));
        // The placeholder stands for an empty trail and must not appear next to real entries.
        QCOMPARE(text.body.contains(QStringLiteral("（无记录）")), road.isEmpty());
    }

    // With no name known, the number stands alone, in the subject and at the start of the body,
    // with no doubled blank where the name would be.
    void aStageNoticeOfAnUnknownEmployee()
    {
        const NoticeRequest request{"请假", "E09", {}, "申请", 1, "组长"};
        const MailText text = stageNotice(request, {});
        QCOMPARE(text.subject, QStringLiteral("待审批：请假 E09 环节1（组长）"));
        QVERIFY2(text.body.startsWith(QStringLiteral("E09 的申请“请假”已进入环节1（组长），等待您审批。\n")),
                 qPrintable(text.body));
        // An empty trail is stated in words under its heading, so the reader does not face a
        // heading with nothing below it.
        QVERIFY(text.body.contains(QStringLiteral("审批经过：\n（无记录）\n")));
    }
};

QTEST_GUILESS_MAIN(TestMailSettings)
#include "test_mail_settings.moc"
