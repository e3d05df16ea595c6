/*
 * Turns an optional warning about storing the value into a message box and a yes or no answer.
 */
#include "widgets/password_column_notice.h"

#include "core/data_module.h"
#include "core/password_column.h"
#include "core/toolkit.h"

bool passwordColumnTakes(const QString &table, const QString &value)
{
    const std::optional<QString> warning = passwordColumnWarning(dataModule().connection(), table, value);
    if (warning)
        toolkit().notice(*warning, QStringLiteral("系统提示"), BoxIcon::Warning);
    return !warning;
}
