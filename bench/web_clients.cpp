// Many browsers at once on quorix-web: each client logs in as an employee
// who holds a stage of the large organisation's workflows, opens 待我处理,
// opens one of its requests and confirms it, again and again, against the
// quorix-web processes named. Like a person, a client reads each page
// before it asks for the next: a pause drawn evenly from 0 to twice the
// mean, so that the clients do not ask in step. Beside them, on a thread and a connection of
// its own, the bare SQL of the same pending page is timed in the same run.
// Afterwards the workstation load's check of the database: every decision a
// client saw stored is in the trail and in its stage, and every decision it
// lost met another's.
//
//   web_clients DATABASE -- --urls URL,URL [--clients N] [--seconds S] [--pause-ms MS]

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QTextStream>
#include <QTimer>
#include <QUrlQuery>

#include "bench_support.h"
#include "core/bound_statement.h"
#include "core/dataset.h"
#include "core/decision_trail.h"
#include "core/password.h"
#include "core/trail_queries.h"
#include "load_check.h"
#include "web/pages.h"
#include "workstation.h"

namespace {

const QString benchPassword = QStringLiteral("web-bench");

double percentile(std::vector<double> values, double rank)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = std::size_t(std::ceil(rank / 100 * double(values.size())));
    return values[std::min(values.size() - 1, index == 0 ? 0 : index - 1)];
}

QString hidden(const QByteArray &page, const QString &name)
{
    const QRegularExpression field(QStringLiteral("name=\"%1\" value=\"([^\"]*)\"").arg(name));
    return field.match(QString::fromUtf8(page)).captured(1);
}

// One browser: its own connections and cookies, one page at a time.
class Client : public QObject {
public:
    Client(QString url, WorkstationIdentity who, qint64 deadline, int meanPauseMs)
        : m_url(std::move(url)), m_who(std::move(who)), m_deadline(deadline), m_meanPauseMs(meanPauseMs)
    {
        m_report.employeeNumber = m_who.employeeNumber;
        m_network.setCookieJar(new QNetworkCookieJar(&m_network));
        m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }

    void start()
    {
        afterPause([this] { get(QStringLiteral("/login"), [this](QNetworkReply *reply) { logIn(reply); }); });
    }
    bool done() const { return m_done; }

    WorkstationReport m_report;
    /// Each 待我处理 page: when it was asked for (ms since the epoch) and how long it took.
    std::vector<std::pair<qint64, double>> pendingPages;
    /// When the login was answered (ms since the epoch); 0: not yet.
    qint64 loggedInAt = 0;
    /// Each decision: when it was sent and how long it took.
    std::vector<std::pair<qint64, double>> decisions;
    int pages = 0;
    int failures = 0;

private:
    using Next = std::function<void(QNetworkReply *)>;

    // The time a person takes to read a page before the next: none with a
    // mean of 0.
    void afterPause(const std::function<void()> &ask)
    {
        if (m_meanPauseMs <= 0) {
            ask();
            return;
        }
        QTimer::singleShot(int(QRandomGenerator::global()->bounded(2 * m_meanPauseMs + 1)), this, ask);
    }

    void send(QNetworkReply *reply, const Next &next)
    {
        QElapsedTimer timer;
        timer.start();
        m_lastSentAt = QDateTime::currentMSecsSinceEpoch();
        connect(reply, &QNetworkReply::finished, this, [this, reply, next, timer] {
            m_lastMilliseconds = double(timer.nsecsElapsed()) / 1e6;
            ++pages;
            reply->deleteLater();
            if (reply->error() != QNetworkReply::NoError
                && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 0) {
                ++failures;
                finish();
                return;
            }
            next(reply);
        });
    }
    void get(const QString &path, const Next &next) { send(m_network.get(request(path)), next); }
    void post(const QString &path, const QUrlQuery &form, const Next &next)
    {
        QNetworkRequest posted = request(path);
        posted.setHeader(QNetworkRequest::ContentTypeHeader,
                         QByteArrayLiteral("application/x-www-form-urlencoded"));
        send(m_network.post(posted, form.query(QUrl::FullyEncoded).toUtf8()), next);
    }
    QNetworkRequest request(const QString &path) const { return QNetworkRequest(QUrl(m_url + path)); }
    static int status(QNetworkReply *reply)
    {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    void logIn(QNetworkReply *page)
    {
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("token"), hidden(page->readAll(), QStringLiteral("token")));
        form.addQueryItem(QStringLiteral("kind"), QStringLiteral("0"));
        form.addQueryItem(QStringLiteral("name"), m_who.employeeNumber);
        form.addQueryItem(QStringLiteral("password"), benchPassword);
        afterPause([this, form] {
            post(QStringLiteral("/login"), form, [this](QNetworkReply *reply) {
                if (status(reply) != 303) {
                    ++failures;
                    finish();
                    return;
                }
                loggedInAt = QDateTime::currentMSecsSinceEpoch();
                afterPause([this] { openPending(); });
            });
        });
    }

    void openPending()
    {
        if (QDateTime::currentMSecsSinceEpoch() >= m_deadline) {
            finish();
            return;
        }
        get(QStringLiteral("/pending"), [this](QNetworkReply *reply) {
            pendingPages.emplace_back(m_lastSentAt, m_lastMilliseconds);
            static const QRegularExpression link(QStringLiteral("href=\"/request/([0-9]+)\""));
            QStringList keys;
            auto matches = link.globalMatch(QString::fromUtf8(reply->readAll()));
            while (matches.hasNext() && keys.size() < 20)
                keys.append(matches.next().captured(1));
            if (keys.isEmpty()) {
                finish();
                return;
            }
            // One of the oldest: clients of one position race for them now and then.
            const qint64 key =
                keys.at(int(QRandomGenerator::global()->bounded(qsizetype(keys.size())))).toLongLong();
            afterPause([this, key] { openRequest(key); });
        });
    }

    void openRequest(qint64 key)
    {
        get(QStringLiteral("/request/%1").arg(key), [this, key](QNetworkReply *reply) {
            const QByteArray page = reply->readAll();
            // Decided by another client since the list was read: nothing to decide here.
            if (!page.contains("/decide")) {
                ++m_report.readsOnly;
                afterPause([this] { openPending(); });
                return;
            }
            const QRegularExpression stage(QStringLiteral("<tr class=\"current\"><td>环节([0-9])"));
            const int stageNumber = stage.match(QString::fromUtf8(page)).captured(1).toInt();
            QUrlQuery form;
            form.addQueryItem(QStringLiteral("token"), hidden(page, QStringLiteral("token")));
            form.addQueryItem(QStringLiteral("version"), hidden(page, QStringLiteral("version")));
            form.addQueryItem(QStringLiteral("decision"), QStringLiteral("确认"));
            afterPause([this, key, stageNumber, form] { decide(key, stageNumber, form); });
        });
    }

    void decide(qint64 key, int stageNumber, const QUrlQuery &form)
    {
        post(QStringLiteral("/request/%1/decide").arg(key), form, [this, key, stageNumber](QNetworkReply *answer) {
            decisions.emplace_back(m_lastSentAt, m_lastMilliseconds);
            const int code = status(answer);
            if (code == 303) {
                ++m_report.decisionsSaved;
                m_report.saveMilliseconds.append(m_lastMilliseconds);
            } else if (code == 409 || code == 403) {
                m_report.lostRaces.append({key, stageNumber});
            } else {
                ++failures;
            }
            afterPause([this] { openPending(); });
        });
    }

    void finish()
    {
        m_done = true;
        QCoreApplication::instance()->processEvents();
    }

    QString m_url;
    WorkstationIdentity m_who;
    qint64 m_deadline;
    int m_meanPauseMs;
    QNetworkAccessManager m_network;
    double m_lastMilliseconds = 0;
    qint64 m_lastSentAt = 0;
    bool m_done = false;
};

// The employees the clients log in as: the first valid holders of the
// workflow's positions, in turn; each gets the bench's password.
QList<WorkstationIdentity> clientEmployees(Connection &connection, const LoadWorkflow &workflow, int clients)
{
    QList<QList<WorkstationIdentity>> holders;
    for (const QString &position : workflow.positions) {
        QList<WorkstationIdentity> ofPosition;
        for (const QVariantList &row : rowsOfBound(
                 connection, QStringLiteral("select Ygh from ygzlb where Zw = :zw and yxbz = 1 order by id"),
                 {{QStringLiteral("zw"), position}})) {
            ofPosition.append({row.at(0).toString(), position});
            if (ofPosition.size() * workflow.positions.size() >= clients)
                break;
        }
        holders.append(ofPosition);
    }
    QList<WorkstationIdentity> chosen;
    for (int i = 0; chosen.size() < clients; ++i)
        chosen.append(holders[i % holders.size()][i / holders.size() % holders[i % holders.size()].size()]);
    const QString hash = hashPassword(benchPassword);
    connection.transaction([&] {
        for (const WorkstationIdentity &who : chosen)
            execBound(connection, QStringLiteral("update ygzlb set pswd = :hash where Ygh = :ygh"),
                      {{QStringLiteral("hash"), hash}, {QStringLiteral("ygh"), who.employeeNumber}});
    });
    return chosen;
}

// Runs a statement as it is and reads every field of every row.
void runBare(Connection &connection, const ParameterisedQuery &statement)
{
    QVariantMap values;
    for (const auto &[name, value] : statement.values)
        values.insert(name, value);
    QSqlQuery query = execBound(connection, statement.lines.join(u'\n'), values);
    const int columns = query.record().count();
    while (query.next())
        for (int column = 0; column < columns; ++column)
            query.value(column);
}

// The bare SQL of the pending page for the positions in turn, timed until
// stopped: the statements the page runs for its list, its count and its
// first page, built by the same core functions. Each run: when it began (ms
// since the epoch) and how long it took.
std::vector<std::pair<qint64, double>> timeBarePendingPage(const ConnectionSettings &settings,
                                                           const QStringList &positions,
                                                           const std::atomic<bool> &stop)
{
    std::vector<std::pair<qint64, double>> milliseconds;
    Connection connection(QStringLiteral("bare pending page"));
    connection.setSettings(settings);
    connection.open();
    for (int i = 0; !stop; ++i) {
        const PendingFor who{positions.at(i % positions.size()), {}};
        const ParameterisedQuery count = pendingCountStatement(connection.engine(), who);
        const ParameterisedQuery page = pendingPageStatement(connection, who, {0, pendingPageSize});
        const qint64 began = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer timer;
        timer.start();
        runBare(connection, count);
        runBare(connection, page);
        milliseconds.emplace_back(began, double(timer.nsecsElapsed()) / 1e6);
    }
    return milliseconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList rest;
    const BenchDatabase target = parseBenchDatabase(app, &rest);
    QStringList urls;
    int clients = 200;
    double seconds = 60;
    int pauseMs = 0;
    for (qsizetype i = 0; i + 1 < rest.size(); i += 2) {
        if (rest[i] == u"--urls")
            urls = rest[i + 1].split(u',');
        else if (rest[i] == u"--clients")
            clients = rest[i + 1].toInt();
        else if (rest[i] == u"--seconds")
            seconds = rest[i + 1].toDouble();
        else if (rest[i] == u"--pause-ms")
            pauseMs = rest[i + 1].toInt();
    }
    QTextStream out(stdout);
    if (urls.isEmpty() || clients < 1 || pauseMs < 0) {
        QTextStream(stderr)
            << "usage: web_clients DATABASE -- --urls URL[,URL] [--clients N] [--seconds S] [--pause-ms MS]\n";
        return 2;
    }

    Connection connection(QStringLiteral("bench"));
    openBenchConnection(connection, target);
    const LoadWorkflow workflow = chooseLoadWorkflow(connection);
    const QList<WorkstationIdentity> employees = clientEmployees(connection, workflow, clients);
    const qint64 since = lastTrailRow(connection);

    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + qint64(seconds * 1000);
    std::vector<std::unique_ptr<Client>> browsers;
    for (int i = 0; i < clients; ++i)
        browsers.push_back(std::make_unique<Client>(urls.at(i % urls.size()), employees.at(i), deadline, pauseMs));
    std::atomic<bool> stop = false;
    std::vector<std::pair<qint64, double>> bareRuns;
    std::thread bareReader([&] { bareRuns = timeBarePendingPage(target.settings, workflow.positions, stop); });
    QElapsedTimer run;
    run.start();
    for (auto &browser : browsers)
        browser->start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (std::all_of(browsers.cbegin(), browsers.cend(), [](const auto &b) { return b->done(); }))
            app.quit();
    });
    poll.start(100);
    app.exec();
    const double elapsed = double(run.nsecsElapsed()) / 1e9;
    stop = true;
    bareReader.join();

    // The 200 logins at the start (each an Argon2id hash) hold up the first
    // pages: the figures are of the pages and the bare SQL begun once every
    // client has logged in, and the first pages are counted apart.
    qint64 allLoggedIn = 0;
    for (const auto &browser : browsers)
        allLoggedIn = std::max(allLoggedIn, browser->loggedInAt);
    std::vector<double> bare;
    for (const auto &[began, milliseconds] : bareRuns)
        if (began >= allLoggedIn)
            bare.push_back(milliseconds);
    std::vector<double> pending, pendingDuringLogins, decisions, decisionsDuringLogins;
    QList<WorkstationReport> reports;
    int pages = 0, saved = 0, lost = 0, readsOnly = 0, failures = 0;
    for (const auto &browser : browsers) {
        for (const auto &[sentAt, milliseconds] : browser->pendingPages)
            (sentAt >= allLoggedIn ? pending : pendingDuringLogins).push_back(milliseconds);
        for (const auto &[sentAt, milliseconds] : browser->decisions)
            (sentAt >= allLoggedIn ? decisions : decisionsDuringLogins).push_back(milliseconds);
        pages += browser->pages;
        saved += browser->m_report.decisionsSaved;
        lost += int(browser->m_report.lostRaces.size());
        readsOnly += browser->m_report.readsOnly;
        failures += browser->failures;
        reports.append(browser->m_report);
    }
    const QStringList faults = checkLoad(connection, reports, since);
    const double ratio = percentile(pending, 99) / std::max(percentile(bare, 99), 1e-9);
    const auto ms = [](double value) { return QString::number(value, 'f', 1) + QStringLiteral(" ms"); };
    out << "| clients | pause (mean) | processes | s | pages/s | 待我处理 p50 | p99 | decision p50 | p99 | bare "
           "SQL p50 | p99 "
           "| p99 ratio (≤ 3) | decisions | lost races | already decided | failed requests | check |\n"
        << "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n"
        << "| " << clients << " | " << pauseMs << " ms | " << urls.size() << " | "
        << QString::number(elapsed, 'f', 0) << " | " << QString::number(pages / elapsed, 'f', 1) << " | "
        << ms(percentile(pending, 50)) << " | " << ms(percentile(pending, 99)) << " | "
        << ms(percentile(decisions, 50)) << " | " << ms(percentile(decisions, 99)) << " | "
        << ms(percentile(bare, 50)) << " | " << ms(percentile(bare, 99)) << " | " << QString::number(ratio, 'f', 2)
        << " × | " << saved << " | " << lost << " | " << readsOnly << " | " << failures << " | "
        << (faults.isEmpty() ? QStringLiteral("none lost") : QStringLiteral("%1 faults").arg(faults.size()))
        << " |\n";
    out << "待我处理 while the clients were still logging in: " << pendingDuringLogins.size() << " pages, p50 "
        << ms(percentile(pendingDuringLogins, 50)) << ", p99 " << ms(percentile(pendingDuringLogins, 99))
        << "; decisions then: " << decisionsDuringLogins.size() << ", p50 "
        << ms(percentile(decisionsDuringLogins, 50)) << ", p99 " << ms(percentile(decisionsDuringLogins, 99))
        << "; after: " << pending.size() << " pending pages, " << decisions.size() << " decisions, " << bare.size()
        << " runs of the bare SQL\n";
    for (const QString &fault : faults.mid(0, 20))
        out << "  " << fault << '\n';
    out.flush();
    return faults.isEmpty() && failures == 0 ? 0 : 1;
}
