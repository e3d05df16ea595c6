/*
 * Only shows a fixed notice; it tests nothing in the database, so the caller decides when the
 * notice applies.
 */
#include "workflow/upgrade_notice.h"

#include <QString>

#include "core/toolkit.h"

void tellDatabaseNeedsUpgrade()
{
    toolkit().notice(QStringLiteral("数据库中还没有审批记录，无法显示审批经过和等待时间。\n"
                                    "请管理员运行“quorix-admin upgrade”升级数据库。"),
                     QStringLiteral("系统提示"), BoxIcon::Information);
}
