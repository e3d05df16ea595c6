/*
 * Reads three on-or-off rules from the [workflow] section. workflowRules keeps the first reading
 * behind a mutex until forgetWorkflowRules drops it, while readWorkflowRules goes to the settings
 * at each call.
 */
#include "core/workflow_rules.h"

#include <optional>

#include <QMutex>

#include "core/sys_config.h"

namespace {

const QString section = QStringLiteral("workflow");

struct Cache {
    QMutex mutex;
    std::optional<WorkflowRules> rules;
};

Cache &cache()
{
    static Cache kept;
    return kept;
}

bool keyIs(const QString &key, const QString &value) { return ReadSetting(section, key, QString()) == value; }

} // namespace

WorkflowRules readWorkflowRules()
{
    WorkflowRules rules;
    // Tested the other way round from the two below: a missing key reads as empty text, which is
    // not "0", so self approval stays allowed.
    rules.selfApprovalAllowed = !keyIs(QStringLiteral("self_approval"), QStringLiteral("0"));
    rules.rejectionEnds = keyIs(QStringLiteral("reject_ends"), QStringLiteral("1"));
    rules.rejectionNeedsReason = keyIs(QStringLiteral("reject_reason"), QStringLiteral("1"));
    return rules;
}

WorkflowRules workflowRules()
{
    Cache &kept = cache();
    const QMutexLocker lock(&kept.mutex);
    if (!kept.rules)
        kept.rules = readWorkflowRules();
    return *kept.rules;
}

void forgetWorkflowRules()
{
    Cache &kept = cache();
    const QMutexLocker lock(&kept.mutex);
    kept.rules.reset();
}

bool isOwnRequest(const QString &requestEmployee, const QString &employeeNumber)
{
    const QString own = employeeNumber.trimmed();
    // " a12" and "A12 " match. The empty test comes first, as two empty numbers would otherwise
    // count as equal.
    return !own.isEmpty() && requestEmployee.trimmed().compare(own, Qt::CaseInsensitive) == 0;
}
