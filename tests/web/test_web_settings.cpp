// SysConfig.ini section [web]: where quorix-web listens, and when it refuses
// to serve plain HTTP.

#include <QTest>

#include "core/config_fixtures.h"
#include "core/web_settings.h"

// The two _data() methods feed read() and workers(), one settings file per row; the other two
// tests need no table. The files are real ones written through ConfigFile, so parsing and defaults
// are tested together.
class TestWebSettings : public QObject {
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void workers_data();
    void workers();
    void linkOfARequest();
    void filesBesideTheSettings();
};

void TestWebSettings::read_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("configured");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("idleMinutes");
    QTest::addColumn<QString>("problem"); // a part of it; empty: none

    QTest::newRow("no section") << QByteArray("[sql]\nengine=sqlite\n") << false << "127.0.0.1" << 8080 << "" << 30
                                << "";
    // The section header alone turns configured on; the values stay the defaults.
    QTest::newRow("empty section") << QByteArray("[web]\n") << true << "127.0.0.1" << 8080 << "" << 30 << "";
    // The slash at the end of url is dropped, because requestPageLink() puts its own "/request/"
    // behind it.
    QTest::newRow("address and port") << QByteArray(
        "[web]\nlisten=127.0.0.2:9000\nurl=https://quorix.example/approvals/\nidle_minutes=5\n")
                                      << true << "127.0.0.2" << 9000 << "https://quorix.example/approvals" << 5
                                      << "";
    // The brackets keep the colons of the address apart from the one before the port; host is
    // stored without them.
    QTest::newRow("IPv6 loopback") << QByteArray("[web]\nlisten=[::1]:8443\n") << true << "::1" << 8443 << "" << 30
                                   << "";
    // A negative idle time falls back to 30 and is not reported as a problem.
    QTest::newRow("odd idle time") << QByteArray("[web]\nidle_minutes=-3\n") << true << "127.0.0.1" << 8080 << ""
                                   << 30 << "";
    // A port that is no number discards the whole listen value: the host is the default too, and
    // problem names the key.
    QTest::newRow("bad port") << QByteArray("[web]\nlisten=127.0.0.1:http\n") << true << "127.0.0.1" << 8080 << ""
                              << 30 << "listen";
    // Host and port are still reported as read; the refusal shows in problem alone, which names
    // the setting that would permit it.
    QTest::newRow("plain HTTP to the network")
        << QByteArray("[web]\nlisten=0.0.0.0:8080\n") << true << "0.0.0.0" << 8080 << "" << 30 << "insecure=1";
    QTest::newRow("plain HTTP behind a proxy")
        << QByteArray("[web]\nlisten=0.0.0.0:8080\ninsecure=1\n") << true << "0.0.0.0" << 8080 << "" << 30 << "";
    // With certificate and key both set, the same open address needs no insecure=1.
    QTest::newRow("TLS to the network")
        << QByteArray("[web]\nlisten=0.0.0.0:8443\ncertificate=/etc/quorix/web.pem\nkey=/etc/quorix/web.key\n")
        << true << "0.0.0.0" << 8443 << "" << 30 << "";
    // Half of the pair is a problem even on the loopback address, where plain HTTP would be
    // accepted.
    QTest::newRow("certificate without key") << QByteArray("[web]\ncertificate=/etc/quorix/web.pem\n") << true
                                             << "127.0.0.1" << 8080 << "" << 30 << "同时设置";
    // The value is kept as written and reported, not completed with a scheme.
    QTest::newRow("url without scheme") << QByteArray("[web]\nurl=quorix.example\n") << true << "127.0.0.1" << 8080
                                        << "quorix.example" << 30 << "url";
}

void TestWebSettings::read()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, configured);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, url);
    QFETCH(int, idleMinutes);
    QFETCH(QString, problem);
    ConfigFile config;
    config.write(file);

    const WebSettings settings = readWebSettings();
    QCOMPARE(settings.configured, configured);
    QCOMPARE(settings.host, host);
    QCOMPARE(settings.port, port);
    QCOMPARE(settings.url, url);
    QCOMPARE(settings.idleMinutes, idleMinutes);
    // Every string contains the empty one, so a row that expects no problem has to compare for
    // equality; contains() would pass with any message.
    if (problem.isEmpty())
        QCOMPARE(settings.problem, QString());
    else
        QVERIFY2(settings.problem.contains(problem), qPrintable(settings.problem));
}

// The number is held between 1 and 64: 0 becomes 1 and 500 becomes 64. Text that is no number
// counts as not set and gives 8, not the lower bound.
void TestWebSettings::workers_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("workers");
    QTest::newRow("not set") << QByteArray("[web]\n") << 8;
    QTest::newRow("set") << QByteArray("[web]\nworkers=3\n") << 3;
    QTest::newRow("none is one") << QByteArray("[web]\nworkers=0\n") << 1;
    QTest::newRow("too many") << QByteArray("[web]\nworkers=500\n") << 64;
    QTest::newRow("not a number") << QByteArray("[web]\nworkers=many\n") << 8;
}

void TestWebSettings::workers()
{
    QFETCH(QByteArray, file);
    QFETCH(int, workers);
    ConfigFile config;
    config.write(file);
    QCOMPARE(readWebSettings().workers, workers);
}

void TestWebSettings::linkOfARequest()
{
    QCOMPARE(requestPageLink(QStringLiteral("https://quorix.example/approvals"), 42),
             QStringLiteral("https://quorix.example/approvals/request/42"));
    // Without a base address there is no link at all, rather than a bare "/request/42" that leads
    // nowhere from a mail.
    QCOMPARE(requestPageLink({}, 42), QString());
}

void TestWebSettings::filesBesideTheSettings()
{
    ConfigFile config;
    // One relative and one absolute path: the first is resolved against the directory of the
    // settings file, the second is kept unchanged.
    config.write("[web]\ncertificate=web.pem\nkey=/etc/quorix/web.key\n");
    const WebSettings settings = readWebSettings();
    QCOMPARE(settings.certificate, config.filePath(QStringLiteral("web.pem")));
    QCOMPARE(settings.key, QStringLiteral("/etc/quorix/web.key"));
    QVERIFY(settings.usesTls());
}

// Nothing here opens a window, so the test runs with a core application and needs no display.
QTEST_GUILESS_MAIN(TestWebSettings)
#include "test_web_settings.moc"
