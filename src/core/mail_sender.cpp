#include "core/mail_sender.h"

#include <atomic>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <QCoreApplication>
#include <QUuid>

#include "core/bound_statement.h"
#include "core/data_module.h"
#include "core/mail_address.h"
#include "core/mail_outbox.h"
#include "core/smtp_client.h"

namespace {

// The waits after the first, second, third and fourth failed try; the fifth
// is the last.
constexpr int kRetryMinutes[] = {1, 5, 15, 60};
constexpr int kMostTries = 5;
static_assert(std::size(kRetryMinutes) == kMostTries - 1);
// A claim left by a sender that died is taken over after this long; far
// longer than one exchange with the mail server may last.
constexpr int kClaimMinutes = 10;

const QString kWaiting = mailStateText(MailState::Waiting);
const QString kSending = mailStateText(MailState::Sending);
const QString kSent = mailStateText(MailState::Sent);
const QString kFailed = mailStateText(MailState::Failed);

// --- the database's clock ------------------------------------------------------

// In whole seconds, as the columns keep it: a row written with the clock's
// time rounds it, up as often as down, and is due at once all the same.
QString serverNow(Engine engine)
{
    switch (engine) {
    case Engine::Sqlite: return QStringLiteral("datetime('now')");
    case Engine::PostgreSql: return QStringLiteral("cast(now() as timestamp(0) with time zone)");
    case Engine::MsSql:
    case Engine::Unknown: break;
    }
    return QStringLiteral("cast(SYSDATETIME() as datetime2(0))");
}

QString minutesFromNow(Engine engine, int minutes)
{
    switch (engine) {
    case Engine::Sqlite: return QStringLiteral("datetime('now', '+%1 minutes')").arg(minutes);
    case Engine::PostgreSql: return QStringLiteral("now() + interval '%1 minutes'").arg(minutes);
    case Engine::MsSql:
    case Engine::Unknown: break;
    }
    return QStringLiteral("DATEADD(minute, %1, SYSDATETIME())").arg(minutes);
}

// --- one pass through the outbox ---------------------------------------------

struct ClaimedMail {
    qint64 id = 0;
    QString token;
    int tries = 0;
    MailMessage message;
};

class OutboxPass {
public:
    OutboxPass(Connection &connection, const MailSettings &mail, const std::atomic<bool> &stopped)
        : m_connection(connection), m_engine(connection.engine()), m_mail(mail), m_stopped(stopped)
    {
    }

    void run()
    {
        for (const qint64 id : dueRows()) {
            if (m_stopped)
                return;
            if (const std::optional<ClaimedMail> claimed = claim(id))
                send(*claimed);
        }
    }

private:
    // Waiting and due, or claimed by a sender whose claim has expired.
    QString dueCondition() const
    {
        return QStringLiteral("状态 in (:waiting, :sending) and 下次时间 <= %1").arg(serverNow(m_engine));
    }
    static QVariantMap dueStates()
    {
        return {{QStringLiteral("waiting"), kWaiting}, {QStringLiteral("sending"), kSending}};
    }

    QList<qint64> dueRows()
    {
        QSqlQuery query = execBound(
            m_connection, QStringLiteral("select id from 邮件队列 where %1 order by id").arg(dueCondition()),
            dueStates());
        QList<qint64> ids;
        while (query.next())
            ids.append(query.value(0).toLongLong());
        return ids;
    }

    // The one update that takes the row: another sender that tries at the
    // same moment changes nothing. The claim is won when the row holds this
    // sender's token afterwards; the count of rows the update reports is not
    // asked, as a driver may report none (SQL Server under SET NOCOUNT ON).
    std::optional<ClaimedMail> claim(qint64 id)
    {
        ClaimedMail claimed{id, QUuid::createUuid().toString(QUuid::WithoutBraces), 0, {}};
        QVariantMap values = dueStates();
        values.insert({{QStringLiteral("claimed"), kSending},
                       {QStringLiteral("token"), claimed.token},
                       {QStringLiteral("id"), id}});
        execBound(m_connection,
                  QStringLiteral(
                      "update 邮件队列 set 状态 = :claimed, 领取 = :token, 下次时间 = %1 where id = :id and %2")
                      .arg(minutesFromNow(m_engine, kClaimMinutes), dueCondition()),
                  values);
        QSqlQuery row = execBound(
            m_connection,
            QStringLiteral("select 收件人, 主题, 正文, 次数 from 邮件队列 where id = :id and 领取 = :token"),
            {{QStringLiteral("id"), id}, {QStringLiteral("token"), claimed.token}});
        if (!row.next())
            return std::nullopt;
        claimed.message = {row.value(0).toString(), row.value(1).toString(), row.value(2).toString()};
        claimed.tries = row.value(3).toInt();
        return claimed;
    }

    void send(const ClaimedMail &claimed)
    {
        const SmtpOutcome outcome = sendMail(m_mail, claimed.message, &m_stopped);
        if (outcome.sent())
            markSent(claimed);
        else if (m_stopped)
            release(claimed);
        else
            markFailed(claimed, outcome);
    }

    // Every write-back holds the claim's token: a row another sender took
    // over meanwhile stays his.
    // `assignments` set 状态 to :state.
    void writeBack(const ClaimedMail &claimed, const QString &state, const QString &assignments,
                   QVariantMap values = {})
    {
        values.insert({{QStringLiteral("state"), state},
                       {QStringLiteral("sending"), kSending},
                       {QStringLiteral("id"), claimed.id},
                       {QStringLiteral("token"), claimed.token}});
        execBound(m_connection,
                  QStringLiteral(
                      "update 邮件队列 set %1, 领取 = NULL where id = :id and 领取 = :token and 状态 = :sending")
                      .arg(assignments),
                  values);
    }

    void markSent(const ClaimedMail &claimed)
    {
        writeBack(claimed, kSent,
                  QStringLiteral("状态 = :state, 发送时间 = %1, 错误 = NULL").arg(serverNow(m_engine)));
    }

    void markFailed(const ClaimedMail &claimed, const SmtpOutcome &outcome)
    {
        const int tries = claimed.tries + 1;
        const QVariantMap error{{QStringLiteral("error"), cutToWhole(outcome.error, longestMailError)}};
        if (outcome.kind == SmtpOutcome::Kind::Permanent || tries >= kMostTries) {
            writeBack(claimed, kFailed, QStringLiteral("状态 = :state, 次数 = 次数 + 1, 错误 = :error"), error);
            return;
        }
        writeBack(claimed, kWaiting,
                  QStringLiteral("状态 = :state, 次数 = 次数 + 1, 错误 = :error, 下次时间 = %1")
                      .arg(minutesFromNow(m_engine, kRetryMinutes[tries - 1])),
                  error);
    }

    // Broken off by the end of the program: due again at once, no try counted.
    void release(const ClaimedMail &claimed)
    {
        writeBack(claimed, kWaiting, QStringLiteral("状态 = :state, 下次时间 = %1").arg(serverNow(m_engine)));
    }

    Connection &m_connection;
    const Engine m_engine;
    const MailSettings &m_mail;
    const std::atomic<bool> &m_stopped;
};

void runPass(const ConnectionSettings &database, const MailSettings &mail, const std::atomic<bool> &stopped)
{
    try {
        Connection connection(QStringLiteral("mail sender"));
        connection.setSettings(database);
        connection.open();
        if (hasOutboxTable(connection))
            OutboxPass(connection, mail, stopped).run();
    } catch (const std::exception &error) {
        // The rows stay as they were (a claim expires); the next pass tries again.
        qWarning("邮件发送中断：%s", error.what());
    }
}

} // namespace

// --- the sender's thread -------------------------------------------------------

struct MailSender::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    std::atomic<bool> stopped{false};
    bool asked = false;   // a pass is asked for
    bool running = false; // a pass runs
    ConnectionSettings database;
    MailSettings mail;

    void work()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return asked || stopped; });
            if (stopped)
                break;
            asked = false;
            running = true;
            const ConnectionSettings passDatabase = database;
            const MailSettings passMail = mail;
            lock.unlock();
            runPass(passDatabase, passMail, stopped);
            lock.lock();
            running = false;
            changed.notify_all();
        }
        asked = false;
        changed.notify_all();
    }
};

MailSender::MailSender() : m_state(std::make_unique<State>()) {}

MailSender::~MailSender() { stop(); }

void MailSender::sendDueSoon(const ConnectionSettings &database, const MailSettings &mail)
{
    if (!mail.enabled())
        return;
    const std::lock_guard lock(m_state->mutex);
    if (m_state->stopped)
        return;
    m_state->database = database;
    m_state->mail = mail;
    m_state->asked = true;
    m_state->changed.notify_all();
    if (m_state->thread.joinable())
        return;
    try {
        m_state->thread = std::thread([state = m_state.get()] { state->work(); });
    } catch (const std::system_error &error) {
        // The change that asked is saved; its mails wait for the next ask.
        m_state->asked = false;
        qWarning("邮件发送无法开始：%s", error.what());
    }
}

void MailSender::waitUntilIdle()
{
    std::unique_lock lock(m_state->mutex);
    m_state->changed.wait(lock, [this] { return !m_state->asked && !m_state->running; });
}

void MailSender::stop()
{
    std::thread thread;
    {
        const std::lock_guard lock(m_state->mutex);
        m_state->stopped = true;
        m_state->changed.notify_all();
        thread.swap(m_state->thread);
    }
    if (thread.joinable())
        thread.join();
}

// --- the program's sender ------------------------------------------------------

namespace {

// Made at the first ask and stopped at the end of the program, before the
// connections' registry goes.
MailSender &programSender()
{
    static MailSender *sender = [] {
        auto *created = new MailSender;
        qAddPostRoutine([] { programSender().stop(); });
        return created;
    }();
    return *sender;
}

} // namespace

void sendDueMailSoon()
{
    const MailSettings mail = mailSettings();
    if (mail.enabled())
        programSender().sendDueSoon(dataModule().connection().settings(), mail);
}

void waitForMailSender() { programSender().waitUntilIdle(); }
