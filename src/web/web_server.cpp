/*
 * Answers the site's HTTP requests, making pages on worker threads that each keep a database
 * connection. handleRequest() copies a request into a WebRequest and hands it to the pool;
 * answerOnWorker() readies the thread's DataModule; answer() serves the style sheet and the login,
 * and for the rest demands a session and, on a POST, its form token; answerLoggedIn() then picks
 * the page by path and method. The finished response returns to the server's thread to be written.
 * start() sets the database settings and the number of workers before it listens, since the
 * workers rely on both.
 */
#include "web/web_server.h"

#include <atomic>
#include <cstdio>
#include <memory>

#include <QDateTime>
#include <QFile>
#include <QFuture>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpSocket>
#include <QtConcurrent/QtConcurrentRun>

#include "core/bound_statement.h"
#include "core/data_module.h"
#include "core/dataset.h"
#include "core/decision_trail.h"
#include "core/errors.h"
#include "core/login_check.h"
#include "core/mail_sender.h"
#include "core/stage_limits.h"
#include "core/trail_queries.h"
#include "web/acting_login.h"
#include "web/login_throttle.h"
#include "web/pages.h"
#include "web/web_responses.h"

namespace {

const QByteArray sessionCookieName = QByteArrayLiteral("quorix_session");
// The login form's own token against forged logins: the form and this
// cookie carry the same random value.
const QByteArray loginCookieName = QByteArrayLiteral("quorix_login");

Connection &connection() { return dataModule().connection(); }

// Collects the pairs of every Cookie header. Only the first equals sign divides name from value,
// so a value may contain more of them; a pair without a name is skipped, and of two cookies with
// the same name the later one wins.
QHash<QByteArray, QByteArray> cookiesOf(const QHttpServerRequest &request)
{
    QHash<QByteArray, QByteArray> cookies;
    for (const auto &[name, value] : request.headers()) {
        if (name.compare("cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &pair : value.split(';')) {
            const qsizetype equals = pair.indexOf('=');
            if (equals > 0)
                cookies.insert(pair.left(equals).trimmed(), pair.mid(equals + 1).trimmed());
        }
    }
    return cookies;
}

// A form's body: '+' stands for a blank, the rest is percent-encoded.
QUrlQuery formOf(const QHttpServerRequest &request)
{
    QByteArray body = request.body();
    // Must happen before QUrlQuery sees the body, because QUrlQuery leaves a plus sign as it is. A
    // plus the user typed arrives as %2B and is not touched: "a+b%2Bc" becomes "a%20b%2Bc" and
    // decodes to "a b+c".
    body.replace('+', "%20");
    return QUrlQuery(QString::fromLatin1(body));
}

QString addressOf(const QHttpServerRequest &request, const QString &proxy)
{
    const QString peer = request.remoteAddress().toString();
    // The forwarded header counts only when the connection itself comes from the configured proxy;
    // from any other peer it is ignored, as the sender could have written anything there.
    if (proxy.isEmpty() || peer != proxy)
        return peer;
    // The proxy appends the address it saw last.
    const QByteArray forwarded = request.value("X-Forwarded-For");
    // The last entry is the one the proxy added; those before it came with the request. If the
    // header is missing, the split gives one empty entry and the peer's address is used.
    const QString last = QString::fromLatin1(forwarded.split(',').last()).trimmed();
    return last.isEmpty() ? peer : last;
}

// Where a login may lead: the pages of this site only, never another site.
QString safeNext(const QString &next)
{
    // Anything else, a decide path or an empty value included, leads to /pending. So /request/12
    // is kept, while /request/12/decide is not, since it answers only a POST.
    static const QRegularExpression page(QStringLiteral("^/(pending|mine|request/[0-9]{1,18})$"));
    return page.match(next).hasMatch() ? next : QStringLiteral("/pending");
}

QHttpServerResponse notFound()
{
    return pageResponse(plainMessagePage(QStringLiteral("页面不存在"), QStringLiteral("您要找的页面不存在。")),
                        QHttpServerResponse::StatusCode::NotFound);
}

QHttpServerResponse styleResponse()
{
    QHttpServerResponse response(QByteArrayLiteral("text/css; charset=utf-8"), styleSheet());
    response.setHeader("Cache-Control", "max-age=3600");
    response.setHeader("X-Content-Type-Options", "nosniff");
    return response;
}

// How many workers make pages at once: as many as [web] workers asks, but
// at most half the connections the database server takes (the
// workstations need theirs), and one on a SQLite file, which takes one
// writer at a time.
int workersAllowed(Connection &connection, int wanted)
{
    QString maxConnections;
    switch (connection.engine()) {
    case Engine::Sqlite: return 1;
    case Engine::PostgreSql: maxConnections = QStringLiteral("show max_connections"); break;
    default: maxConnections = QStringLiteral("select @@MAX_CONNECTIONS"); break;
    }
    // With 100 connections at most 50 workers run, so a wish for 80 is cut to 50 and reported, and
    // a wish for 8 stays 8. No row or an unreadable number counts as 0 and still leaves one
    // worker.
    const QList<QVariantList> rows = rowsOfBound(connection, maxConnections);
    const int serverMost = rows.isEmpty() ? 0 : rows.first().value(0).toInt();
    const int most = qMax(1, serverMost / 2);
    if (wanted > most)
        std::fprintf(stderr, "quorix-web：数据库服务器最多接受 %d 个连接，只用 %d 个工作线程\n", serverMost, most);
    return qMin(wanted, most);
}

// What randomToken() makes: 43 characters of URL-safe base64.
bool looksLikeToken(const QByteArray &text)
{
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    return token.match(QString::fromLatin1(text)).hasMatch();
}

QString waitText(qint64 seconds)
{
    // Rounds up to whole minutes, so the text never promises too short a wait: 60 seconds give 1
    // minute, 61 give 2.
    const qint64 minutes = (seconds + 59) / 60;
    return QStringLiteral("登录失败次数过多，请%1分钟后再试。").arg(minutes);
}

} // namespace

QString WebRequest::field(const QString &name) const { return form.queryItemValue(name, QUrl::FullyDecoded); }

WebServer::WebServer(const WebSettings &settings, QObject *parent)
    : QAbstractHttpServer(parent), m_settings(settings), m_sessions(settings.idleMinutes),
      m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    // A worker keeps its thread, and with it its connection, while the server runs.
    m_workers.setExpiryTimeout(-1);
    // A single thread until start() has asked the database how many are allowed.
    m_workers.setMaxThreadCount(1);
    // Reminders are checked here too, so that they go out when no
    // workstation runs.
    new ReminderCheck(connection(), this);
}

WebServer::~WebServer() = default;

// Refuses by exception when the settings, the certificate or the port are unusable, and otherwise
// returns the port in use. Everything the workers need is in place before listen(), because
// requests may arrive from then on.
quint16 WebServer::start()
{
    if (!m_settings.problem.isEmpty())
        throw QuorixError(m_settings.problem);
    if (m_settings.usesTls()) {
        QFile certificateFile(m_settings.certificate);
        QFile keyFile(m_settings.key);
        if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
            throw QuorixError(QStringLiteral("无法读取 [web] 的证书或密钥文件"));
        const QList<QSslCertificate> chain = QSslCertificate::fromDevice(&certificateFile, QSsl::Pem);
        const QSslKey key(&keyFile, QSsl::Rsa, QSsl::Pem);
        // The key is tried as RSA first and as EC only if that fails. The first attempt has read
        // the file, so it must be rewound before the second.
        const QSslKey ecKey =
            key.isNull() ? QSslKey(keyFile.seek(0) ? keyFile.readAll() : QByteArray(), QSsl::Ec) : QSslKey();
        if (chain.isEmpty() || (key.isNull() && ecKey.isNull()))
            throw QuorixError(QStringLiteral("[web] 的证书或密钥文件不是有效的 PEM 文件"));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificateChain(chain);
        tls.setPrivateKey(key.isNull() ? ecKey : key);
        sslSetup(tls);
    }
    // A copy for the workers: enterWorkerModule() gives these settings to each new connection, so
    // no worker has to touch the connection of the main thread.
    m_database = connection().settings();
    m_workers.setMaxThreadCount(workersAllowed(connection(), m_settings.workers));
    const quint16 port = listen(QHostAddress(m_settings.host), quint16(m_settings.port));
    if (port == 0)
        throw QuorixError(QStringLiteral("无法在 %1:%2 上提供网页").arg(m_settings.host).arg(m_settings.port));
    return port;
}

// Parses on the socket's thread and returns without waiting for the page. The true result says the
// request is taken; false would pass it to missingHandler() although an answer is on its way.
bool WebServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    WebRequest parsed;
    // Every method other than POST is treated as a plain read from here on.
    parsed.isPost = request.method() == QHttpServerRequest::Method::Post;
    parsed.path = request.url().path();
    parsed.query = request.query();
    if (parsed.isPost)
        parsed.form = formOf(request);
    parsed.cookies = cookiesOf(request);
    parsed.address = addressOf(request, m_settings.proxy);

    // The page is made on a worker; its answer goes out here, on the thread
    // of the socket. The request lives as long as its socket: a browser
    // gone meanwhile gets nothing.
    QtConcurrent::run(&m_workers, [this, parsed] {
        return answerOnWorker(parsed);
    }).then(this, [&request, socket = QPointer<QTcpSocket>(socket)](QHttpServerResponse response) {
        if (socket)
            response.write(makeResponder(request, socket));
    });
    return true;
}

QHttpServerResponse WebServer::answerOnWorker(const WebRequest &request)
{
    try {
        // Inside the try, so that a database that cannot be opened also ends in the error page and
        // not in an exception carried by the future.
        enterWorkerModule();
        return answer(request);
    } catch (const std::exception &error) {
        // The page says only that it failed; the cause goes to the log.
        std::fprintf(stderr, "quorix-web: %s %s: %s\n", request.isPost ? "POST" : "GET", qPrintable(request.path),
                     error.what());
        return pageResponse(
            plainMessagePage(QStringLiteral("系统错误"), QStringLiteral("处理您的请求时出错，请稍后重试。")),
            QHttpServerResponse::StatusCode::InternalServerError);
    }
}

void WebServer::enterWorkerModule() const
{
    // Made at the worker's first page and kept until its thread ends, when
    // the server goes.
    thread_local std::unique_ptr<DataModule> module;
    if (!module) {
        // Shared by all workers and atomic, so two threads starting at the same moment still get
        // different names: web worker 1, web worker 2.
        static std::atomic<int> serial{0};
        module = std::make_unique<DataModule>(QStringLiteral("web worker %1").arg(++serial),
                                              DataModule::ForThisThread{});
        module->connection().setSettings(m_database);
    }
    // Runs for each request and not only for the first, since the module outlives the single page
    // and its connection may have closed in between.
    module->connection().ensureOpen();
}

void WebServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    notFound().write(makeResponder(request, socket));
}

// The style sheet and the login come before the session lookup because a browser without a session
// needs both. Past that point the order is fixed: session, form token, acting login, page.
QHttpServerResponse WebServer::answer(const WebRequest &request)
{
    if (request.path == u"/style.css")
        return styleResponse();
    if (request.path == u"/login")
        return request.isPost ? logIn(request) : showLogin(request);

    const std::optional<WebSession> session =
        m_sessions.find(connection(), request.cookies.value(sessionCookieName), now());
    if (!session) {
        // A page asked for without a session: the login first, then that page.
        if (request.isPost)
            return pageResponse(plainMessagePage(QStringLiteral("登录已过期"),
                                                 QStringLiteral("登录已过期或已退出，请重新登录后再操作。")),
                                QHttpServerResponse::StatusCode::Unauthorized);
        // /request/12 becomes /login?next=%2Frequest%2F12. The form of the login page carries the
        // value on, and safeNext() checks it both when the page is shown and when the login
        // succeeds. Only the path is kept, not the query.
        return redirectTo(QStringLiteral("/login?next=")
                          + QString::fromLatin1(QUrl::toPercentEncoding(request.path)));
    }
    // Every form of a session carries its token: a request another site
    // made the browser send does not.
    if (request.isPost && !sameToken(request.field(QStringLiteral("token")).toUtf8(), session->formToken.toUtf8()))
        return pageResponse(messagePage(frameFor(*session, QStringLiteral("无法处理")),
                                        QStringLiteral("这个表单已失效，请重新打开页面后再提交。"),
                                        QStringLiteral("/pending"), QStringLiteral("返回待我处理")),
                            QHttpServerResponse::StatusCode::Forbidden);
    // Stays in scope until answerLoggedIn() has returned. The page methods depend on it: they call
    // functions such as pendingForLogin() without an identity and read LoginEmployeeNumber and
    // LoginPosition instead of the session.
    const ActingLogin actingAs(session->identity);
    return answerLoggedIn(request, *session);
}

// Each route fixes its method as well. Logging out and deciding answer only a POST, since answer()
// checks the form token on POSTs alone; a GET to either falls through to the not-found page.
QHttpServerResponse WebServer::answerLoggedIn(const WebRequest &request, const WebSession &session)
{
    // Eighteen digits at most, so the number always fits a qint64, whose largest value has
    // nineteen. The second group is captured only for the decide path.
    static const QRegularExpression requestPath(QStringLiteral("^/request/([0-9]{1,18})(/decide)?$"));
    if (request.path == u"/" && !request.isPost)
        return redirectTo(QStringLiteral("/pending"));
    if (request.path == u"/logout" && request.isPost)
        return logOut(request, session);
    if (request.path == u"/pending" && !request.isPost)
        return showPending(request, session);
    if (request.path == u"/mine" && !request.isPost)
        return showOwnRequests(session);
    const QRegularExpressionMatch match = requestPath.match(request.path);
    if (match.hasMatch()) {
        const qint64 key = match.captured(1).toLongLong();
        const bool deciding = match.hasCaptured(2);
        if (deciding && request.isPost)
            return decide(request, session, key);
        if (!deciding && !request.isPost)
            return showRequest(request, session, key);
    }
    return notFound();
}

QByteArray WebServer::sessionCookie(const QByteArray &value, bool ending) const
{
    // The ending cookie must have the same name and path as the one set at login, or the browser
    // would keep the old one beside it. Max-Age=0 makes it drop the cookie at once.
    QByteArray cookie = sessionCookieName + '=' + value + "; Path=/; HttpOnly; SameSite=Strict";
    if (m_settings.usesTls())
        cookie += "; Secure";
    if (ending)
        cookie += "; Max-Age=0";
    return cookie;
}

// Shows the form for a first visit as well as after a refused attempt. After a POST the target,
// the typed name and the kind of login are filled in again from the form; the password is not.
QHttpServerResponse WebServer::showLogin(const WebRequest &request, const QString &message,
                                         QHttpServerResponse::StatusCode status)
{
    LoginPageView view;
    view.message = message;
    view.next =
        safeNext(request.isPost ? request.field(QStringLiteral("next"))
                                : request.query.queryItemValue(QStringLiteral("next"), QUrl::FullyDecoded));
    if (request.isPost) {
        view.typedName = request.field(QStringLiteral("name"));
        view.employeeLogin = request.field(QStringLiteral("kind")) != u"1";
    }
    // A browser keeps its login token: a login page opened twice (two tabs,
    // a reload) still sends a form that matches the cookie.
    QByteArray token = request.cookies.value(loginCookieName);
    // A cookie that does not have the form of a token is replaced, because its value is written
    // into both the page and the new Set-Cookie header. Form and cookie must carry the same value,
    // which logIn() compares.
    if (!looksLikeToken(token))
        token = randomToken();
    view.formToken = QString::fromLatin1(token);
    QHttpServerResponse response = pageResponse(loginPage(view), status);
    QByteArray cookie = loginCookieName + '=' + token + "; Path=/login; HttpOnly; SameSite=Strict";
    if (m_settings.usesTls())
        cookie += "; Secure";
    response.addHeader("Set-Cookie", cookie);
    return response;
}

QHttpServerResponse WebServer::logIn(const WebRequest &request)
{
    const QByteArray formToken = request.field(QStringLiteral("token")).toUtf8();
    // The test for emptiness is needed: with both the field and the cookie missing, sameToken()
    // would compare two empty values and find them equal.
    if (formToken.isEmpty() || !sameToken(formToken, request.cookies.value(loginCookieName)))
        return showLogin(request, QStringLiteral("登录页面已失效，请重新登录。"),
                         QHttpServerResponse::StatusCode::Forbidden);

    const bool employeeLogin = request.field(QStringLiteral("kind")) != u"1";
    const QString name = request.field(QStringLiteral("name"));
    const QString password = request.field(QStringLiteral("password"));
    if (password.isEmpty())
        return showLogin(request, QStringLiteral("密码不能为空，请重新输入！"));

    LoginThrottle throttle(connection());
    const QString account = throttledAccount(loginKindOf(employeeLogin), name);
    // Asked before the password is checked, so during a waiting time even the right password is
    // turned away and checkLogin() is not called. The account stands for the kind of login
    // together with the name; the address is passed separately.
    const qint64 wait = throttle.waitBeforeAttempt(account, request.address, now());
    if (wait > 0)
        return showLogin(request, waitText(wait), QHttpServerResponse::StatusCode::TooManyRequests);

    const std::optional<LoginIdentity> identity = checkLogin(connection(), employeeLogin, name, password);
    if (!identity) {
        throttle.recordFailure(account, request.address, now());
        return showLogin(request, QStringLiteral("密码或工号不正确"));
    }
    throttle.recordSuccess(account);
    // Each login gets a new session with a fresh token, whatever session cookie the browser sent
    // along.
    const WebSession session = m_sessions.open(connection(), *identity, now());
    QHttpServerResponse response = redirectTo(safeNext(request.field(QStringLiteral("next"))));
    response.addHeader("Set-Cookie", sessionCookie(session.cookieToken, false));
    // addHeader() and not setHeader(), which would replace the session cookie set just before. The
    // login token has served its purpose and is dropped under the path it was set with.
    response.addHeader("Set-Cookie", loginCookieName + "=; Path=/login; HttpOnly; SameSite=Strict; Max-Age=0");
    // Whatever another process left waiting goes out now, as after a login at a workstation.
    sendDueMailSoon();
    return response;
}

QHttpServerResponse WebServer::logOut(const WebRequest &, const WebSession &session)
{
    // The row goes first, so the token is worthless even if a browser keeps its cookie.
    m_sessions.end(connection(), session.cookieToken);
    QHttpServerResponse response = redirectTo(QStringLiteral("/login"));
    response.addHeader("Set-Cookie", sessionCookie({}, true));
    return response;
}

QHttpServerResponse WebServer::showPending(const WebRequest &request, const WebSession &session)
{
    const PendingFor who = pendingForLogin();
    // The length of the whole list, and only the page of it that is shown.
    PendingPart part;
    part.total = pendingCount(connection(), who);
    // A missing or unreadable from counts as 0, and the value is held between 0 and the last row;
    // an empty list gives 0.
    part.first = qBound(0, request.query.queryItemValue(QStringLiteral("from")).toInt(), qMax(0, part.total - 1));
    // Moves back to the start of a page: if pages held 20 rows, from=37 would give 37 - 17 = 20.
    part.first -= part.first % pendingPageSize;
    DataSet pending(connection());
    applyQuery(pending, pendingPageStatement(connection(), who, {part.first, pendingPageSize}));
    pending.open();
    // The numbers passed to text() below are positions in this list, so a new field belongs at its
    // end.
    const QStringList fields{QStringLiteral("id"),   QStringLiteral("工作流"), QStringLiteral("Ygh"),
                             QStringLiteral("Xm"),   QStringLiteral("环节"),   QStringLiteral("等待"),
                             QStringLiteral("代理"), QStringLiteral("超时")};
    QList<int> columns;
    for (const QString &field : fields)
        columns.append(pending.fieldIndex(field));
    // 代理 and 超时 come only with substitutions and time limits.
    const auto text = [&](int row, int column) {
        return columns[column] < 0 ? QString() : pending.textAt(row, columns[column]);
    };
    // A column the query does not have reads as empty text, which toInt() turns into 0, so without
    // time limits no row is marked as overdue.
    for (int row = 0; row < pending.recordCount(); ++row)
        part.rows.append({text(row, 0), text(row, 1), text(row, 2), text(row, 3), text(row, 4), text(row, 5),
                          text(row, 6), text(row, 7).toInt() != 0});
    return pageResponse(pendingPage(frameFor(session, QStringLiteral("待我处理")), part));
}
