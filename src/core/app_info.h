#pragma once

#include <QString>

/// The title of the application: task-bar text, caption of plain notices and
/// of the error box.
inline QString applicationTitle() { return QStringLiteral("动态分布的工作流管理系统"); }
