#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QVariant>

class Connection;
class DataSet;
enum class Engine;

/// The table of the e-mail notices waiting to be sent (and of those sent).
inline const QString outboxTable = QStringLiteral("邮件队列");

/// The longest subject and address the outbox keeps (its column sizes).
constexpr int longestMailSubject = 200;
constexpr int longestMailAddress = 100;
/// The longest error the outbox keeps (the width of 错误).
constexpr int longestMailError = 1000;

/// The states of a mail (邮件队列.状态). Bound as values, never written as
/// literals: a literal would reach SQL Server in the database's code page.
enum class MailState {
    Waiting, ///< 等待: due at 下次时间, not tried yet or tried and failed for now
    Sending, ///< 发送中: claimed by a sender
    Sent,    ///< 已发送
    Failed,  ///< 失败: refused for good, or every try used up
};
/// The state as stored: 等待, 发送中, 已发送 or 失败.
QString mailStateText(MailState state);

/// A request as a notice tells of it.
struct NoticeRequest {
    QString workflow;       ///< 工作流
    QString employeeNumber; ///< Ygh of the request
    QString employeeName;   ///< his Xm; empty when unknown
    QString status;         ///< 状态
    int stage = 0;          ///< the stage the request entered: 1..5, or 6 (finished)
    QString position;       ///< the position of that stage (t1..t5); empty when finished
    /// The request's page on quorix-web ([web] url); empty: the notice
    /// says where to decide at the workstation.
    QString pageLink;
};

/// One event of the request's road, as the decision trail keeps it.
struct NoticeEvent {
    QString time;      ///< local "yyyy-mm-dd hh:mm:ss"
    int stage = 0;     ///< the stage acted on; 0 for a submission
    QString action;    ///< 提交, 修改, 确认 or 驳回
    QString content;   ///< the decision, or the status of a submission or change
    QString reason;    ///< a rejection's reason
    QString actor;     ///< 操作人: employee number or administrator's name
    QString actorName; ///< the employee's name; empty for an administrator
};

/// A notice's subject (one line, at most longestMailSubject characters) and
/// body (lines separated by "\n"), plain text; every text taken from the
/// database is kept to one line.
struct MailText {
    QString subject;
    QString body;
};

/// What the holders of the stage the request entered are told.
MailText stageNotice(const NoticeRequest &request, const QList<NoticeEvent> &road);
/// The reminder of a request that has waited `hoursWaited` at its stage;
/// `order` counts the reminders of the stay.
MailText reminderNotice(const NoticeRequest &request, int order, int hoursWaited);
/// What escalate_to is told when the reminders of a stay are used up.
MailText escalationNotice(const NoticeRequest &request, int hoursWaited);
/// What the submitter is told when his request is finished: done, or
/// rejected (the last decision a rejection) with its reason.
MailText finishedNotice(const NoticeRequest &request, const QList<NoticeEvent> &road);

/// The outbox on one connection. Notices are written inside the caller's
/// transaction, so they stand or fall with the change that causes them.
/// Without a mail server in SysConfig.ini, or on a database without the
/// outbox table (one that was not upgraded), nothing is written.
class MailOutbox {
public:
    explicit MailOutbox(Connection &connection);

    /// Whether the database has the outbox table; asked once, then kept.
    bool isAvailable();
    /// Queues the notices of the request (事物.id) as it now stands: one mail
    /// to each valid holder of the stage it entered (the position compared
    /// exactly), or to its employee when it is finished. Recipients without
    /// an address are left out; one whose address cannot be sent to gets a
    /// mail failed for good, with the reason. Must run inside a transaction of the
    /// connection; throws DatabaseError when a read or write fails.
    void queueNoticesFor(const QVariant &requestKey);
    /// Queues the `order`th reminder of the request (waiting `hoursWaited`
    /// at its stage) to the stage's holders and their substitutes, as
    /// queueNoticesFor chooses them. Inside the caller's transaction.
    void queueReminderFor(const QVariant &requestKey, int order, int hoursWaited);
    /// Queues the escalation of the request to `address` (escalate_to).
    void queueEscalationFor(const QVariant &requestKey, const QString &address, int hoursWaited);

private:
    Connection &m_connection;
    std::optional<bool> m_available;
};

/// Whether the connected database has the outbox table.
bool hasOutboxTable(Connection &connection);

/// MailOutbox(connection).queueNoticesFor(requestKey).
void queueNoticesFor(Connection &connection, const QVariant &requestKey);

// --- the outbox as the 邮件队列 screen lists it -------------------------------

/// How the list shows a mail still claimed past its claim time: the sender
/// that took it ended without writing back, and the next pass of any
/// workstation takes it over.
inline const QString claimExpiredText = QStringLiteral("发送中（已超时）");

/// The mails, newest first, with their times as the screens show them
/// (shownTime): id, 创建时间, 收件人, 收件人工号, 工作流, Ygh, 环节, 主题, 状态,
/// 次数, 错误, 发送时间, 下次时间, and 显示状态: 状态, or claimExpiredText for
/// a claim that has expired. `byState` keeps only those in the state bound
/// as :status; the states the statement compares with are bound by
/// bindOutboxListStates.
QStringList outboxListStatement(Engine engine, bool byState);
void bindOutboxListStates(DataSet &list);

/// A mail as the list showed it.
struct ListedMail {
    QVariant key;     ///< id
    QString state;    ///< 状态
    QVariant tries;   ///< 次数
    QString nextTime; ///< 下次时间, as shown
};

/// Whether a listed mail may be sent again: a failed one, or a waiting one
/// whose last try failed (one not tried yet is about to go anyway); never
/// one to an address that cannot be sent to.
bool mayBeResent(const QString &state, double tries, const QString &recipient);

/// Puts a listed mail back into the queue, due now, with its tries counted
/// afresh; the last error stays until the next try replaces it. Only while
/// the row is still as the list showed it: false, with nothing changed, when
/// a sender claimed it meanwhile or another workstation sent it again.
bool resendListedMail(Connection &connection, const ListedMail &mail);

/// The stored subject and body of a mail; nothing when it is gone.
std::optional<MailText> storedMailText(Connection &connection, const QVariant &key);
