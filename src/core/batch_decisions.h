#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include "core/dataset.h"
#include "core/request_road.h"
#include "core/request_stage.h"

// Deciding several requests at once (批量确认, 批量驳回): each is decided as
// 保存 in 工作流处理 decides one, through the same stage test, rules and
// postDecision, in a transaction of its own. A request that cannot be decided
// keeps nothing of the attempt and does not stop the others.

/// A request as the list the user chose it from showed it.
struct ListedRequest {
    QVariant key;       ///< 事物.id
    QString workflow;   ///< 工作流
    QString employee;   ///< Ygh
    RequestStage stage; ///< 环节: the stage the decision is for
};

/// The request on `row` of a list with the fields id, 工作流, Ygh and 环节
/// (the pending list, or a list read through viw事物).
ListedRequest listedRequestAt(const DataSet &list, int row);

/// What became of one request of the batch.
enum class BatchResult {
    Decided, ///< stored: the stage decided, the request moved on (or ended)
    Lost,    ///< another user decided, changed or deleted it since the list was read
    Refused, ///< the stage test or a rule of [workflow] lets the user not decide it
    Failed,  ///< the database did not store it
};

struct BatchOutcome {
    ListedRequest request;
    BatchResult result = BatchResult::Failed;
    /// Decided: where the request went.
    DecisionOutcome decided{};
    /// Refused: the reason as the user reads it; Failed: the database's message.
    QString message;
};

/// The user's decision for every request of the batch.
enum class BatchChoice { Confirm, Reject };

/// The decision in the logged-in user's own position: "<position>确认" or
/// "<position>驳回", as 工作流处理 offers them; a request he decides as a
/// substitute is stored in its stage's position (decisionAt).
QString batchDecisionText(BatchChoice choice);
/// 确认 or 驳回.
QString verdictOf(BatchChoice choice);

/// A batch decided one request at a time, so that a screen can take its steps
/// from the event loop. The requests are read through viw事物 a few at a
/// time, just before they are decided; a request whose workflow, employee or
/// stage is no longer what the list showed is lost to another user, and one
/// that another workstation decides after that read is refused by the post's
/// own race check, as in 工作流处理.
class BatchDecision {
public:
    /// `reason` is kept for a rejection that needs one (needsReason); the
    /// caller asked for it (trimmed, without ReasonFault).
    BatchDecision(QList<ListedRequest> requests, BatchChoice choice, QString reason);

    int total() const { return int(m_requests.size()); }
    bool isFinished() const { return m_outcomes.size() == m_requests.size(); }
    /// Decides the next request in its own transaction.
    const BatchOutcome &decideNext();
    /// The outcomes so far, in the order of the requests.
    const QList<BatchOutcome> &outcomes() const { return m_outcomes; }

private:
    void readRequestsFrom(qsizetype first);
    BatchOutcome decide(const ListedRequest &listed);

    QList<ListedRequest> m_requests;
    QString m_verdict;
    QString m_reason;
    QList<BatchOutcome> m_outcomes;
    /// The requests being decided, read through viw事物.
    DataSet m_read;
    /// One past the last request m_read holds.
    qsizetype m_readEnd = 0;
};

/// Decides each request in turn; the outcomes in the order of the requests.
QList<BatchOutcome> decideEach(const QList<ListedRequest> &requests, BatchChoice choice, const QString &reason);
