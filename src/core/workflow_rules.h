#pragma once

#include <QString>

/// The organisation's rules for deciding requests, from SysConfig.ini section
/// [workflow]. Without the section (or with any other value than the one
/// named) every rule is off: requests are decided as they always were.
struct WorkflowRules {
    /// self_approval=0: nobody decides a stage of his own request.
    bool selfApprovalAllowed = true;
    /// reject_ends=1: a rejection ends the request (环节 6, 状态 "驳回").
    bool rejectionEnds = false;
    /// reject_reason=1: a rejection asks for a reason, kept in the trail.
    bool rejectionNeedsReason = false;
};

/// The rules as SysConfig.ini states them at this moment.
WorkflowRules readWorkflowRules();
/// The rules of this run: read from SysConfig.ini at the first call, then kept.
/// Safe to call from any thread.
WorkflowRules workflowRules();
/// Reads the rules again at the next call of workflowRules() (tests that
/// write another SysConfig.ini).
void forgetWorkflowRules();

/// Whether a request belongs to the employee: its Ygh, without surrounding
/// blanks and letter case, is his number. An empty number (an administrator)
/// owns nothing.
bool isOwnRequest(const QString &requestEmployee, const QString &employeeNumber);
