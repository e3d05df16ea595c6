// One message through libcurl's SMTP to a real server on this computer: what
// arrives (recipient, subject and body as a mail reader decodes them, no
// header or recipient smuggled in by a text), and each way of not arriving
// with the answer the server gave, sorted into worth retrying or not.

#include <QJsonArray>
#include <QTest>

#include "core/smtp_client.h"
#include "support/smtp_sink.h"

namespace {

// A table-driven round trip: a test row starts an SmtpSink, takes a MailSettings for it from
// serverOf, calls sendMail once and then compares both ends, the returned SmtpOutcome and the
// messages the sink kept. Qt Test runs a slot once for each row of its _data slot. Where mail
// should arrive, sender, recipient, subject, body, header names and login are compared with what
// was given. Where it should fail, the settings are changed after serverOf, and the outcome's
// kind, parts of its error text and an empty sink are required.
const QString kFrom = QStringLiteral("quorix@example.com");
const QString kTo = QStringLiteral("lisi@example.com");
// Right in arrivesDecoded, where the sink's login is built from it, and wrong in
// failsWithTheReason, where the sink expects right-password.
const QString kPassword = QStringLiteral("Mi-Ma-8472");

// The port comes from the sink, so the sink has to exist first. User and password keep their
// defaults; a test that logs in sets them afterwards.
MailSettings serverOf(const SmtpSink &sink)
{
    MailSettings server;
    server.host = QStringLiteral("127.0.0.1");
    server.port = sink.port();
    server.security = MailSecurity::None;
    server.from = kFrom;
    return server;
}

// A value that is no array gives an empty list and an item that is no string an empty text, so a
// missing field fails the comparison instead of ending the test run.
QStringList jsonTexts(const QJsonValue &value)
{
    QStringList texts;
    for (const QJsonValue &item : value.toArray())
        texts.append(item.toString());
    return texts;
}

} // namespace

Q_DECLARE_METATYPE(SmtpOutcome::Kind)
Q_DECLARE_METATYPE(MailSecurity)

class TestSmtpClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void arrivesDecoded_data();
    void arrivesDecoded();
    void failsWithTheReason_data();
    void failsWithTheReason();
};

// In the long subject the seven leading pairs are 14 characters of three UTF-8 bytes, 42 bytes. An
// encoded word may have 75 characters, which leaves room for 45 bytes in base64 after =?UTF-8?B?
// and before ?=, so the four-byte character at bytes 43 to 46 lies across the limit. Cut there, it
// would not decode.
void TestSmtpClient::arrivesDecoded_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    // Empty for a server without a login, otherwise user:password as the sink takes it.
    QTest::addColumn<QString>("login");

    QTest::newRow("chinese") << QStringLiteral("请假审批：1001 张三 待您审批（环节1 部门经理）")
                             << QStringLiteral("工作流：请假审批\n员工：1001 张三\n") << QString();
    // Several encoded words, a four-byte character where one word ends.
    QTest::newRow("long subject") << QString(QStringLiteral("审批").repeated(7)
                                             + QStringLiteral("😀审批").repeated(9))
                                  << QStringLiteral("x") << QString();
    // A line of a lone dot ends the data of an SMTP message; a header line
    // in a text must stay text.
    QTest::newRow("dots and headers in the body")
        << QStringLiteral("原因") << QStringLiteral(".\n..\r\n.\r\nBcc: mallory@example.com\n\nSubject: 伪造\n")
        << QString();
    QTest::newRow("header in the subject")
        << QStringLiteral("请假 Bcc: mallory@example.com") << QStringLiteral("正文") << QString();
    QTest::newRow("with a login") << QStringLiteral("登录") << QStringLiteral("正文")
                                  << QStringLiteral("mailer:") + kPassword;
}

void TestSmtpClient::arrivesDecoded()
{
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QString, login);
    SmtpSink sink({{}, login});
    MailSettings server = serverOf(sink);
    if (!login.isEmpty()) {
        // "mailer:Mi-Ma-8472" gives "mailer". The password is not cut from the row, so a row with
        // a login has to use kPassword.
        server.user = login.section(u':', 0, 0);
        server.password = kPassword;
    }

    const SmtpOutcome outcome = sendMail(server, {kTo, subject, body});
    QVERIFY2(outcome.sent(), qPrintable(outcome.error));
    QCOMPARE(outcome.error, QString());

    const QList<QJsonObject> messages = sink.messages();
    QCOMPARE(messages.size(), 1);
    const QJsonObject &message = messages.first();
    QCOMPARE(message.value(u"mail_from").toString(), kFrom);
    QCOMPARE(jsonTexts(message.value(u"rcpt_tos")), QStringList{kTo});
    QCOMPARE(message.value(u"to").toString(), kTo);
    QCOMPARE(message.value(u"subject").toString(), subject);
    // Mail lines end in CR LF. Existing CR LF pairs become LF first, or the second replacement
    // would turn them into CR CR LF: ".\n..\r\n" becomes ".\r\n..\r\n". A body without a final
    // line break is expected back without one.
    QString canonicalBody = body;
    canonicalBody.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\n', QStringLiteral("\r\n"));
    QCOMPARE(message.value(u"body").toString(), canonicalBody);
    QStringList headers = message.value(u"headers").toObject().keys();
    headers.sort();
    QCOMPARE(headers, (QStringList{"Content-Transfer-Encoding", "Content-Type", "Date", "From", "MIME-Version",
                                   "Message-ID", "Subject", "To"}));
    // Without a login the user is empty, so those rows also check that none was recorded.
    QCOMPARE(message.value(u"login").toString(), server.user);
}

// A refused recipient, a refused login and a malformed address are Permanent. No connection,
// missing encryption and an unprotected server elsewhere are Transient, even where the settings
// must change before a retry can succeed.
void TestSmtpClient::failsWithTheReason_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<MailSecurity>("security");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("serverDown");
    QTest::addColumn<bool>("wrongLogin");
    QTest::addColumn<SmtpOutcome::Kind>("kind");
    QTest::addColumn<QStringList>("errorHolds");

    const QString loopback = QStringLiteral("127.0.0.1");
    using Kind = SmtpOutcome::Kind;
    QTest::newRow("server down") << loopback << MailSecurity::None << kTo << true << false << Kind::Transient
                                 << QStringList{"无法连接邮件服务器 127.0.0.1:"};
    QTest::newRow("recipient refused")
        << loopback << MailSecurity::None << QStringLiteral("nobody@example.com") << false << false
        << Kind::Permanent
        << QStringList{"550 5.1.1 <nobody@example.com>: Recipient address rejected: User unknown"};
    QTest::newRow("wrong login") << loopback << MailSecurity::None << kTo << false << true << Kind::Permanent
                                 << QStringList{"拒绝了登录", "535"};
    // The sink speaks plain SMTP; falling back to it would deliver the message and fail the check
    // for an empty sink.
    QTest::newRow("starttls not offered") << loopback << MailSecurity::StartTls << kTo << false << false
                                          << Kind::Transient << QStringList{"STARTTLS"};
    QTest::newRow("tls towards a plain server")
        << loopback << MailSecurity::Tls << kTo << false << false << Kind::Transient << QStringList{"加密连接"};
    // Refused before any connection: the first address is not routed (a try
    // would wait for the connect timeout), the second does not resolve;
    // either would end in another error if tried.
    QTest::newRow("no protection to another computer")
        << QStringLiteral("192.0.2.1") << MailSecurity::None << kTo << false << false << Kind::Transient
        << QStringList{"不在本机", "security"};
    QTest::newRow("no protection to a named server")
        << QStringLiteral("mail.invalid") << MailSecurity::None << kTo << false << false << Kind::Transient
        << QStringList{"不在本机"};
    // Put between the brackets of RCPT TO:<...>, this text would close the first address and start
    // a second command line.
    QTest::newRow("a second recipient smuggled in")
        << loopback << MailSecurity::None << QStringLiteral("lisi@example.com>\r\nRCPT TO:<mallory@example.com")
        << false << false << Kind::Permanent << QStringList{"收件人地址"};
}

void TestSmtpClient::failsWithTheReason()
{
    QFETCH(QString, host);
    QFETCH(MailSecurity, security);
    QFETCH(QString, to);
    QFETCH(bool, serverDown);
    QFETCH(bool, wrongLogin);
    QFETCH(SmtpOutcome::Kind, kind);
    QFETCH(QStringList, errorHolds);
    SmtpSink sink({{QStringLiteral("nobody@example.com")}, QStringLiteral("mailer:right-password")});
    // Stopped after it was given a port, so the settings name a port where it no longer listens.
    if (serverDown)
        sink.stop();
    MailSettings server = serverOf(sink);
    server.host = host;
    server.security = security;
    server.user = QStringLiteral("mailer");
    server.password = wrongLogin ? kPassword : QStringLiteral("right-password");

    const SmtpOutcome outcome = sendMail(server, {to, QStringLiteral("主题"), QStringLiteral("正文")});
    QCOMPARE(outcome.kind, kind);
    for (const QString &part : errorHolds)
        QVERIFY2(outcome.error.contains(part), qPrintable(outcome.error));
    // Neither the password nor the login as it travels (AUTH PLAIN).
    QVERIFY2(!outcome.error.contains(server.password), qPrintable(outcome.error));
    // AUTH PLAIN sends an empty identity, NUL, the user, NUL and the password, in base64. The
    // length 8 (1 + 6 + 1) is given because the text starts with NUL, where a length found by
    // searching for the end would be 0.
    const QByteArray plainLogin = QByteArray("\0mailer\0", 8) + server.password.toUtf8();
    QVERIFY2(!outcome.error.contains(QString::fromLatin1(plainLogin.toBase64())), qPrintable(outcome.error));
    QCOMPARE(sink.messages().size(), 0);
}

QTEST_GUILESS_MAIN(TestSmtpClient)
#include "test_smtp_client.moc"
