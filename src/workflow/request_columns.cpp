/*
 * Builds the column lists of the request grids. The stage columns come from
 * RequestStage::decidable(), so a change there reaches both functions.
 */
#include "workflow/request_columns.h"

#include "core/request_stage.h"

QList<GridColumn> requestColumns(const RequestColumnWidths &widths)
{
    QList<GridColumn> columns{{QStringLiteral("工作流"), QStringLiteral("工作流"), widths.workflow},
                              {QStringLiteral("Ygh"), QStringLiteral("员工工号"), widths.employeeNumber},
                              {QStringLiteral("环节"), QStringLiteral("环节"), widths.stage}};
    // A stage whose text() is 2 is headed 环节2; its position column supplies the cells.
    for (const RequestStage stage : RequestStage::decidable())
        columns.append({stage.positionColumn(), QStringLiteral("环节") + stage.text(), widths.stagePosition});
    return columns;
}

QList<GridColumn> decisionColumns(int width)
{
    QList<GridColumn> columns;
    // Same stages in the same order as above, so the two lists can be joined; stage 2 is headed
    // 环节2确认 here.
    for (const RequestStage stage : RequestStage::decidable())
        columns.append({stage.decisionColumn(), QStringLiteral("环节%1确认").arg(stage.text()), width});
    return columns;
}
