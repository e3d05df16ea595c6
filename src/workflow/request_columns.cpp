#include "workflow/request_columns.h"

namespace {

constexpr int stageCount = 5;

} // namespace

QList<GridColumn> requestColumns(const RequestColumnWidths &widths)
{
    QList<GridColumn> columns{{QStringLiteral("工作流"), QStringLiteral("工作流"), widths.workflow},
                              {QStringLiteral("Ygh"), QStringLiteral("员工工号"), widths.employeeNumber},
                              {QStringLiteral("环节"), QStringLiteral("环节"), widths.stage}};
    for (int stage = 1; stage <= stageCount; ++stage)
        columns.append(
            {QStringLiteral("t%1").arg(stage), QStringLiteral("环节%1").arg(stage), widths.stagePosition});
    return columns;
}

QList<GridColumn> decisionColumns(int width)
{
    QList<GridColumn> columns;
    for (int stage = 1; stage <= stageCount; ++stage)
        columns.append({QStringLiteral("zt%1").arg(stage), QStringLiteral("环节%1确认").arg(stage), width});
    return columns;
}
