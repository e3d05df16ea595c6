// The pages of requests: 我的申请, one request with its road, and the
// decision on it, through the core's stage test and decision.

#include <QCryptographicHash>
#include <QHash>

#include "core/bound_statement.h"
#include "core/data_module.h"
#include "core/dataset.h"
#include "core/decision_trail.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "core/request_road.h"
#include "core/trail_queries.h"
#include "core/workflow_rules.h"
#include "web/pages.h"
#include "web/web_responses.h"
#include "web/web_server.h"

namespace {

Connection &connection() { return dataModule().connection(); }

// The request read through viw事物, ready for a decision.
void readRequest(DataSet &requests, qint64 key)
{
    // An unknown id is no error here: the data set opens empty, so callers test isEmpty() before
    // reading a field.
    requests.setSql({QStringLiteral("select * from viw事物 where id = :id")});
    requests.bind(QStringLiteral("id"), key);
    // Comes before open(), because decide() later calls edit() and postDecision() on this same
    // data set although its rows are selected from a view.
    decideThroughRequestTable(requests);
    requests.open();
}

// The names of the employees a request page shows, each looked up once.
class EmployeeNames {
public:
    QString of(const QString &number)
    {
        // Compared with constEnd() and not tested for emptiness, since an empty name is a valid
        // cached answer: a number with no ygzlb row is stored as an empty string and not looked up
        // again.
        const auto known = m_names.constFind(number);
        if (known != m_names.constEnd())
            return *known;
        const QList<QVariantList> rows =
            rowsOfKept(connection(), QStringLiteral("select Xm from ygzlb where Ygh = :ygh"),
                       {{QStringLiteral("ygh"), number}});
        const QString name = rows.isEmpty() ? QString() : rows.first().value(0).toString();
        m_names.insert(number, name);
        return name;
    }

private:
    QHash<QString, QString> m_names;
};

// Where a request stands, in a few words.
QString whereItStands(const DataSet &requests)
{
    // The decidable stages are tested first, then the finished ones; a stage that is neither shows
    // its bare text. A finished request reads 已驳回 only when 状态 is exactly 驳回, and any other status
    // reads 已完成.
    const RequestStage stage(requests.number(QStringLiteral("环节")));
    if (stage.isDecidable()) {
        const QString position = requests.text(stage.positionColumn());
        // With stage text 2 and position P this gives 环节2 · 等待P审批. Both values go into one arg()
        // call, so a percent sign with a digit inside the position is not taken for a placeholder.
        return position.isEmpty() ? QStringLiteral("环节%1（未设审批职务）").arg(stage.text())
                                  : QStringLiteral("环节%1 · 等待%2审批").arg(stage.text(), position);
    }
    if (stage.isFinished())
        return requests.text(QStringLiteral("状态")) == u"驳回" ? QStringLiteral("已驳回")
                                                                : QStringLiteral("已完成");
    return QStringLiteral("环节%1").arg(stage.text());
}

// The entries of one request's trail, in the order trailStatement() returns them. A database
// without the trail table gives an empty road, so the request page still opens. The names cache
// comes from the caller, so someone who acts several times costs one lookup.
QList<RoadRow> roadOf(qint64 key, EmployeeNames &names)
{
    if (!hasTrailTable(connection()))
        return {};
    TrailFilter filter;
    filter.requestKey = key;
    DataSet trail(connection());
    applyQuery(trail, trailStatement(connection().engine(), filter));
    trail.open();
    QList<RoadRow> road;
    for (trail.first(); !trail.eof(); trail.next()) {
        const QString actorKind = trail.text(QStringLiteral("操作人类别"));
        QString actor = trail.text(QStringLiteral("操作人"));
        // Only for employee kinds does 操作人 hold a number that ygzlb can resolve; for other kinds,
        // and for a number without a name, the stored text is shown as it is.
        if (isEmployeeActorKind(actorKind)) {
            const QString name = names.of(actor);
            if (!name.isEmpty())
                actor += u' ' + name;
        }
        // Called with an empty kind, webActorKind() gives the start that the web kinds share. An
        // employee 0012 named N who acted through a page reads "0012 N，网页".
        if (actorKind.startsWith(webActorKind({})))
            actor += QStringLiteral("，网页");
        const QString stage = trail.text(QStringLiteral("环节"));
        // The values fill RoadRow by position, so their order must follow its fields. A stage of 0
        // is shown as blank.
        road.append({trail.text(QStringLiteral("时间")), stage == u"0" ? QString() : stage,
                     trail.text(QStringLiteral("动作")), trail.text(QStringLiteral("内容")),
                     trail.text(QStringLiteral("原因")), actor});
    }
    return road;
}

// Gathers all that the request page shows from the current row, which must exist. decide() calls
// it as well when it refuses, so the page that comes back describes the row as the data set holds
// it at that moment.
RequestView viewOf(const DataSet &requests, qint64 key)
{
    RequestView view;
    view.key = QString::number(key);
    view.workflow = requests.text(QStringLiteral("工作流"));
    view.employeeNumber = requests.text(QStringLiteral("Ygh"));
    EmployeeNames names;
    view.employeeName = names.of(view.employeeNumber);
    view.status = requests.text(QStringLiteral("状态"));
    view.stageText = whereItStands(requests);
    const RequestStage current(requests.number(QStringLiteral("环节")));
    for (const RequestStage stage : RequestStage::decidable()) {
        const QString position = requests.text(stage.positionColumn());
        const QString decision = requests.text(stage.decisionColumn());
        // A stage is listed when it has a position or a decision, so one already decided stays
        // visible even if its position is empty. The last value marks the stage the request is at
        // now.
        if (!position.isEmpty() || !decision.isEmpty())
            view.stages.append({stage.text(), position, decision, stage == current});
    }
    view.road = roadOf(key, names);
    const StageStanding standing = stageStanding(requests, current);
    view.decisionOffered = standing.test == StageTest::Holds;
    // OtherPosition leaves the explanation empty; the other results take their text from
    // stageTestNotice(), which is also what decide() refuses with.
    view.whyNoDecision = standing.test == StageTest::OtherPosition ? QString() : stageTestNotice(standing);
    view.position = view.decisionOffered ? decidingPosition(requests, current) : LoginPosition;
    // The page's form sends this back as its version field, and decide() compares it with the
    // version of the row it reads then.
    view.version = requestVersion(requests);
    // The decision text is the position followed by the verdict, so whether a rejection needs a
    // reason can be told before anyone has chosen.
    view.reasonNeededOnRejection = needsReason(view.position + rejectVerdict);
    return view;
}

QHttpServerResponse requestGone(const WebSession &session)
{
    return pageResponse(messagePage(frameFor(session, QStringLiteral("申请不存在")),
                                    QStringLiteral("这项申请不存在，或已被删除。"), QStringLiteral("/pending"),
                                    QStringLiteral("返回待我处理")),
                        QHttpServerResponse::StatusCode::NotFound);
}

// Used twice in decide(): when the version differs before anything is written, and when the row
// changes between that check and the save.
const QString changedElsewhereText =
    QStringLiteral("这项申请在您打开页面之后已被他人处理或修改，您的审批没有保存。请查看它现在的情况。");

} // namespace

QHttpServerResponse WebServer::showOwnRequests(const WebSession &session)
{
    PageFrame frame = frameFor(session, QStringLiteral("我的申请"));
    // Kind 0 is an employee; other kinds have no employee number to select requests by.
    if (session.identity.kind != u"0")
        return pageResponse(messagePage(frame, QStringLiteral("管理员没有自己的申请。"),
                                        QStringLiteral("/pending"), QStringLiteral("查看待我处理")));
    DataSet requests(connection());
    ParameterisedQuery statement = ownRequestsStatement(LoginEmployeeNumber, QStringLiteral("viw事物"));
    // The order clause is added as the last line of the statement, so the highest id comes first.
    statement.lines.append(QStringLiteral("order by id desc"));
    applyQuery(requests, statement);
    requests.open();
    QList<OwnRequestRow> rows;
    for (requests.first(); !requests.eof(); requests.next())
        rows.append({requests.text(QStringLiteral("id")), requests.text(QStringLiteral("工作流")),
                     requests.text(QStringLiteral("状态")), requests.text(QStringLiteral("环节")),
                     whereItStands(requests)});
    return pageResponse(ownRequestsPage(frame, rows));
}

QHttpServerResponse WebServer::showRequest(const WebRequest &request, const WebSession &session, qint64 key)
{
    DataSet requests(connection());
    readRequest(requests, key);
    if (requests.isEmpty())
        return requestGone(session);
    PageFrame frame = frameFor(session, QStringLiteral("申请详情"));
    // decide() redirects here with saved=1 once the decision is stored, so a reload repeats this
    // harmless GET and not the decision.
    if (request.query.hasQueryItem(QStringLiteral("saved")))
        frame.notice = QStringLiteral("审批已保存。");
    return pageResponse(requestPage(frame, viewOf(requests, key)));
}

// Checks run from the general to the particular: the request exists, its version is the one shown,
// the stage is open to this login, the verdict is known, the reason fits. Nothing is written until
// all have passed. Exceptions other than RowChangedElsewhere leave this method and become the
// error page of answerOnWorker().
QHttpServerResponse WebServer::decide(const WebRequest &request, const WebSession &session, qint64 key)
{
    DataSet requests(connection());
    readRequest(requests, key);
    if (requests.isEmpty())
        return requestGone(session);

    PageFrame frame = frameFor(session, QStringLiteral("申请详情"));
    frame.noticeIsError = true;
    // Captures by reference, so the page is built from whatever row requests holds when refuse is
    // called. The data set must be open and not empty then.
    const auto refuse = [&](const QString &why, QHttpServerResponse::StatusCode status) {
        frame.notice = why;
        return pageResponse(requestPage(frame, viewOf(requests, key)), status);
    };

    // The page the decision was made on showed the request as it was then:
    // when it has moved on since, the decision is not for what it is now.
    if (request.field(QStringLiteral("version")) != requestVersion(requests))
        return refuse(changedElsewhereText, QHttpServerResponse::StatusCode::Conflict);

    const RequestStage stage(requests.number(QStringLiteral("环节")));
    // Tested again although the page offers the decision only when the test holds: a POST can
    // arrive without that form having been shown.
    const StageStanding standing = stageStanding(requests, stage);
    if (standing.test != StageTest::Holds)
        return refuse(stageTestNotice(standing), QHttpServerResponse::StatusCode::Forbidden);

    const QString choice = request.field(QStringLiteral("decision"));
    if (choice != confirmVerdict && choice != rejectVerdict)
        return refuse(QStringLiteral("请选择确认或驳回。"), QHttpServerResponse::StatusCode::BadRequest);
    const QString decision = decisionAt(requests, stage, choice);
    QString reason;
    if (needsReason(decision)) {
        // Trimmed before it is judged, so a reason of blanks alone counts as blank and surrounding
        // blanks do not use up the length. When no reason is needed, whatever the form sent is
        // ignored and an empty one is passed on.
        reason = request.field(QStringLiteral("reason")).trimmed();
        switch (reasonFault(reason)) {
        case ReasonFault::None: break;
        case ReasonFault::Blank:
            return refuse(QStringLiteral("驳回的原因不能为空，请输入驳回的原因。"),
                          QHttpServerResponse::StatusCode::BadRequest);
        case ReasonFault::TooLong:
            return refuse(QStringLiteral("驳回的原因最多%1个字，请缩短后重新提交。").arg(longestReason),
                          QHttpServerResponse::StatusCode::BadRequest);
        }
    }

    requests.edit();
    try {
        postDecision(requests, stage, decision, reason);
    } catch (const RowChangedElsewhere &) {
        // Drops the unsaved edit and runs the query again with the same id. Without the reopening,
        // the page would show the old row and carry its old version, and the next attempt would be
        // refused as well. The row may also have been deleted meanwhile, hence the second test for
        // emptiness.
        requests.cancel();
        requests.close();
        requests.open();
        if (requests.isEmpty())
            return requestGone(session);
        return refuse(changedElsewhereText, QHttpServerResponse::StatusCode::Conflict);
    }
    return redirectTo(QStringLiteral("/request/%1?saved=1").arg(key));
}
