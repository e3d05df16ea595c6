/*
 * Puts the core's rules for deciding a request to the user through the toolkit's boxes and keeps
 * no state.
 */
#include "workflow/decision_questions.h"

#include "core/request_road.h"
#include "core/toolkit.h"

bool testStageTellingUser(const DataSet &requests, RequestStage stage)
{
    const StageStanding standing = stageStanding(requests, stage);
    if (!standing.notice.isEmpty())
        toolkit().notice(standing.notice, QStringLiteral("系统提示"), BoxIcon::Warning);
    return standing.test == StageTest::Holds;
}

std::optional<QString> reasonFor(const QString &decision)
{
    // Empty text means no reason is needed, while nullopt means the user cancelled; callers must
    // tell the two apart.
    if (!needsReason(decision))
        return QString();
    QString prompt = QStringLiteral("请输入驳回的原因：");
    for (;;) {
        const std::optional<QString> reason = toolkit().askText(prompt, QStringLiteral("驳回原因"));
        if (!reason)
            return std::nullopt;
        // The trimmed text is both tested and returned, so outer blanks neither count as content
        // nor reach the caller.
        const QString given = reason->trimmed();
        switch (reasonFault(given)) {
        case ReasonFault::None: return given;
        case ReasonFault::Blank: prompt = QStringLiteral("驳回的原因不能为空，请输入驳回的原因："); break;
        case ReasonFault::TooLong:
            prompt = QStringLiteral("驳回的原因最多%1个字，请缩短后重新输入：").arg(longestReason);
            break;
        }
    }
}
