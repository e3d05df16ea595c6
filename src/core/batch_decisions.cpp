/*
 * Decides a list of requests one after another and records how each ended. decideNext takes the
 * count of outcomes so far as its position, has readRequestsFrom refill the shared m_read when
 * that position reaches m_readEnd, then lets decide find the row, check it and post the decision.
 * The errors it catches become outcomes, so one failed request does not keep the next from being
 * tried. decideEach runs the whole list in one go; a screen can instead call decideNext until
 * isFinished.
 */
#include "core/batch_decisions.h"

#include <algorithm>
#include <utility>

#include "core/data_module.h"
#include "core/errors.h"
#include "core/login_context.h"

namespace {

// How many requests one read through viw事物 takes: few enough that each
// step stays short and the rows are fresh when they are decided.
constexpr qsizetype requestsPerRead = 100;

// A difference in any one of the three fields makes decide report the request as Lost, before the
// stage test runs.
bool showsAsListed(const DataSet &read, const ListedRequest &listed)
{
    return read.text(QStringLiteral("工作流")) == listed.workflow
           && read.text(QStringLiteral("Ygh")) == listed.employee
           && RequestStage(read.number(QStringLiteral("环节"))) == listed.stage;
}

} // namespace

ListedRequest listedRequestAt(const DataSet &list, int row)
{
    const auto at = [&](const QString &field) { return list.valueAt(row, list.fieldIndex(field)); };
    return {at(QStringLiteral("id")), at(QStringLiteral("工作流")).toString(),
            at(QStringLiteral("Ygh")).toString(), RequestStage(at(QStringLiteral("环节")).toDouble())};
}

QString batchDecisionText(BatchChoice choice) { return LoginPosition + verdictOf(choice); }

QString verdictOf(BatchChoice choice) { return choice == BatchChoice::Confirm ? confirmVerdict : rejectVerdict; }

// m_reason stays empty when the decision needs no reason, whatever the caller passed.
BatchDecision::BatchDecision(QList<ListedRequest> requests, BatchChoice choice, QString reason)
    : m_requests(std::move(requests)), m_verdict(verdictOf(choice)),
      m_reason(needsReason(batchDecisionText(choice)) ? std::move(reason) : QString()),
      m_read(dataModule().connection())
{
    decideThroughRequestTable(m_read);
}

void BatchDecision::readRequestsFrom(qsizetype first)
{
    // With 250 requests and first = 200, end is min(300, 250) = 250 and the placeholders run from
    // :k0 to :k49, counted from first.
    const qsizetype end = std::min(first + requestsPerRead, m_requests.size());
    QStringList keys;
    for (qsizetype index = first; index < end; ++index)
        keys.append(QStringLiteral(":k%1").arg(index - first));
    m_read.close();
    m_read.setSql({QStringLiteral("select * from viw事物 where id in (%1)").arg(keys.join(u','))});
    for (qsizetype index = first; index < end; ++index)
        m_read.bind(QStringLiteral("k%1").arg(index - first), m_requests.at(index).key);
    m_read.open();
    // Set only once read: after a failed read the next request reads again.
    m_readEnd = end;
}

const BatchOutcome &BatchDecision::decideNext()
{
    // One outcome is stored per request, so their count is the index of the next one. Once the
    // batch is finished this index lies past the end of m_requests.
    const qsizetype next = m_outcomes.size();
    const ListedRequest &listed = m_requests.at(next);
    BatchOutcome outcome{listed, BatchResult::Failed, {}, {}};
    try {
        if (next >= m_readEnd)
            readRequestsFrom(next);
        outcome = decide(listed);
    } catch (const RowChangedElsewhere &) {
        m_read.cancel();
        outcome.result = BatchResult::Lost;
    } catch (const QuorixError &error) {
        // The error may come from the read itself, with m_read closed and no edit to take back.
        if (m_read.isActive())
            m_read.cancel();
        outcome.message = QString::fromUtf8(error.what());
    }
    m_outcomes.append(outcome);
    return m_outcomes.last();
}

BatchOutcome BatchDecision::decide(const ListedRequest &listed)
{
    BatchOutcome outcome{listed, BatchResult::Lost, {}, {}};
    if (!moveToRequest(m_read, listed.key) || !showsAsListed(m_read, listed))
        return outcome;
    const StageStanding standing = stageStanding(m_read, listed.stage);
    if (standing.test != StageTest::Holds) {
        outcome.result = BatchResult::Refused;
        outcome.message = stageTestNotice(standing);
        return outcome;
    }
    m_read.edit();
    outcome.decided = postDecision(m_read, listed.stage, decisionAt(m_read, listed.stage, m_verdict), m_reason);
    outcome.result = BatchResult::Decided;
    return outcome;
}

QList<BatchOutcome> decideEach(const QList<ListedRequest> &requests, BatchChoice choice, const QString &reason)
{
    BatchDecision batch(requests, choice, reason);
    while (!batch.isFinished())
        batch.decideNext();
    return batch.outcomes();
}
