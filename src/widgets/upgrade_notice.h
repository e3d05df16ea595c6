#pragma once

#include <QString>

/// What a database without the decision trail lacks.
inline const QString trailMissingText = QStringLiteral("数据库中还没有审批记录，无法显示审批经过和等待时间。");

/// Tells the user, in one notice, what the database lacks (`missing`, a
/// table that an upgrade adds) and which set-up command adds it.
void tellDatabaseNeedsUpgrade(const QString &missing = trailMissingText);
