#pragma once

#include <QList>

#include "widgets/grid_column.h"

/// How wide each screen draws the request grid's columns.
struct RequestColumnWidths {
    int workflow;
    int employeeNumber;
    int stage;
    int stagePosition; ///< each of 环节1 to 环节5
};

/// The columns both request lists show: the workflow, the employee, the
/// current stage and the position that decides each of the five stages.
QList<GridColumn> requestColumns(const RequestColumnWidths &widths);

/// The decision stored at each of the five stages (zt1 to zt5).
QList<GridColumn> decisionColumns(int width);
