/*
 * Writes the e-mail notices about workflow requests into the outbox table, and lists, rereads and
 * resends what is stored there. Each queueing method reads the request from the database, picks
 * the recipients, builds one plain-text mail and inserts a row for each recipient; nothing here
 * contacts a mail server. The rows go through the caller's connection, and the notice of a stage
 * change insists on an open transaction. The state column ties the steps together: an insert
 * starts it at 等待 or 失败, and a resend returns it to 等待 only while the row is unchanged.
 */
#include "core/mail_outbox.h"

#include <functional>
#include <utility>
#include <vector>

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "core/bound_statement.h"
#include "core/connection.h"
#include "core/dataset.h"
#include "core/decision_trail.h"
#include "core/errors.h"
#include "core/mail_address.h"
#include "core/mail_settings.h"
#include "core/request_stage.h"
#include "core/schema.h"
#include "core/stored_times.h"
#include "core/substitutes.h"
#include "core/trail_queries.h"
#include "core/web_settings.h"
#include "core/workflow_rules.h"

namespace {

using Row = QVariantList;

// --- what the mails say ------------------------------------------------------

QString line(const QString &text) { return singleLineText(text); }

// "E01 张三", or the number alone when the name is not known.
QString personText(const QString &number, const QString &name)
{
    return name.isEmpty() ? line(number) : line(number) + u' ' + line(name);
}

// Stage 2 with position 经理 gives "环节2（经理）"; without a position only "环节2" is left, with no empty
// brackets.
QString stageText(int stage, const QString &position)
{
    const QString label = QStringLiteral("环节%1").arg(stage);
    return position.isEmpty() ? label : QStringLiteral("%1（%2）").arg(label, line(position));
}

// A decision at stage 2 starts with "环节2 " after the time, while a submission (stage 0) has no
// stage prefix. The texts are filled in by one arg call, so a percent sign inside stored text is
// not taken for a placeholder.
QString roadLine(const NoticeEvent &event)
{
    const QString stage = event.stage > 0 ? QStringLiteral("环节%1 ").arg(event.stage) : QString();
    QString text = QStringLiteral("%1  %2%3：%4  （%5）")
                       .arg(line(event.time), stage, line(event.action), line(event.content),
                            personText(event.actor, event.actorName));
    // Only an event with a reason gets a second, indented line, so one event takes at most two
    // lines of the body.
    if (!event.reason.isEmpty())
        text += QStringLiteral("\n    原因：") + line(event.reason);
    return text;
}

QString roadText(const QList<NoticeEvent> &road)
{
    // An empty road still yields a text, so the heading above it in the body is never followed by
    // nothing.
    if (road.isEmpty())
        return QStringLiteral("（无记录）");
    QStringList lines;
    for (const NoticeEvent &event : road)
        lines.append(roadLine(event));
    return lines.join(u'\n');
}

// The cut comes last, after the stage text has been appended: when workflow and name are long, the
// end of the subject is lost and the kind of notice at its start survives. The result must fit the
// subject column.
QString subjectOf(const QString &kind, const NoticeRequest &request, const QString &more = {})
{
    QString subject =
        QStringLiteral("%1：%2 %3")
            .arg(kind, line(request.workflow), personText(request.employeeNumber, request.employeeName));
    if (!more.isEmpty())
        subject += u' ' + more;
    return cutToWhole(subject, longestMailSubject);
}

// Each value passes through line(), so a line break inside a stored name cannot produce a further
// line that looks like a fact of its own.
QString requestFacts(const NoticeRequest &request)
{
    return QStringLiteral("工作流：%1\n员工号：%2\n姓名：%3\n状态：%4")
        .arg(line(request.workflow), line(request.employeeNumber), line(request.employeeName),
             line(request.status));
}

// Last paragraph of all four notice bodies.
const QString closing = QStringLiteral("此邮件由系统自动发送，请勿回复。");

// The last decision of the road, when it rejected the request.
const NoticeEvent *finalRejection(const QList<NoticeEvent> &road)
{
    // Walks from the newest event back and stops at the first one with a stage, so later
    // submissions or changes (stage 0) are skipped. For 确认 at stage 1, then 驳回 at stage 2, it
    // returns the second; had a 确认 followed, it would return null. The pointer refers into the
    // caller's list and is valid only as long as that list is unchanged.
    for (auto event = road.crbegin(); event != road.crend(); ++event) {
        if (event->stage > 0)
            return event->action == trailActionText(TrailAction::Rejection) ? &*event : nullptr;
    }
    return nullptr;
}

// --- what the database holds -------------------------------------------------

// The name of an employee, found by his number as the lists find it.
QString employeeName(Connection &connection, const QString &number)
{
    // min() makes the query return one row even when several employees, or none, match the number.
    // With no match the value is null and becomes an empty name.
    const QList<Row> rows = rowsOfBound(connection, QStringLiteral("select min(Xm) from ygzlb where Ygh = :ygh"),
                                        {{QStringLiteral("ygh"), number}});
    return rows.isEmpty() ? QString() : rows.first().at(0).toString();
}

// A person or address a mail is meant for. The fault decides the state insertMail writes: empty
// means 等待, anything else 失败.
struct Recipient {
    QString number;
    QString address;
    /// Why nothing is sent to the address; empty when it is sendable.
    QString fault;
};

// A request as read for a notice, with the positions of all its decidable stages; the one of the
// current stage is also copied into the notice.
struct QueuedRequest {
    NoticeRequest notice;
    QStringList positions; // t1..t5
};

// Reads the request through the caller's connection, so inside a transaction it sees the change
// just made there. Returns nothing when no row has the key.
std::optional<QueuedRequest> readRequest(Connection &connection, const QVariant &key)
{
    // Only the position column names are put into the statement text; the key is bound. The order
    // of the selected columns matters, because they are read by index below.
    const QList<Row> rows =
        rowsOfBound(connection,
                    QStringLiteral("select 工作流, Ygh, 状态, 环节, %1 from viw事物 where id = :id")
                        .arg(RequestStage::positionColumns().join(QStringLiteral(", "))),
                    {{QStringLiteral("id"), key}});
    if (rows.isEmpty())
        return std::nullopt;
    const Row &row = rows.first();
    QueuedRequest request;
    request.notice.workflow = row.at(0).toString();
    request.notice.employeeNumber = row.at(1).toString();
    request.notice.status = row.at(2).toString();
    request.notice.stage = row.at(3).toInt();
    // Columns 0 to 3 are the fixed ones, so stage 1 is found at index 4 and stage 5 at index 8. A
    // column added before the positions would shift them all.
    for (const RequestStage stage : RequestStage::decidable())
        request.positions.append(row.at(3 + stage.number()).toString());
    request.notice.employeeName = employeeName(connection, request.notice.employeeNumber);
    request.notice.pageLink = requestPageLink(webSettings().url, key);
    // The position is set only for a decidable stage. For stage 3 it is the third entry,
    // positions[2]; for a finished request it stays empty, which the queueing methods rely on.
    const RequestStage entered(request.notice.stage);
    if (entered.isDecidable())
        request.notice.position = request.positions.at(entered.number() - RequestStage::firstNumber);
    return request;
}

// The road so far, the event just written included, with the names of the
// employees who acted.
QList<NoticeEvent> readRoad(Connection &connection, const QVariant &key)
{
    // A database without the trail table gives an empty road, and the notice is still written.
    if (!hasTrailTable(connection))
        return {};
    TrailFilter filter;
    filter.requestKey = key;
    const ParameterisedQuery statement = trailStatement(connection.engine(), filter);
    // id, 事物id, 工作流, Ygh, 环节, 动作, 内容, 原因, 操作人, 操作人类别, 时间, 等待
    QVariantMap values;
    // The trail query is shared with other users of its filter, so its named values are copied
    // into the map that rowsOfBound takes.
    for (const auto &[name, value] : statement.values)
        values.insert(name, value);
    const QList<Row> rows = rowsOfBound(connection, statement.lines.join(u'\n'), values);
    QList<NoticeEvent> road;
    // Remembers names already looked up, so an employee who acted several times on the request
    // costs one query.
    QHash<QString, QString> names;
    for (const Row &row : rows) {
        const QString actor = row.at(8).toString();
        // Only an employee's actor text is a number that can be looked up. An administrator's is
        // already a name, and his actorName stays empty.
        const bool byEmployee = isEmployeeActorKind(row.at(9).toString());
        if (byEmployee && !names.contains(actor))
            names.insert(actor, employeeName(connection, actor));
        road.append({row.at(10).toString(), row.at(4).toInt(), row.at(5).toString(), row.at(6).toString(),
                     row.at(7).toString(), actor, byEmployee ? names.value(actor) : QString()});
    }
    return road;
}

// Whether an address read from ygzlb.Email may be used as it is.
bool isQueuedAddress(const QString &address)
{
    // The length is checked as well as the form, because an address longer than the column could
    // not be stored whole.
    return address.size() <= longestMailAddress && isSendableAddress(address);
}

// What the outbox keeps of an address that is not sent to: the address as
// stored, cut to the column, and the reason, on one line.
Recipient unsendable(const QString &number, const QString &address)
{
    // Both texts are cut to their column widths so that the insert does not fail on an overlong
    // address. The limit is filled in before the address, so percent signs in the address are left
    // as they are.
    return {number, cutToWhole(address, longestMailAddress),
            cutToWhole(QStringLiteral("邮件地址无效（须为 name@domain 形式，最多%1个字符），没有发送：%2")
                           .arg(longestMailAddress)
                           .arg(singleLineText(address)),
                       longestMailError)};
}

// Each address once. An employee without an address is not told; one whose
// address cannot be sent to gets a mail failed for good, so that the outbox
// shows who was not told.
QList<Recipient> recipientsOf(const QList<Row> &rows, const std::function<bool(const Row &)> &chosen)
{
    // Keeps the order of the rows; of several rows with the same address the first wins and gives
    // the employee number.
    QList<Recipient> recipients;
    QSet<QString> addresses;
    for (const Row &row : rows) {
        const QString address = row.at(1).toString();
        if (!chosen(row) || address.trimmed().isEmpty() || addresses.contains(address.toLower()))
            continue;
        addresses.insert(address.toLower());
        const QString number = row.at(0).toString();
        recipients.append(isQueuedAddress(address) ? Recipient{number, address, {}} : unsendable(number, address));
    }
    return recipients;
}

// The substitutes who decide the stage today for its absent holders, as rows
// of stageHolders (the stage's position in place of their own).
QList<Row> substitutesOf(Connection &connection, const NoticeRequest &request)
{
    // The third column carries the stage's position instead of the substitute's own, so that these
    // rows pass the exact position test in stageHolders.
    QList<Row> rows;
    for (const QString &number : substitutesDeciding(connection, request.position, request.employeeNumber)) {
        const QList<Row> found = rowsOfBound(
            connection, QStringLiteral("select Ygh, Email from ygzlb where Ygh = :ygh and yxbz = 1 order by id"),
            {{QStringLiteral("ygh"), number}});
        for (const Row &row : found)
            rows.append({row.at(0), row.at(1), request.position});
    }
    return rows;
}

// The valid employees whose position is the stage's, and their substitutes
// of today (core/substitutes.h), every character
// compared as the stage test compares it. Under self_approval=0 the
// request's own employee is not asked to decide it.
QList<Recipient> stageHolders(Connection &connection, const NoticeRequest &request)
{
    // The database may treat positions as equal that differ in case or trailing blanks, so this is
    // only a first selection; the lambda below compares exactly.
    const QList<Row> rows = rowsOfBound(connection,
                                        QStringLiteral("select Ygh, Email, Zw from ygzlb "
                                                       "where yxbz = 1 and Zw = :position order by id"),
                                        {{QStringLiteral("position"), request.position}});
    const bool ownExcluded = !workflowRules().selfApprovalAllowed;
    // Holders come before substitutes, so a person found as both, or a shared address, is taken
    // from the holder's row. The exclusion of the request's own employee applies to both groups.
    return recipientsOf(rows + substitutesOf(connection, request), [&](const Row &row) {
        return row.at(2).toString() == request.position
               && !(ownExcluded && isOwnRequest(request.employeeNumber, row.at(0).toString()));
    });
}

// The employee who submitted the request, found by his number as the
// database compares it.
QList<Recipient> submitter(Connection &connection, const NoticeRequest &request)
{
    const QList<Row> rows =
        rowsOfBound(connection, QStringLiteral("select Ygh, Email from ygzlb where Ygh = :ygh order by id"),
                    {{QStringLiteral("ygh"), request.employeeNumber}});
    // No further test is made: unlike for stage holders, yxbz is not asked, so the submitter is
    // told even when his row is no longer valid.
    return recipientsOf(rows, [](const Row &) { return true; });
}

// A mail to an unsendable address is written failed for good, with its
// reason: the sender never takes it.
void insertMail(Connection &connection, const QVariant &key, const NoticeRequest &request,
                const Recipient &recipient, const MailText &text)
{
    // A sendable mail gets a null error, an unsendable one its reason. Columns not named in the
    // insert, such as 次数 and 下次时间, are left to the table's definition.
    const bool sendable = recipient.fault.isEmpty();
    rowsOfBound(
        connection,
        QStringLiteral(
            "insert into 邮件队列 (事物id, 工作流, Ygh, 环节, 收件人, 收件人工号, 主题, 正文, 状态, 错误) "
            "values (:key, :workflow, :ygh, :stage, :address, :number, :subject, :body, :state, :fault)"),
        {{QStringLiteral("key"), key},
         {QStringLiteral("workflow"), request.workflow},
         {QStringLiteral("ygh"), request.employeeNumber},
         {QStringLiteral("stage"), request.stage},
         {QStringLiteral("address"), recipient.address},
         {QStringLiteral("number"), recipient.number},
         {QStringLiteral("subject"), text.subject},
         {QStringLiteral("body"), text.body},
         {QStringLiteral("state"), mailStateText(sendable ? MailState::Waiting : MailState::Failed)},
         {QStringLiteral("fault"), sendable ? QVariant(QMetaType::fromType<QString>()) : recipient.fault}});
}

} // namespace

// Builds one text for all recipients, so it addresses nobody by name. With a page link the reader
// is sent to the web page first; without one, only to the screen in the system.
MailText stageNotice(const NoticeRequest &request, const QList<NoticeEvent> &road)
{
    const QString stage = stageText(request.stage, request.position);
    MailText text;
    text.subject = subjectOf(QStringLiteral("待审批"), request, stage);
    const QString whereToDecide = request.pageLink.isEmpty()
                                      ? QStringLiteral("请登录系统，在“工作流提交管理 → 待我处理”中处理这项申请。")
                                      : QStringLiteral("请打开下面的网页处理这项申请（需先登录），也可以在系统的“"
                                                       "工作流提交管理 → 待我处理”中处理：\n%1")
                                            .arg(request.pageLink);
    // The stage text fills %3 in two places, the opening sentence and the line 当前环节. All seven
    // values go into one arg call, so stored text containing a percent sign is not expanded again.
    text.body = QStringLiteral("%1 的申请“%2”已进入%3，等待您审批。\n\n%4\n当前环节：%3\n\n审批经过：\n%5\n\n"
                               "%6\n\n%7\n")
                    .arg(personText(request.employeeNumber, request.employeeName), line(request.workflow), stage,
                         requestFacts(request), roadText(road), whereToDecide, closing);
    return text;
}

// The outcome is taken from the road, not from the request's status: no final rejection means
// finished, otherwise the stage is named and the reason added when there is one. Subject and body
// use the same finding and so agree.
MailText finishedNotice(const NoticeRequest &request, const QList<NoticeEvent> &road)
{
    const NoticeEvent *rejection = finalRejection(road);
    QString outcome;
    if (!rejection)
        outcome = QStringLiteral("您的申请“%1”已审批完毕。").arg(line(request.workflow));
    else if (rejection->reason.isEmpty())
        outcome =
            QStringLiteral("您的申请“%1”已在环节%2被驳回。").arg(line(request.workflow)).arg(rejection->stage);
    else
        outcome = QStringLiteral("您的申请“%1”已在环节%2被驳回。\n驳回原因：%3")
                      .arg(line(request.workflow))
                      .arg(rejection->stage)
                      .arg(line(rejection->reason));
    MailText text;
    text.subject = subjectOf(rejection ? QStringLiteral("已驳回") : QStringLiteral("已完成"), request);
    text.body = QStringLiteral("%1\n\n%2\n\n审批经过：\n%3\n\n%4\n")
                    .arg(outcome, requestFacts(request), roadText(road), closing);
    return text;
}

// For order 2 and 26 hours the body says "等待 26 小时" and "第 2 次催办". The arg calls fill the lowest
// markers left, so they must keep their order: person, workflow and stage, then hours, then order,
// then the rest.
MailText reminderNotice(const NoticeRequest &request, int order, int hoursWaited)
{
    const QString stage = stageText(request.stage, request.position);
    MailText text;
    text.subject = subjectOf(QStringLiteral("催办"), request, stage);
    text.body = QStringLiteral("%1 的申请“%2”已在%3等待 %4 小时，超过了时限（第 %5 次催办）。\n\n%6\n\n"
                               "请登录系统，在“工作流提交管理 → 待我处理”中处理这项申请。\n\n%7\n")
                    .arg(personText(request.employeeNumber, request.employeeName), line(request.workflow), stage)
                    .arg(hoursWaited)
                    .arg(order)
                    .arg(requestFacts(request), closing);
    return text;
}

// Written for someone who need not hold the stage, so unlike the reminder it gives no instruction
// where to decide.
MailText escalationNotice(const NoticeRequest &request, int hoursWaited)
{
    const QString stage = stageText(request.stage, request.position);
    MailText text;
    text.subject = subjectOf(QStringLiteral("超时未审批"), request, stage);
    text.body = QStringLiteral("%1 的申请“%2”已在%3等待 %4 小时，催办后仍未处理。\n\n%5\n\n%6\n")
                    .arg(personText(request.employeeNumber, request.employeeName), line(request.workflow), stage)
                    .arg(hoursWaited)
                    .arg(requestFacts(request), closing);
    return text;
}

bool hasOutboxTable(Connection &connection) { return hasTable(connection, outboxTable); }

// Keeps a reference, so the connection must outlive this object.
MailOutbox::MailOutbox(Connection &connection) : m_connection(connection) {}

bool MailOutbox::isAvailable()
{
    // The optional is empty until the first call, which tells "not asked yet" from "no such
    // table". A table created later is not noticed by this object.
    if (!m_available)
        m_available = hasOutboxTable(m_connection);
    return *m_available;
}

void MailOutbox::queueNoticesFor(const QVariant &requestKey)
{
    // Tested first, so without a mail server the call costs no query and also does not demand a
    // transaction.
    if (!mailSettings().enabled())
        return;
    // Outside a transaction the mail could remain although the change it reports failed, or the
    // reverse; throwing makes such a call visible at once.
    if (!m_connection.inTransaction())
        throw QuorixError(QStringLiteral("邮件通知只能与引起它的修改在同一事务中写入"));
    if (!isAvailable())
        return;
    const std::optional<QueuedRequest> request = readRequest(m_connection, requestKey);
    if (!request)
        return;
    const NoticeRequest &notice = request->notice;
    // Decides both who is told and which text is used: the submitter for a finished request, the
    // stage's holders otherwise.
    const bool finished = RequestStage(notice.stage).isFinished();
    if (!finished && notice.position.isEmpty())
        return; // a stage nobody holds, or no stage at all
    const QList<Recipient> recipients =
        finished ? submitter(m_connection, notice) : stageHolders(m_connection, notice);
    // Leaves before the road is read, since without recipients its queries would be wasted.
    if (recipients.isEmpty())
        return;
    const QList<NoticeEvent> road = readRoad(m_connection, requestKey);
    const MailText text = finished ? finishedNotice(notice, road) : stageNotice(notice, road);
    for (const Recipient &recipient : recipients)
        insertMail(m_connection, requestKey, notice, recipient, text);
}

// Uses a fresh MailOutbox, so the existence of the table is asked again on each call that gets
// that far.
void queueNoticesFor(Connection &connection, const QVariant &requestKey)
{
    MailOutbox(connection).queueNoticesFor(requestKey);
}

QString mailStateText(MailState state)
{
    // Failed leaves the switch and shares the final return, so the function returns a text on
    // every path.
    switch (state) {
    case MailState::Waiting: return QStringLiteral("等待");
    case MailState::Sending: return QStringLiteral("发送中");
    case MailState::Sent: return QStringLiteral("已发送");
    case MailState::Failed: break;
    }
    return QStringLiteral("失败");
}

// --- the outbox as the 邮件队列 screen lists it -------------------------------

QStringList outboxListStatement(Engine engine, bool byState)
{
    // A claimed mail is due again at 下次时间, when its claim expires.
    QStringList lines{
        QStringLiteral("select q.id, %1 as 创建时间, q.收件人, q.收件人工号, q.工作流, q.Ygh, q.环节, q.主题, "
                       "q.状态, q.次数, q.错误, %2 as 发送时间, %3 as 下次时间,")
            .arg(shownTime(engine, QStringLiteral("q.创建时间")), shownTime(engine, QStringLiteral("q.发送时间")),
                 shownTime(engine, QStringLiteral("q.下次时间"))),
        QStringLiteral("case when q.状态 = :sending and q.下次时间 < %1 then :claimExpired else q.状态 end "
                       "as 显示状态")
            .arg(databaseNow(engine)),
        QStringLiteral("from 邮件队列 q"),
    };
    // The caller must bind :status itself when it asks for one state; bindOutboxListStates does
    // not.
    if (byState)
        lines.append(QStringLiteral("where q.状态 = :status"));
    // The id settles the order of mails created at the same time, such as those of one notice to
    // several holders.
    lines.append(QStringLiteral("order by q.创建时间 desc, q.id desc"));
    return lines;
}

// Must be called for every list built from outboxListStatement, with or without the state filter,
// because both names occur in its case expression.
void bindOutboxListStates(DataSet &list)
{
    list.bind(QStringLiteral("sending"), mailStateText(MailState::Sending));
    list.bind(QStringLiteral("claimExpired"), claimExpiredText);
}

// 失败 is accepted with any number of tries, 等待 only from the first failed try on: 0 gives false, 2
// gives true. 发送中 and 已发送 are refused, also when a claim has expired.
bool mayBeResent(const QString &state, double tries, const QString &recipient)
{
    if (!isQueuedAddress(recipient))
        return false;
    return state == mailStateText(MailState::Failed) || (state == mailStateText(MailState::Waiting) && tries > 0);
}

// The check and the change are one update, so no other sender can slip in between. When two
// workstations resend the same failed mail, the first sets it to 等待 with 0 tries; the second still
// asks for 失败, matches no row and returns false. Clearing 领取 removes the mark of an earlier claim.
bool resendListedMail(Connection &connection, const ListedMail &mail)
{
    // The state, the tries and the due time are those a claim or another
    // resend changes.
    const QString statement =
        QStringLiteral("update 邮件队列 set 状态 = :waiting, 次数 = 0, 下次时间 = %1, 领取 = null "
                       "where id = :id and 状态 = :shownStatus and 次数 = :shownTries and %2 = :shownNext")
            .arg(databaseNow(connection.engine()), shownTime(connection.engine(), QStringLiteral("下次时间")));
    // nextTime is compared in the form the list displayed, so it must be handed over exactly as
    // shown.
    const QSqlQuery reset = execBound(connection, statement,
                                      {{QStringLiteral("waiting"), mailStateText(MailState::Waiting)},
                                       {QStringLiteral("id"), mail.key},
                                       {QStringLiteral("shownStatus"), mail.state},
                                       {QStringLiteral("shownTries"), mail.tries},
                                       {QStringLiteral("shownNext"), mail.nextTime}});
    return !noRowAffected(reset.numRowsAffected());
}

// Reads by key alone, whatever the mail's state.
std::optional<MailText> storedMailText(Connection &connection, const QVariant &key)
{
    const QList<Row> rows =
        rowsOfBound(connection, QStringLiteral("select 主题, 正文 from 邮件队列 where id = :id"),
                    {{QStringLiteral("id"), key}});
    if (rows.isEmpty())
        return std::nullopt;
    return MailText{rows.first().at(0).toString(), rows.first().at(1).toString()};
}

// An empty position covers both a finished request and a stage without one, so neither is
// reminded. The road is not read, as the reminder does not show it.
void MailOutbox::queueReminderFor(const QVariant &requestKey, int order, int hoursWaited)
{
    if (!mailSettings().enabled() || !isAvailable())
        return;
    const std::optional<QueuedRequest> request = readRequest(m_connection, requestKey);
    if (!request || request->notice.position.isEmpty())
        return;
    const MailText text = reminderNotice(request->notice, order, hoursWaited);
    for (const Recipient &recipient : stageHolders(m_connection, request->notice))
        insertMail(m_connection, requestKey, request->notice, recipient, text);
}

// An unusable address writes nothing at all, whereas a stage holder with one gets a failed mail.
void MailOutbox::queueEscalationFor(const QVariant &requestKey, const QString &address, int hoursWaited)
{
    if (!mailSettings().enabled() || !isAvailable() || !isQueuedAddress(address))
        return;
    const std::optional<QueuedRequest> request = readRequest(m_connection, requestKey);
    if (!request)
        return;
    // The address belongs to no known employee, so the recipient's number stays empty; the fault
    // is empty too, which queues the mail as 等待.
    insertMail(m_connection, requestKey, request->notice, {QString(), address},
               escalationNotice(request->notice, hoursWaited));
}
