/*
 * Tells the user in one notice what the database lacks, followed by the upgrade command.
 */
#include "widgets/upgrade_notice.h"

#include "core/toolkit.h"

void tellDatabaseNeedsUpgrade(const QString &missing)
{
    toolkit().notice(missing + QStringLiteral("\n请管理员运行“quorix-admin upgrade”升级数据库。"),
                     QStringLiteral("系统提示"), BoxIcon::Information);
}
