#include "core/parameter_lists.h"

QStringList parameterListStatement(ParameterListType type)
{
    return {QStringLiteral("select * from jbcsb"), QStringLiteral("where lx=%1").arg(static_cast<int>(type))};
}
