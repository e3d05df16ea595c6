#include "core/workflow_rules.h"

#include <optional>

#include "core/sys_config.h"

namespace {

const QString section = QStringLiteral("workflow");

std::optional<WorkflowRules> &readRules()
{
    static std::optional<WorkflowRules> rules;
    return rules;
}

bool keyIs(const QString &key, const QString &value) { return ReadSetting(section, key, QString()) == value; }

} // namespace

WorkflowRules readWorkflowRules()
{
    WorkflowRules rules;
    rules.selfApprovalAllowed = !keyIs(QStringLiteral("self_approval"), QStringLiteral("0"));
    rules.rejectionEnds = keyIs(QStringLiteral("reject_ends"), QStringLiteral("1"));
    rules.rejectionNeedsReason = keyIs(QStringLiteral("reject_reason"), QStringLiteral("1"));
    return rules;
}

const WorkflowRules &workflowRules()
{
    std::optional<WorkflowRules> &rules = readRules();
    if (!rules)
        rules = readWorkflowRules();
    return *rules;
}

void forgetWorkflowRules() { readRules().reset(); }

bool isOwnRequest(const QString &requestEmployee, const QString &employeeNumber)
{
    const QString own = employeeNumber.trimmed();
    return !own.isEmpty() && requestEmployee.trimmed().compare(own, Qt::CaseInsensitive) == 0;
}
