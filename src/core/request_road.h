#pragma once

#include <QString>
#include <QVariant>

#include "core/request_stage.h"

class DataSet;

// The road of a request: what a submission, a change, a deletion and a
// decision write, each change together with its row of the decision trail
// and the e-mail notices it causes in one transaction, under the rules of
// [workflow]; and the stage test that says who may decide. The desktop
// screens, the load tool and every other front end save through these
// functions. On a database without the trail or the outbox the changes are
// written as they always were. Once a change is saved, the mails that are due
// go out in the background (sendDueMailSoon). Nothing here asks the user:
// what the user is to be told comes back as a result.
//
// Each save posts the request first and then writes what records it, so
// that the trail keeps the order in which the saves of two workstations took
// effect. When the post went through but the rest failed, the list is read
// again, so that it does not show what the database does not hold, with the
// request that was saved current again when the list still holds it.

// --- submission, change and deletion -------------------------------------

/// What a submission or a change writes: the workflow, the status and stage 1.
void writeAtFirstStage(DataSet &requests, const QString &workflow, const QString &status);
/// 增加: posts the new request (the current row, being inserted), then its
/// submission to the trail.
void postSubmission(DataSet &requests);
/// 保存 of a change: the post of the request being edited, then its trail
/// row. `stageBefore` is the 环节 the request stood at before the change; on
/// a list prepared by writeOnlyAsRead it is the stage the request really
/// left, as the post fails when the request moved meanwhile.
void postChange(DataSet &requests, RequestStage stageBefore);
/// 删除: the trail row, then the delete of the current request.
void removeRequest(DataSet &requests);

/// A list of 事物's rows posts a change only if the request is still as it
/// was read (its workflow, employee, status, stage and decisions); otherwise
/// the post raises RowChangedElsewhere and writes nothing. The submission
/// screen's list is prepared so.
void writeOnlyAsRead(DataSet &requests);

/// Makes the request with this 事物.id current; false when the list does not
/// hold it.
bool moveToRequest(DataSet &requests, const QVariant &key);

// --- decisions -------------------------------------------------------------

/// Prepares a request list read through viw事物 for decisions: a decision
/// goes to 事物 itself, and only if the request is still as it was read.
void decideThroughRequestTable(DataSet &requests);

/// A short fingerprint of what the race check of a decision compares on the
/// current request: a page that shows the request carries it, and a decision
/// from that page is refused when the request no longer reads alike.
QString requestVersion(const DataSet &requests);

/// What the stage test found.
enum class StageTest {
    Holds,         ///< the user holds the stage's position, or stands in for its holder, and may decide
    NotDecidable,  ///< no stage 1 to 5: finished, or a stage no workflow has
    OtherPosition, ///< another position decides the stage
    OwnRequest,    ///< the user's own request, and own requests may not be decided
    /// A substitution of the user names the stage's position, but lets him
    /// decide nothing: outside its dates, its absent employee no longer
    /// valid, the user away himself, or the absent employee's own request.
    SubstitutionRefused,
};

/// The stage test with what a front end tells and the trail records.
struct StageStanding {
    StageTest test = StageTest::NotDecidable;
    /// Holding as a substitute: the number of the employee he decides for.
    QString actedFor;
    /// What the user is told when the test refuses him for a reason of his
    /// own (OwnRequest, SubstitutionRefused); empty otherwise.
    QString notice;
};

/// The notice a front end shows for StageTest::OwnRequest.
inline const QString ownRequestNotice = QStringLiteral("不能审批自己的申请。");

/// Why the stage test refuses the user, as he reads it; empty when he holds
/// the stage.
QString stageTestNotice(const StageStanding &standing);

/// The stage test on the current request (read through viw事物) at `stage`:
/// whether the logged-in user holds the stage's position (compared exactly:
/// a trailing blank or another letter case is another position), or an
/// employee's running substitution lets him decide for the holder of that
/// position (core/substitutes.h), and, under the rules, may decide the request.
StageStanding stageStanding(const DataSet &requests, RequestStage stage);
/// stageStanding(requests, stage).test.
StageTest holdsStage(const DataSet &requests, RequestStage stage);

/// The rule on own requests: whether the logged-in user may decide a request
/// of `requestEmployee` (false when own requests may not be decided and it
/// is his, whatever the letter case and blanks around the number).
bool mayDecideRequestOf(const QString &requestEmployee);

/// The two decisions of a stage, as they end the stored decision text.
inline const QString confirmVerdict = QStringLiteral("确认");
inline const QString rejectVerdict = QStringLiteral("驳回");

/// The position in whose name `stage` of the current request is decided: the
/// stage's position. For the holder that is his own position; a substitute
/// decides in the name of the position he stands in for, so the stage reads
/// as its position's decision.
QString decidingPosition(const DataSet &requests, RequestStage stage);
/// The decision text stored when the user gives `verdict` at `stage` of the
/// current request: the deciding position followed by the verdict.
QString decisionAt(const DataSet &requests, RequestStage stage, const QString &verdict);

/// The longest reason the trail keeps.
constexpr int longestReason = 500;

/// Whether the decision needs a reason: a rejection, when rejections need one.
bool needsReason(const QString &decision);

/// What is wrong with a reason as typed (trimmed first).
enum class ReasonFault { None, Blank, TooLong };
ReasonFault reasonFault(const QString &trimmedReason);

/// Where a stored decision left the request.
struct DecisionOutcome {
    /// The stage the request entered.
    RequestStage entered;
    /// A rejection ended it (reject_ends): finished, with 状态 "驳回".
    bool rejectionEnded = false;
};

/// 保存 of a decision on the current request (being edited, read through
/// viw事物) at `stage`: zt<stage> gets the decision (its trail row names the
/// employee a substitute decided for), the request moves on to
/// the next stage, or, when a rejection ends requests, to the finished stage
/// with 状态 "驳回". A decision the database refuses (another workstation
/// decided the stage) raises RowChangedElsewhere and writes nothing; the list
/// keeps the row in editing.
DecisionOutcome postDecision(DataSet &requests, RequestStage stage, const QString &decision,
                             const QString &reason);
