#pragma once

#include <optional>

#include <QString>

class DataSet;

// What the submission and processing screens write, each change together
// with its row of the decision trail and the e-mail notices it causes in one
// transaction, under the rules of [workflow]. On a database without the
// trail or the outbox the changes are written as they always were. Once a
// submission, a change or a decision is saved, the mails that are due go out
// in the background (sendDueMailSoon).

// Each save posts the request first and then writes what records it, so
// that the trail keeps the order in which the saves of two workstations took
// effect. When the post went through but the rest failed, the list is read
// again, so that it does not show what the database does not hold.

/// 增加: posts the new request (the current row, being inserted), then its
/// submission to the trail.
void postSubmission(DataSet &requests);
/// 保存 of a change: the post of the request being edited, then its trail
/// row. `stageBefore` is the 环节 the request stood at before the change.
void postChange(DataSet &requests, int stageBefore);
/// 删除: the trail row, then the delete of the current request.
void removeRequest(DataSet &requests);

/// Prepares a request list read through viw事物 for decisions: a decision
/// goes to 事物 itself, and only if the request is still as it was read.
void decideThroughRequestTable(DataSet &requests);

/// Only stages 1 to 5 have a deciding position (t1..t5) and a decision (zt1..zt5).
bool isDecidableStage(double stage);

/// The stage test on the current request (read through viw事物) at `stage`:
/// whether the logged-in user holds the stage's position and, under the
/// rules, may decide the request.
bool holdsStage(const DataSet &requests, double stage);

/// What a submission or a change writes: the workflow, the status and stage 1.
void writeAtFirstStage(DataSet &requests, const QString &workflow, const QString &status);

/// 保存 of a decision on the current request (being edited, read through
/// viw事物): zt<stage> gets the decision, the request moves on to the next
/// stage, or, when a rejection ends requests, to 6 with 状态 "驳回". A
/// decision the database refuses (another workstation decided the stage)
/// raises RowChangedElsewhere and writes nothing; the list keeps the row in
/// editing.
void postDecision(DataSet &requests, int stage, const QString &decision, const QString &reason);

/// The stage test's rule on own requests: false, after the notice
/// "不能审批自己的申请。", when own requests may not be decided and the request
/// is the user's.
bool mayDecideRequestOf(const QString &requestEmployee);

/// The reason a decision needs: empty text unless it rejects and rejections
/// need a reason; then asked for until it holds a non-blank character.
/// Nothing when the user cancels.
std::optional<QString> reasonFor(const QString &decision);
