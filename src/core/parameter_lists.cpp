/*
 * Builds the select for one jbcsb list, filtered by the enum's number, and hands position edits to
 * recordPostsOf().
 */
#include "core/parameter_lists.h"

#include "core/settings_trail.h"

QStringList parameterListStatement(ParameterListType type)
{
    return {QStringLiteral("select * from jbcsb"), QStringLiteral("where lx=%1").arg(static_cast<int>(type))};
}

void recordPositionEdits(DataSet &entries)
{
    const QString name = QStringLiteral("mc");
    recordPostsOf(entries, SettingObject::Position, name, {name});
}
