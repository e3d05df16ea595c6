// The pages of quorix-web over real HTTP on a loopback port, against
// SQLite and PostgreSQL: the login, the pending list, decisions under each
// rule, races with a workstation and another browser, sessions that end,
// forged forms, other people's stages, hostile text and guessed passwords.

#include <memory>

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "core/config_fixtures.h"
#include "core/connection.h"
#include "core/data_module.h"
#include "core/dataset.h"
#include "core/login_context.h"
#include "core/mail_sender.h"
#include "core/mail_settings.h"
#include "core/password.h"
#include "core/request_road.h"
#include "core/stage_limits.h"
#include "core/web_settings.h"
#include "core/workflow_rules.h"
#include "support/test_database.h"
#include "web/login_throttle.h"
#include "web/pages.h"
#include "web/web_client.h"
#include "web/web_server.h"

namespace {

// The list a login leads to when no other page was asked for, so it also serves as the expected
// redirect target.
const QString pending = QStringLiteral("/pending");

// 请假 goes from the 组长 (E02 and E04) to the 经理 (E03); E01 asks, at stage 1.
// quorix-web serves the database on a port of its own.
struct Office {
    // The order matters: the settings file is written and remembered settings are dropped before
    // readWebSettings() runs, and the tables are filled before the server starts. With settings a
    // test appends lines of its own to the file.
    explicit Office(TestEngine engine, const QByteArray &settings = {}) : db(engine), module(db)
    {
        // Port 0 lets the system pick a free port, so test processes can run side by side. The
        // appended text still stands under [web]: a bare "workers=500" is a web setting, while
        // text that opens with "[workflow]" or "[mail]" starts a section of its own.
        config.write("[web]\nlisten=127.0.0.1:0\nurl=http://quorix.example\n" + settings);
        forgetWorkflowRules();
        forgetWebSettings();
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2) values ('请假', '组长', '经理')"));
        addEmployee(QStringLiteral("E01"), QStringLiteral("张三"), QStringLiteral("职员"));
        addEmployee(QStringLiteral("E02"), QStringLiteral("李四"), QStringLiteral("组长"));
        addEmployee(QStringLiteral("E03"), QStringLiteral("王五"), QStringLiteral("经理"));
        addEmployee(QStringLiteral("E04"), QStringLiteral("赵六"), QStringLiteral("组长"));
        // The administrator's account lives in yhklb, the employees' in ygzlb. The login form
        // tells them apart by its kind, "1" for the administrator and "0" for an employee.
        db.exec(QStringLiteral("insert into yhklb (dlyh, pswd) values ('admin', :pswd)"),
                {{QStringLiteral("pswd"), hashPassword(QStringLiteral("Admin pw"))}});
        db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('请假', 'E01', '申请', 1)"));
        // The table was empty before, so the highest id is that of the request just inserted.
        request = db.scalar(QStringLiteral("select max(id) from 事物")).toLongLong();
        server = std::make_unique<WebServer>(readWebSettings());
        // The server asks this object for the time, so a test lets minutes pass by adding seconds
        // to clock. The lambda holds this, so the Office must not be moved and has to outlive the
        // server.
        server->setClock([this] { return clock; });
        // start() returns the port really in use, which the browsers need because the settings
        // asked for port 0.
        port = server->start();
    }
    ~Office()
    {
        // The server goes first, while the database and clock it uses still exist and before the
        // settings it was made from are forgotten.
        server.reset();
        forgetWorkflowRules();
        forgetWebSettings();
    }

    void addEmployee(const QString &number, const QString &name, const QString &position)
    {
        // Passwords follow the number: E02 logs in with "pw-E02". Only the hash is stored, as the
        // program's login expects.
        db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd, yxbz) values (:ygh, :xm, :zw, :pswd, 1)"),
                {{QStringLiteral("ygh"), number},
                 {QStringLiteral("xm"), name},
                 {QStringLiteral("zw"), position},
                 {QStringLiteral("pswd"), hashPassword(QStringLiteral("pw-") + number)}});
    }

    // A browser logged in as the employee.
    std::unique_ptr<WebClient> browserOf(const QString &number)
    {
        auto browser = std::make_unique<WebClient>(port);
        const WebReply login = browser->logIn(number, QStringLiteral("pw-") + number);
        // Redirecting with 303 is the sign of a successful login. A failure is only a warning
        // here, since this helper has no test result to return; the test then fails at its first
        // check of a page.
        if (login.status != 303)
            qWarning("login of %s answered %d", qPrintable(number), login.status);
        return browser;
    }

    QString requestPath() const { return QStringLiteral("/request/%1").arg(request); }

    // The decision form of the request page sent as the browser has it; the
    // request as another holder's page shows it, where the browser's shows no form.
    WebReply decide(WebClient &browser, const QString &choice, const QString &reason = {},
                    WebClient *pageOf = nullptr)
    {
        // The token always comes from the deciding browser's own page, because it belongs to that
        // session. The version may come from pageOf, because a page that offers no decision has no
        // such field; the server then gets a complete form and has to refuse it by its own rules.
        const WebReply page = browser.get(requestPath());
        const WebReply shown = pageOf ? pageOf->get(requestPath()) : page;
        return browser.post(requestPath() + QStringLiteral("/decide"),
                            {{QStringLiteral("token"), page.hiddenField(QStringLiteral("token"))},
                             {QStringLiteral("version"), shown.hiddenField(QStringLiteral("version"))},
                             {QStringLiteral("decision"), choice},
                             {QStringLiteral("reason"), reason}});
    }

    // Gives one text such as "申请|1|<null>|<null>" for the untouched request; the four parts are
    // 状态, 环节, zt1 and zt2.
    QStringList requestRow()
    {
        return db.rows(QStringLiteral("select 状态, 环节, zt1, zt2 from 事物 where id = :id"),
                       {{QStringLiteral("id"), request}});
    }
    // Lists the decisions in the order they were stored. Rows with 提交 are left out, so a request
    // nobody has decided gives an empty list.
    QStringList trail()
    {
        return db.rows(QStringLiteral("select 环节, 动作, 内容, 原因, 操作人, 操作人类别 from 审批记录 "
                                      "where 动作 <> '提交' order by id"));
    }

    // config is declared first and so outlives the database, module and server that are set up
    // after it.
    ConfigFile config;
    TestDatabase db;
    TestDataModule module;
    // Starts at the real time in seconds and then stands still until a test moves it, so sessions
    // cannot run out because a test is slow.
    qint64 clock = QDateTime::currentSecsSinceEpoch();
    qint64 request = 0;
    std::unique_ptr<WebServer> server;
    int port = 0;
};

WebReply postWithToken(WebClient &browser, const QString &path, const QString &token)
{
    return browser.post(path, {{QStringLiteral("token"), token}});
}

} // namespace

// Each test builds its own Office, so no rows, sessions or counts of failed logins pass from one
// to the next. Most take only the engine as data; logIn and decisionUnderTheRules combine it with
// a table of cases, and the TLS test runs once, on SQLite.
class TestWebPages : public QObject {
    Q_OBJECT

private slots:
    void logIn_data();
    void logIn();
    void sessionCookieIsSecureUnderTls();
    void loginLeadsToTheLinkedPage_data() { addEngineRows(); }
    void loginLeadsToTheLinkedPage();
    void loginFormNeedsItsToken_data() { addEngineRows(); }
    void loginFormNeedsItsToken();
    void pendingListIsTheStageHolders_data() { addEngineRows(); }
    void pendingListIsTheStageHolders();
    void pendingListPutsTheOverdueFirst_data() { addEngineRows(); }
    void pendingListPutsTheOverdueFirst();
    void pagesAreMadeAtOnce_data() { addEngineRows(); }
    void pagesAreMadeAtOnce();
    void decisionUnderTheRules_data();
    void decisionUnderTheRules();
    void decisionLostToTheWorkstation_data() { addEngineRows(); }
    void decisionLostToTheWorkstation();
    void decisionLostToAnotherBrowser_data() { addEngineRows(); }
    void decisionLostToAnotherBrowser();
    void sessionEnds_data() { addEngineRows(); }
    void sessionEnds();
    void formsNeedTheSessionsToken_data() { addEngineRows(); }
    void formsNeedTheSessionsToken();
    void otherPositionsStageIsRefused_data() { addEngineRows(); }
    void otherPositionsStageIsRefused();
    void substituteDecidesInTheStagesName_data() { addEngineRows(); }
    void substituteDecidesInTheStagesName();
    void hostileTextIsShownAsText_data() { addEngineRows(); }
    void hostileTextIsShownAsText();
    void guessingIsSlowedDown_data() { addEngineRows(); }
    void guessingIsSlowedDown();
    void mailLinksToThePage_data() { addEngineRows(); }
    void mailLinksToThePage();
};

void TestWebPages::logIn_data()
{
    QTest::addColumn<TestEngine>("engine");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    // The cases fix what is forgiven in a login: blanks around the number are, whereas the
    // password must match exactly, in case and in trailing blanks. The administrator's name is
    // unknown under kind "0", and the quote case shows that the name is never read as SQL.
    const struct {
        const char *tag, *kind, *name, *password;
        bool accepted;
    } cases[] = {
        {"employee", "0", "E02", "pw-E02", true},
        {"number typed with blanks", "0", " E02 ", "pw-E02", true},
        {"wrong password", "0", "E02", "pw-E03", false},
        {"password in another case", "0", "E02", "PW-E02", false},
        {"password with a blank more", "0", "E02", "pw-E02 ", false},
        {"unknown employee", "0", "E99", "pw-E99", false},
        {"administrator", "1", "admin", "Admin pw", true},
        {"administrator's name as employee", "0", "admin", "Admin pw", false},
        {"quote in the name", "0", "E02' or '1'='1", "pw-E02", false},
        {"empty password", "0", "E02", "", false},
    };
    // addEngineRows() would add rows holding nothing but an engine, so the engines are crossed
    // with the cases by hand. Ten cases give ten rows, or twenty with PostgreSQL, named like
    // "sqlite wrong password".
    const QList<TestEngine> engines =
        postgresAvailable() ? QList{TestEngine::Sqlite, TestEngine::PostgreSql} : QList{TestEngine::Sqlite};
    for (const TestEngine engine : engines)
        for (const auto &c : cases)
            QTest::addRow("%s %s", engine == TestEngine::Sqlite ? "sqlite" : "postgresql", c.tag)
                << engine << QString::fromUtf8(c.kind) << QString::fromUtf8(c.name)
                << QString::fromUtf8(c.password) << c.accepted;
}

void TestWebPages::logIn()
{
    QFETCH(TestEngine, engine);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    Office office(engine);
    WebClient browser(office.port);

    const WebReply login = browser.logIn(name, password, kind);
    if (!accepted) {
        // A refused login answers 200 with a message, not with an error status. An unknown number
        // and a wrong password get the same message; only an empty password has its own.
        QCOMPARE(login.status, 200);
        QVERIFY(login.text().contains(password.isEmpty() ? QStringLiteral("密码不能为空")
                                                         : QStringLiteral("密码或工号不正确")));
        QVERIFY(!login.cookie("quorix_session"));
        // A redirect instead of the list shows that no session was opened, and the count of stored
        // sessions confirms it.
        QCOMPARE(browser.get(pending).status, 303);
        QCOMPARE(office.db.scalar(QStringLiteral("select count(*) from 网页会话")).toInt(), 0);
        return;
    }
    QCOMPARE(login.status, 303);
    QCOMPARE(login.location, pending);
    const QNetworkCookie *session = login.cookie("quorix_session");
    QVERIFY(session);
    // HttpOnly keeps the cookie from scripts in the page, and SameSite Strict keeps the browser
    // from sending it with requests that other sites start.
    QVERIFY(session->isHttpOnly());
    QCOMPARE(session->sameSitePolicy(), QNetworkCookie::SameSite::Strict);
    QVERIFY(!session->isSecure()); // plain HTTP on the loopback address
    QVERIFY(session->value().size() >= 40);
    // The table keeps a hash of the cookie, never the cookie itself.
    QCOMPARE(office.db
                 .scalar(QStringLiteral("select count(*) from 网页会话 where 令牌 = :t"),
                         {{QStringLiteral("t"), QString::fromLatin1(session->value())}})
                 .toInt(),
             0);
    // The cookie from the login is enough to open the list, so the session behind it works.
    const WebReply list = browser.get(pending);
    QCOMPARE(list.status, 200);
    // The header names the login: the employee with his name, or the administrator.
    QVERIFY(list.text().contains(kind == u"0" ? QStringLiteral("<div class=\"user\">E02 李四（组长）</div>")
                                              : QStringLiteral("<div class=\"user\">admin（管理员）</div>")));
}

// With a certificate and key in the settings the server speaks HTTPS, and the session cookie must
// then be marked Secure. The plain HTTP counterpart is checked in logIn().
void TestWebPages::sessionCookieIsSecureUnderTls()
{
    // A certificate of the test's own, made by openssl beside the settings.
    QTemporaryDir keys;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-keyout"), keys.filePath(QStringLiteral("web.key")), QStringLiteral("-out"),
                   keys.filePath(QStringLiteral("web.pem"))});
    // False as well when openssl cannot be started, so a machine without it fails here and not
    // later in the server.
    QVERIFY(openssl.waitForFinished(60000));
    QCOMPARE(openssl.exitCode(), 0);
    // Both lines follow the [web] settings that Office writes and so belong to that section.
    Office office(TestEngine::Sqlite, "certificate=" + keys.filePath(QStringLiteral("web.pem")).toUtf8()
                                          + "\nkey=" + keys.filePath(QStringLiteral("web.key")).toUtf8() + '\n');
    WebClient browser(office.port, true);

    const WebReply login = browser.logIn(QStringLiteral("E02"), QStringLiteral("pw-E02"));
    QCOMPARE(login.status, 303);
    const QNetworkCookie *session = login.cookie("quorix_session");
    QVERIFY(session);
    QVERIFY(session->isSecure());
    QVERIFY(session->isHttpOnly());
    // Browsers send a Secure cookie only over HTTPS, so this also shows that the session is
    // accepted on the encrypted connection.
    QCOMPARE(browser.get(pending).status, 200);
    // Plain HTTP finds no server on that port.
    QCOMPARE(WebClient(office.port).get(QStringLiteral("/login")).status, 0);
}

void TestWebPages::loginLeadsToTheLinkedPage()
{
    QFETCH(TestEngine, engine);
    Office office(engine);
    WebClient browser(office.port);

    // Without a session the request page redirects to the login and hands over its own path, which
    // the login then returns to.
    const WebReply linked = browser.get(office.requestPath());
    QCOMPARE(linked.status, 303);
    // arg() fills the lowest-numbered marker, which is %1, and leaves the %2 of each %2F alone.
    // For request 1 the text is "/login?next=%2Frequest%2F1".
    QCOMPARE(linked.location, QStringLiteral("/login?next=%2Frequest%2F%1").arg(office.request));
    const WebReply login =
        browser.logIn(QStringLiteral("E02"), QStringLiteral("pw-E02"), QStringLiteral("0"), office.requestPath());
    QCOMPARE(login.location, office.requestPath());
    // The leader's decision button shows that the redirect ended on the request itself and that he
    // may decide there.
    QVERIFY(browser.get(office.requestPath()).text().contains(QStringLiteral("组长确认")));

    // Only this site's pages: a login never leads elsewhere.
    WebClient other(office.port);
    // A path that starts with two slashes names another host to a browser, although it looks like
    // a local path. The login has to drop it and lead to the pending list.
    QCOMPARE(other
                 .logIn(QStringLiteral("E02"), QStringLiteral("pw-E02"), QStringLiteral("0"),
                        QStringLiteral("//evil.example/request/1"))
                 .location,
             pending);
}

void TestWebPages::loginFormNeedsItsToken()
{
    QFETCH(TestEngine, engine);
    Office office(engine);
    WebClient browser(office.port);
    // Number and password are right, so the token alone can be the reason for a refusal.
    const FormFields fields{{QStringLiteral("kind"), QStringLiteral("0")},
                            {QStringLiteral("name"), QStringLiteral("E02")},
                            {QStringLiteral("password"), QStringLiteral("pw-E02")}};

    // A form another site posts carries no token, or one without its cookie.
    QCOMPARE(browser.post(QStringLiteral("/login"), fields).status, 403);
    WebClient forger(office.port);
    // This token is genuine but was given out together with the forger's cookie; posted by the
    // other browser, it does not match the cookie that one holds.
    const QString forgersToken = forger.get(QStringLiteral("/login")).hiddenField(QStringLiteral("token"));
    QCOMPARE(browser.post(QStringLiteral("/login"), FormFields{{QStringLiteral("token"), forgersToken}} + fields)
                 .status,
             403);
    // Both refused forms carried the right password, and still neither may have opened a session.
    QCOMPARE(office.db.scalar(QStringLiteral("select count(*) from 网页会话")).toInt(), 0);

    // The login page opened twice (a second tab, a reload): the first one's form still logs in.
    const QString firstTabsToken = browser.get(QStringLiteral("/login")).hiddenField(QStringLiteral("token"));
    // The second page must not make the first page's token useless, so the first form is posted
    // only after this request.
    browser.get(QStringLiteral("/login"));
    QCOMPARE(browser.post(QStringLiteral("/login"), FormFields{{QStringLiteral("token"), firstTabsToken}} + fields)
                 .status,
             303);
}

void TestWebPages::pendingListIsTheStageHolders()
{
    QFETCH(TestEngine, engine);
    Office office(engine);
    auto leader = office.browserOf(QStringLiteral("E02"));
    auto manager = office.browserOf(QStringLiteral("E03"));

    // The link is unique to the request, so its presence in a page tells whether the list holds
    // that request.
    const QString link = QStringLiteral("href=\"%1\"").arg(office.requestPath());
    const WebReply leadersList = leader->get(pending);
    QVERIFY(leadersList.text().contains(link));
    QVERIFY(leadersList.text().contains(QStringLiteral("E01 张三")));
    QVERIFY(leadersList.text().contains(QStringLiteral("已等待")));
    QVERIFY(manager->get(pending).text().contains(QStringLiteral("没有等待您处理的申请")));

    // E02's confirmation moves the request from stage 1 to stage 2. It therefore has to leave the
    // 组长 list and appear in that of the 经理.
    QCOMPARE(office.decide(*leader, QStringLiteral("确认")).status, 303);
    QVERIFY(!leader->get(pending).text().contains(link));
    QVERIFY(manager->get(pending).text().contains(link));

    // 我的申请: the employee's own requests and where each stands.
    auto employee = office.browserOf(QStringLiteral("E01"));
    const QString own = employee->get(QStringLiteral("/mine")).text();
    QVERIFY(own.contains(link));
    QVERIFY(own.contains(QStringLiteral("环节2 · 等待经理审批")));
    // E03 has the request to decide but did not ask for it, so his own list stays without it.
    QVERIFY(!manager->get(QStringLiteral("/mine")).text().contains(link));

    // A long list comes in pages of a hundred, the oldest first.
    for (int more = 0; more < 2 * pendingPageSize + 1; ++more)
        office.db.exec(
            QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('请假', 'E01', '申请', 1)"));
    // The first request is at stage 2 by now, so the leader's list holds just the 201 new ones:
    // items 1 to 100, 101 to 200, and 201 alone. The parameter from counts the items skipped, so
    // from=200 opens the third page.
    const QString first = leader->get(pending).text();
    QVERIFY(first.contains(QStringLiteral("共 201 项，这是第 1 至 100 项")));
    QVERIFY(first.contains(QStringLiteral("href=\"/pending?from=100\">下一页")));
    QVERIFY(!first.contains(QStringLiteral("上一页")));
    const QString last = leader->get(QStringLiteral("/pending?from=200")).text();
    QVERIFY(last.contains(QStringLiteral("这是第 201 至 201 项")));
    QCOMPARE(last.count(QStringLiteral("<li>")), 1);
    QVERIFY(last.contains(QStringLiteral("href=\"/pending?from=100\">上一页")));
    QVERIFY(!last.contains(QStringLiteral("下一页")));
    // A start beyond the end gives the last page, the same text as from=200, and not an empty
    // list.
    QCOMPARE(leader->get(QStringLiteral("/pending?from=99999")).text(), last);
}

void TestWebPages::pendingListPutsTheOverdueFirst()
{
    QFETCH(TestEngine, engine);
    Office office(engine);
    // The first request has waited an hour, a second one thirty.
    const qint64 older = office.request;
    office.db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('请假', 'E01', '申请', 1)"));
    const qint64 newer = office.db.scalar(QStringLiteral("select max(id) from 事物")).toLongLong();
    // The extra minute puts each wait just past a full hour, so the time the test itself takes
    // does not change the hours shown. SQLite joins the number into a modifier such as '-30
    // hours'; PostgreSQL multiplies an interval and needs the parameter cast to an integer.
    const QString hoursAgo =
        engine == TestEngine::Sqlite
            ? QStringLiteral("datetime('now', '-' || :h || ' hours', '-1 minutes')")
            : QStringLiteral("now() - cast(:h as integer) * interval '1 hour' - interval '1 minute'");
    // The wait is counted from the 提交 row, so each request gets one dated back: 1 hour for the
    // lower id, 30 hours for the higher.
    for (const auto &[key, hours] : {std::pair{older, 1}, std::pair{newer, 30}})
        office.db.exec(
            QStringLiteral(
                "insert into 审批记录 (事物id, 工作流, Ygh, 环节, 动作, 内容, 操作人, 操作人类别, 时间) "
                "values (:r, '请假', 'E01', 0, '提交', '申请', 'E01', '0', %1)")
                .arg(hoursAgo),
            {{QStringLiteral("r"), key}, {QStringLiteral("h"), hours}});
    // 王五 stands in for the absent 李四 (组长) today.
    const QString today =
        engine == TestEngine::Sqlite ? QStringLiteral("date('now', 'localtime')") : QStringLiteral("current_date");
    // Both dates are today, since arg() replaces each %1 in the text; a single day is enough to
    // make the substitution current. On SQLite 'localtime' is needed because date('now') alone
    // gives the UTC day.
    office.db.exec(
        QStringLiteral("insert into 代理设置 (Ygh, 代理人, 开始日期, 结束日期) values ('E02', 'E03', %1, %1)")
            .arg(today));
    auto leader = office.browserOf(QStringLiteral("E02"));
    auto substitute = office.browserOf(QStringLiteral("E03"));
    const auto linkOf = [](qint64 key) { return QStringLiteral("href=\"/request/%1\"").arg(key); };

    // Without limits: oldest first, nothing marked.
    const QString asBefore = leader->get(pending).text();
    // The higher id has waited far longer and still comes second, so without limits the waiting
    // time does not change the order.
    QVERIFY(asBefore.indexOf(linkOf(older)) < asBefore.indexOf(linkOf(newer)));
    QVERIFY(!asBefore.contains(overdueMark));

    // Stage 1 gets a limit of 24 hours. The wait of 30 hours is over it and the wait of 1 hour is
    // not, so the two requests have to change places.
    storeStageLimits(office.db.connection(), QStringLiteral("请假"), {24, 0, 0, 0, 0});
    for (WebClient *browser : {leader.get(), substitute.get()}) {
        const QString page = browser->get(pending).text();
        QVERIFY(page.indexOf(linkOf(newer)) >= 0);
        QVERIFY(page.indexOf(linkOf(newer)) < page.indexOf(linkOf(older)));
        // 30 hours are shown as one day and six hours. The count of one shows that the other
        // request is not marked.
        QCOMPARE(page.count(QStringLiteral("<span class=\"overdue\">已等待 1天6小时 已超时</span>")), 1);
        // The "<" right after the hours means that the text ends there, with no overdue mark
        // behind it.
        QVERIFY(page.contains(QStringLiteral("已等待 1小时<")));
        // The substitute's list says for whom he would decide each.
        QCOMPARE(page.count(QStringLiteral("<span class=\"standin\">代 李四</span>")),
                 browser == substitute.get() ? 2 : 0);
    }
}

void TestWebPages::pagesAreMadeAtOnce()
{
    QFETCH(TestEngine, engine);
    // 500 is far more than the server may use, so the worker count shows the upper bounds and not
    // the setting.
    Office office(engine, "workers=500\n");
    // A SQLite file takes one writer at a time; a server, as many workers as
    // asked, but at most half its connections.
    if (engine == TestEngine::Sqlite) {
        QCOMPARE(office.server->workerCount(), 1);
        return;
    }
    const int serverMost = office.db.scalar(QStringLiteral("show max_connections")).toInt();
    // With max_connections at 100 this is min(64, 50) = 50; from 128 connections on, 64 is the
    // bound.
    QCOMPARE(office.server->workerCount(), qMin(64, serverMost / 2));

    // A workstation holds the requests locked: 待我处理 waits for it.
    auto leader = office.browserOf(QStringLiteral("E02"));
    // The lock needs a connection of its own, because it is held by an open transaction while the
    // test goes on using office.db.
    std::unique_ptr<Connection> workstation = office.db.newConnection(QStringLiteral("locking workstation"));
    workstation->ensureOpen();
    QVERIFY(workstation->database().transaction());
    QSqlQuery lock(workstation->database());
    // This lock mode conflicts even with plain reads, so the query for the pending list has to
    // wait until the transaction ends.
    QVERIFY(lock.exec(QStringLiteral("lock table 事物 in access exclusive mode")));
    // The request is sent through a network manager of the test's own, because the test must go on
    // while the answer is outstanding. The leader's session cookie is copied into the header by
    // hand.
    QNetworkAccessManager network;
    QNetworkRequest pendingRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/pending").arg(office.port)));
    pendingRequest.setRawHeader("Cookie", "quorix_session=" + leader->cookie("quorix_session"));
    std::unique_ptr<QNetworkReply> waiting(network.get(pendingRequest));
    // Polls until a lock on the table is waited for, which proves that a worker is held up before
    // the next browser asks for anything. The polling also runs the event loop that sends the
    // request.
    QTRY_VERIFY_WITH_TIMEOUT(office.db
                                     .scalar(QStringLiteral("select count(*) from pg_locks where not granted "
                                                            "and relation = '事物'::regclass"))
                                     .toInt()
                                 > 0,
                             20000);

    // Meanwhile another browser's page that needs the database is made.
    WebClient other(office.port);
    // Checking a login reads the accounts and not the locked table, so this answer needs the
    // database yet does not depend on the lock.
    const WebReply refused = other.logIn(QStringLiteral("E03"), QStringLiteral("wrong"));
    QCOMPARE(refused.status, 200);
    QVERIFY(refused.text().contains(QStringLiteral("密码或工号不正确")));
    // The first page is still outstanding, so the login page was made beside it and not after it.
    QVERIFY(!waiting->isFinished());

    // Rolling back releases the lock, and the waiting page is then completed with its normal
    // content.
    QVERIFY(workstation->database().rollback());
    QTRY_VERIFY_WITH_TIMEOUT(waiting->isFinished(), 20000);
    QCOMPARE(waiting->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QVERIFY(
        QString::fromUtf8(waiting->readAll()).contains(QStringLiteral("href=\"%1\"").arg(office.requestPath())));
}

void TestWebPages::decisionUnderTheRules_data()
{
    QTest::addColumn<TestEngine>("engine");
    QTest::addColumn<QByteArray>("rules");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("trail");
    // stored is the row as requestRow() gives it and trail the single row expected from trail():
    // stage, action, content, reason, person and kind of person, where 网页0 marks an employee on
    // the web. An empty trail means that nothing was recorded. When rejections end a request, it
    // becomes 驳回 at stage 6, which counts as finished. Refused decisions, with 400 or 403, leave
    // the request at "申请|1|<null>|<null>".
    const struct {
        const char *tag, *rules, *owner, *choice, *reason;
        int status;
        const char *stored, *trail;
    } cases[] = {
        {"confirmation", "", "E01", "确认", "", 303, "申请|2|组长确认|<null>", "1|确认|组长确认|<null>|E02|网页0"},
        {"rejection moves on", "", "E01", "驳回", "", 303, "申请|2|组长驳回|<null>",
         "1|驳回|组长驳回|<null>|E02|网页0"},
        {"rejection ends", "reject_ends=1", "E01", "驳回", "", 303, "驳回|6|组长驳回|<null>",
         "1|驳回|组长驳回|<null>|E02|网页0"},
        {"confirmation when rejection ends", "reject_ends=1", "E01", "确认", "", 303, "申请|2|组长确认|<null>",
         "1|确认|组长确认|<null>|E02|网页0"},
        {"reason given", "reject_reason=1", "E01", "驳回", "  天数不对  ", 303, "申请|2|组长驳回|<null>",
         "1|驳回|组长驳回|天数不对|E02|网页0"},
        {"reason missing", "reject_reason=1", "E01", "驳回", "   ", 400, "申请|1|<null>|<null>", ""},
        {"reason too long", "reject_reason=1", "E01", "驳回", "", 400, "申请|1|<null>|<null>", ""},
        {"reason not asked for", "", "E01", "驳回", "不要", 303, "申请|2|组长驳回|<null>",
         "1|驳回|组长驳回|<null>|E02|网页0"},
        {"own request allowed", "", "E02", "确认", "", 303, "申请|2|组长确认|<null>",
         "1|确认|组长确认|<null>|E02|网页0"},
        {"own request refused", "self_approval=0", "E02", "确认", "", 403, "申请|1|<null>|<null>", ""},
        {"own request in another case", "self_approval=0", " e02", "确认", "", 403, "申请|1|<null>|<null>", ""},
        {"neither confirmation nor rejection", "", "E01", "同意", "", 400, "申请|1|<null>|<null>", ""},
    };
    const QList<TestEngine> engines =
        postgresAvailable() ? QList{TestEngine::Sqlite, TestEngine::PostgreSql} : QList{TestEngine::Sqlite};
    for (const TestEngine engine : engines)
        for (const auto &c : cases) {
            // The table leaves the reason of the "too long" case empty, because its length depends
            // on a constant. It is made here with longestReason + 1 characters, one more than is
            // accepted.
            QString reason = QString::fromUtf8(c.reason);
            if (QByteArray(c.tag) == "reason too long")
                reason = QString(longestReason + 1, u'长');
            // The rules text opens a [workflow] section, for example
            // "[workflow]\nreject_ends=1\n". An empty rule leaves the section empty, so the
            // defaults apply.
            QTest::addRow("%s %s", engine == TestEngine::Sqlite ? "sqlite" : "postgresql", c.tag)
                << engine << QByteArray("[workflow]\n") + c.rules + '\n'
                << QString::fromUtf8(c.owner) << QString::fromUtf8(c.choice) << reason << c.status
                << QString::fromUtf8(c.stored) << QString::fromUtf8(c.trail);
        }
}

void TestWebPages::decisionUnderTheRules()
{
    QFETCH(TestEngine, engine);
    QFETCH(QByteArray, rules);
    QFETCH(QString, owner);
    QFETCH(QString, choice);
    QFETCH(QString, reason);
    QFETCH(int, status);
    QFETCH(QString, stored);
    QFETCH(QString, trail);
    Office office(engine, rules);
    // The owner is changed before anyone opens the page. With " e02" as owner the request still
    // counts as E02's own, so blanks and case must not matter in that comparison.
    office.db.exec(QStringLiteral("update 事物 set Ygh = :owner"), {{QStringLiteral("owner"), owner}});
    auto leader = office.browserOf(QStringLiteral("E02"));
    // Where E02's own page shows no form, a second 组长 supplies the version; his page shows the
    // same stage of the same request.
    auto otherLeader = office.browserOf(QStringLiteral("E04"));

    const WebReply decision = office.decide(*leader, choice, reason, otherLeader.get());
    QCOMPARE(decision.status, status);
    QCOMPARE(office.requestRow(), QStringList{stored});
    // Comparing whole lists also catches a second trail row for a single decision.
    QCOMPARE(office.trail(), trail.isEmpty() ? QStringList() : QStringList{trail});
    // A stored decision answers with a redirect, so a reload does not post it again. The page it
    // leads to confirms the saving and shows the decision with its author, such as 组长确认（E02
    // 李四，网页）.
    if (status == 303) {
        QCOMPARE(decision.location, office.requestPath() + QStringLiteral("?saved=1"));
        const QString page = leader->get(decision.location).text();
        QVERIFY(page.contains(QStringLiteral("审批已保存")));
        QVERIFY(page.contains(QStringLiteral("组长") + choice + QStringLiteral("（E02 李四，网页）")));
    } else if (status == 403) {
        QVERIFY(decision.text().contains(ownRequestNotice));
    }
}

// Two holders of one stage decide the same request, one at the workstation and one in a browser
// whose page is older. The later decision must be refused with 409 and leave the first one
// untouched.
void TestWebPages::decisionLostToTheWorkstation()
{
    QFETCH(TestEngine, engine);
    Office office(engine);
    auto leader = office.browserOf(QStringLiteral("E04"));
    // Fetched before the workstation saves, so its version describes the undecided request.
    const WebReply page = leader->get(office.requestPath());

    // Meanwhile the other 组长 decides at his workstation, as 工作流处理 saves.
    {
        // The workstation code takes the person deciding from these login globals, so they are set
        // to E02 as a login there would leave them.
        LoginKind = QStringLiteral("0");
        LoginName = LoginEmployeeNumber = QStringLiteral("E02");
        LoginPosition = QStringLiteral("组长");
        // Uses the program's own connection, as the workstation does, and not the one the test
        // reads with.
        DataSet requests(office.module.module->connection());
        requests.setSql({QStringLiteral("select * from viw事物")});
        decideThroughRequestTable(requests);
        requests.open();
        requests.edit();
        postDecision(requests, RequestStage(1), QStringLiteral("组长驳回"), {});
        // The globals are emptied again, so the web decision that follows cannot lean on a
        // workstation login.
        resetLoginContext();
    }

    const WebReply late = leader->post(office.requestPath() + QStringLiteral("/decide"),
                                       {{QStringLiteral("token"), page.hiddenField(QStringLiteral("token"))},
                                        {QStringLiteral("version"), page.hiddenField(QStringLiteral("version"))},
                                        {QStringLiteral("decision"), QStringLiteral("确认")}});
    QCOMPARE(late.status, 409);
    QVERIFY(late.text().contains(QStringLiteral("已被他人处理或修改")));
    // The answer also tells the late leader what was decided in the meantime.
    QVERIFY(late.text().contains(QStringLiteral("组长驳回")));
    QCOMPARE(office.requestRow(), QStringList{QStringLiteral("申请|2|组长驳回|<null>")});
    // One row only, of kind 0 because it was made at the workstation; the same employee in a
    // browser is recorded as 网页0.
    QCOMPARE(office.trail(), QStringList{QStringLiteral("1|驳回|组长驳回|<null>|E02|0")});
}

void TestWebPages::decisionLostToAnotherBrowser()
{
    QFETCH(TestEngine, engine);
    Office office(engine);
    auto first = office.browserOf(QStringLiteral("E02"));
    auto second = office.browserOf(QStringLiteral("E04"));
    // The page must be fetched before the first browser decides; afterwards it would already show
    // stage 2.
    const WebReply secondsPage = second->get(office.requestPath());

    QCOMPARE(office.decide(*first, QStringLiteral("确认")).status, 303);
    const WebReply late =
        second->post(office.requestPath() + QStringLiteral("/decide"),
                     {{QStringLiteral("token"), secondsPage.hiddenField(QStringLiteral("token"))},
                      {QStringLiteral("version"), secondsPage.hiddenField(QStringLiteral("version"))},
                      {QStringLiteral("decision"), QStringLiteral("驳回")}});
    // The token is valid, so the outdated version is the reason for this refusal, as 409 and not
    // 403 shows.
    QCOMPARE(late.status, 409);
    QCOMPARE(office.requestRow(), QStringList{QStringLiteral("申请|2|组长确认|<null>")});
    QCOMPARE(office.trail(), QStringList{QStringLiteral("1|确认|组长确认|<null>|E02|网页0")});

    // A request that was sent back to stage 1 and decided again is not the
    // one the page showed either.
    office.db.exec(QStringLiteral("update 事物 set 环节 = 1, zt1 = null"));
    // The row again holds the stage and the empty zt1 it had when the page was fetched. The form
    // that got 409 above is expected to be accepted now, with 303.
    QCOMPARE(second
                 ->post(office.requestPath() + QStringLiteral("/decide"),
                        {{QStringLiteral("token"), secondsPage.hiddenField(QStringLiteral("token"))},
                         {QStringLiteral("version"), secondsPage.hiddenField(QStringLiteral("version"))},
                         {QStringLiteral("decision"), QStringLiteral("驳回")}})
                 .status,
             303);
}

void TestWebPages::sessionEnds()
{
    QFETCH(TestEngine, engine);
    Office office(engine);
    auto leader = office.browserOf(QStringLiteral("E02"));
    // Keeps a form whose token and version are right, so that the age of the session is the one
    // thing wrong with it later.
    const WebReply page = leader->get(office.requestPath());

    // Idle for the 30 minutes of the default: the session is over.
    office.clock += 29 * 60;
    // After 29 idle minutes the session still answers, and this visit is the last use before the
    // longer pause.
    QCOMPARE(leader->get(pending).status, 200);
    // The next request comes 31 minutes after that visit, one minute beyond the limit.
    office.clock += 31 * 60;
    const WebReply expired =
        leader->post(office.requestPath() + QStringLiteral("/decide"),
                     {{QStringLiteral("token"), page.hiddenField(QStringLiteral("token"))},
                      {QStringLiteral("version"), page.hiddenField(QStringLiteral("version"))},
                      {QStringLiteral("decision"), QStringLiteral("确认")}});
    // A form posted to an expired session gets 401 with an explanation, whereas a page asked for
    // is redirected to the login. The decision in the form is not stored.
    QCOMPARE(expired.status, 401);
    QVERIFY(expired.text().contains(QStringLiteral("登录已过期")));
    QCOMPARE(leader->get(pending).status, 303);
    QCOMPARE(office.requestRow(), QStringList{QStringLiteral("申请|1|<null>|<null>")});
    // The expired session is also removed from the table and not just ignored.
    QCOMPARE(office.db.scalar(QStringLiteral("select count(*) from 网页会话")).toInt(), 0);

    // 退出 ends it at once, and the cookie goes.
    auto again = office.browserOf(QStringLiteral("E02"));
    const QString token = again->get(pending).hiddenField(QStringLiteral("token"));
    const WebReply logout = postWithToken(*again, QStringLiteral("/logout"), token);
    QCOMPARE(logout.status, 303);
    QCOMPARE(logout.location, QStringLiteral("/login"));
    // Emptying the browser's cookie is only half of a logout; the row count that follows shows
    // that the server has forgotten the session too.
    QVERIFY(again->cookie("quorix_session").isEmpty());
    QCOMPARE(office.db.scalar(QStringLiteral("select count(*) from 网页会话")).toInt(), 0);
}

void TestWebPages::formsNeedTheSessionsToken()
{
    QFETCH(TestEngine, engine);
    Office office(engine);
    auto leader = office.browserOf(QStringLiteral("E02"));
    auto other = office.browserOf(QStringLiteral("E04"));
    // The version is the right one, so a refusal can only come from the token.
    const QString version = leader->get(office.requestPath()).hiddenField(QStringLiteral("version"));
    const QString othersToken = other->get(pending).hiddenField(QStringLiteral("token"));

    // Three wrong tokens: none at all, an invented one, and a genuine one from another person's
    // session, which shows that tokens are tied to their session.
    for (const QString &token : {QString(), QStringLiteral("forged"), othersToken}) {
        FormFields fields{{QStringLiteral("version"), version},
                          {QStringLiteral("decision"), QStringLiteral("确认")}};
        // The null string stands for a form without the field, so it is left out there. The logout
        // below sends the field empty in that case.
        if (!token.isNull())
            fields.append({QStringLiteral("token"), token});
        const WebReply forged = leader->post(office.requestPath() + QStringLiteral("/decide"), fields);
        QCOMPARE(forged.status, 403);
        QCOMPARE(postWithToken(*leader, QStringLiteral("/logout"), token).status, 403);
    }
    // None of the three rounds may have changed the request or written a trail row.
    QCOMPARE(office.requestRow(), QStringList{QStringLiteral("申请|1|<null>|<null>")});
    QCOMPARE(office.trail(), QStringList());
    QCOMPARE(leader->get(pending).status, 200); // still logged in
}

void TestWebPages::otherPositionsStageIsRefused()
{
    QFETCH(TestEngine, engine);
    Office office(engine);
    auto leader = office.browserOf(QStringLiteral("E02"));
    auto manager = office.browserOf(QStringLiteral("E03"));
    // The manager's page has no version field, so the leader's is used. With it his form is
    // complete, and only his position can be the reason for the refusal.
    const QString version = leader->get(office.requestPath()).hiddenField(QStringLiteral("version"));

    // The manager's page offers no decision; a form sent all the same is refused.
    const WebReply managersPage = manager->get(office.requestPath());
    // The form's target appears in the page only when a decision is offered, so its absence shows
    // that there is no form.
    QVERIFY(!managersPage.text().contains(QStringLiteral("/decide")));
    const WebReply refused =
        manager->post(office.requestPath() + QStringLiteral("/decide"),
                      {{QStringLiteral("token"), managersPage.hiddenField(QStringLiteral("token"))},
                       {QStringLiteral("version"), version},
                       {QStringLiteral("decision"), QStringLiteral("确认")}});
    QCOMPARE(refused.status, 403);
    QVERIFY(refused.text().contains(QStringLiteral("当前环节不由您审批")));
    // So is a finished request, and one that does not exist.
    office.db.exec(QStringLiteral("update 事物 set 环节 = 6"));
    // Stage 6 lies beyond the last of the five stages a workflow can have, so the request counts
    // as finished even for a former holder.
    QVERIFY(leader->get(office.requestPath()).text().contains(QStringLiteral("已审批完毕")));
    QCOMPARE(leader->get(QStringLiteral("/request/999999")).status, 404);
    QCOMPARE(office.trail(), QStringList());
}

// 王五 (经理) stands in for 李四 (组长): his page offers and stores the
// stage's decisions in 组长's name, and the trail names whom he decided for.
void TestWebPages::substituteDecidesInTheStagesName()
{
    QFETCH(TestEngine, engine);
    Office office(engine);
    const QString today =
        engine == TestEngine::Sqlite ? QStringLiteral("date('now', 'localtime')") : QStringLiteral("current_date");
    office.db.exec(
        QStringLiteral("insert into 代理设置 (Ygh, 代理人, 开始日期, 结束日期) values ('E02', 'E03', %1, %1)")
            .arg(today));
    auto substitute = office.browserOf(QStringLiteral("E03"));
    const QString page = substitute->get(office.requestPath()).text();
    // The button sends the plain 确认 but is labelled with the stage's position, which is what will
    // be stored.
    QVERIFY(page.contains(QStringLiteral("value=\"确认\">组长确认</button>")));
    QVERIFY(!page.contains(QStringLiteral("经理确认")));

    QCOMPARE(office.decide(*substitute, QStringLiteral("确认")).status, 303);
    QCOMPARE(office.requestRow(), QStringList{"申请|2|组长确认|<null>"});
    // The content names the stage's position, while the persons are kept apart: E03 decided, on
    // behalf of E02.
    QCOMPARE(office.db.rows(QStringLiteral("select 内容, 操作人, 被代理人 from 审批记录 where 动作 = '确认'")),
             QStringList{"组长确认|E03|E02"});
}

void TestWebPages::hostileTextIsShownAsText()
{
    QFETCH(TestEngine, engine);
    Office office(engine);
    // Holds each character that matters in HTML, and "%1" as well, which a page put together with
    // repeated arg() calls would replace with some other value.
    const QString hostile = QStringLiteral("<script>alert(\"x\")</script>'&%1");
    // The expected form has every special character escaped and the "%1" unchanged.
    const QString escaped = QStringLiteral("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;&#39;&amp;%1");
    // The same text serves as the workflow's name and as the position for stage 1. E02 is given
    // that position below, so he still holds the stage and can decide.
    office.db.exec(QStringLiteral("update 工作流设置 set 名称 = :h, t1 = :h"), {{QStringLiteral("h"), hostile}});
    office.db.exec(QStringLiteral("update 事物 set 工作流 = :h, 状态 = :h"), {{QStringLiteral("h"), hostile}});
    office.db.exec(QStringLiteral("update ygzlb set Xm = :h"), {{QStringLiteral("h"), hostile}});
    office.db.exec(QStringLiteral("update ygzlb set Zw = :h where Ygh = 'E02'"), {{QStringLiteral("h"), hostile}});
    auto holder = office.browserOf(QStringLiteral("E02"));
    // One decision is needed before the pages are read, so that the trail has a row that can carry
    // the text as content and reason.
    QCOMPARE(office.decide(*holder, QStringLiteral("驳回")).status, 303);
    office.db.exec(QStringLiteral("update 审批记录 set 原因 = :h"), {{QStringLiteral("h"), hostile}});
    // Back at stage 1 the request is again in the holder's list, and its page shows the form and
    // the trail together.
    office.db.exec(QStringLiteral("update 事物 set 环节 = 1, zt1 = null"));

    auto employee = office.browserOf(QStringLiteral("E01"));
    WebClient stranger(office.port);
    // The pages cover the list, the request, the employee's own requests and the login form, which
    // repeats the name that was typed in.
    const QList<WebReply> pages{holder->get(pending), holder->get(office.requestPath()),
                                employee->get(QStringLiteral("/mine")),
                                stranger.logIn(hostile, QStringLiteral("x"))};
    for (const WebReply &page : pages) {
        QCOMPARE(page.status, 200);
        // Both checks are needed: no raw tag may be there, and the escaped text must be, since a
        // page that simply dropped the text would pass the first one.
        QVERIFY2(!page.text().contains(QStringLiteral("<script")), qPrintable(page.text()));
        QVERIFY2(page.text().contains(escaped), qPrintable(page.text()));
    }
    // The decision stored the position as it is, unescaped.
    QCOMPARE(office.trail().size(), 1);
    // Escaping belongs to the page only; stored escaped, the text would be wrong at the
    // workstation.
    QVERIFY(office.trail().first().contains(hostile + QStringLiteral("驳回")));
}

void TestWebPages::guessingIsSlowedDown()
{
    QFETCH(TestEngine, engine);
    Office office(engine);
    WebClient guesser(office.port);
    // Each of these failures is still answered like a normal wrong password; only the attempt
    // after the limit is stopped.
    for (int attempt = 0; attempt < LoginThrottle::accountLimit; ++attempt)
        QCOMPARE(guesser.logIn(QStringLiteral("E02"), QStringLiteral("guess%1").arg(attempt)).status, 200);

    // Now even the right password is not looked at, whatever the case of the number.
    const WebReply stopped = guesser.logIn(QStringLiteral("e02"), QStringLiteral("pw-E02"));
    QCOMPARE(stopped.status, 429);
    QVERIFY(stopped.text().contains(QStringLiteral("登录失败次数过多，请15分钟后再试")));
    // The limit for one account does not touch others at the same address yet: E03 logs in at
    // once.
    QCOMPARE(WebClient(office.port).logIn(QStringLiteral("E03"), QStringLiteral("pw-E03")).status, 303);

    // Other accounts from the same address: stopped too once the address has
    // failed too often.
    for (int attempt = LoginThrottle::accountLimit; attempt < LoginThrottle::addressLimit; ++attempt)
        guesser.logIn(QStringLiteral("X%1").arg(attempt), QStringLiteral("guess"));
    // The loop above starts at accountLimit because the guesses at E02 count for the address
    // already, which makes addressLimit failures in all. Each X name is tried once, so it is the
    // address and not an account that stops E04.
    QCOMPARE(guesser.logIn(QStringLiteral("E04"), QStringLiteral("pw-E04")).status, 429);

    // The window passes: the right password works again and clears the account.
    office.clock += LoginThrottle::windowSeconds + 1;
    QCOMPARE(guesser.logIn(QStringLiteral("E02"), QStringLiteral("pw-E02")).status, 303);
    // Failures are kept under the kind and the number in lower case, here "0:e02", which is why
    // e02 and E02 share one count. A successful login leaves none of them behind.
    QCOMPARE(office.db.scalar(QStringLiteral("select count(*) from 登录失败 where 账号 = '0:e02'")).toInt(), 0);
}

void TestWebPages::mailLinksToThePage()
{
    QFETCH(TestEngine, engine);
    // Mail is queued without being sent: the server named refuses connections.
    Office office(engine, "[mail]\nserver=127.0.0.1:" + QByteArray::number(closedLoopbackPort())
                              + "\nsecurity=none\nfrom=quorix@example.com\n");
    // Office drops the remembered workflow and web settings but not those for mail, so the test
    // does it itself, here to have the new section read and at its end to keep it from later
    // tests.
    forgetMailSettings();
    office.db.exec(QStringLiteral("update ygzlb set Email = Ygh || '@example.com'"));
    auto leader = office.browserOf(QStringLiteral("E02"));
    // Confirming stage 1 hands the request to the 经理, so a mail to E03 is what this decision
    // should put in the queue.
    QCOMPARE(office.decide(*leader, QStringLiteral("确认")).status, 303);
    // The sender works beside the test; waiting lets its attempt end before the queue is read.
    waitForMailSender();
    const QStringList bodies =
        office.db.rows(QStringLiteral("select 收件人, 正文 from 邮件队列 where 收件人工号 = 'E03'"));
    QCOMPARE(bodies.size(), 1);
    // The link is built from the url setting and not from the loopback address and port the server
    // listens on.
    QVERIFY(bodies.first().contains(QStringLiteral("http://quorix.example/request/%1").arg(office.request)));
    forgetMailSettings();
}

// The pages need an event loop and the network but no window, so the program runs without a
// display.
QTEST_GUILESS_MAIN(TestWebPages)
#include "test_web_pages.moc"
