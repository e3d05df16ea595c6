/*
 * Builds the column list shared by the employee grids: field names and titles are fixed here, and
 * the caller supplies just the widths.
 */
#include "personnel/employee_grid_columns.h"

#include <utility>

#include <QString>

// The field table takes its length from EmployeeColumnWidths. One entry too many does not compile,
// but one too few does, leaving a last column without field or title, so change both together.
QList<GridColumn> employeeGridColumns(const EmployeeColumnWidths &widths)
{
    // The e-mail column shows its field name as its title.
    const std::array<std::pair<QString, QString>, std::tuple_size_v<EmployeeColumnWidths>> fields{{
        {QStringLiteral("Ygh"), QStringLiteral("员工号")},
        {QStringLiteral("Xm"), QStringLiteral("姓名")},
        {QStringLiteral("Xb"), QStringLiteral("性别")},
        {QStringLiteral("Zzmm"), QStringLiteral("政治面貌")},
        {QStringLiteral("Xl"), QStringLiteral("学历")},
        {QStringLiteral("Qsrq"), QStringLiteral("出生日期")},
        {QStringLiteral("Ssbm"), QStringLiteral("所属部门")},
        {QStringLiteral("Sfzh"), QStringLiteral("身份证号")},
        {QStringLiteral("Rzsj"), QStringLiteral("入职时间")},
        {QStringLiteral("Zw"), QStringLiteral("职务")},
        {QStringLiteral("Zc"), QStringLiteral("职称")},
        {QStringLiteral("Email"), QString()},
        {QStringLiteral("Sjhm"), QStringLiteral("手机")},
        {QStringLiteral("Gdlxdh"), QStringLiteral("固定联系电话")},
        {QStringLiteral("Jtzz"), QStringLiteral("家庭住址")},
    }};
    QList<GridColumn> columns;
    // Width and field are matched by position alone: widths[7] is the eighth width and goes to
    // Sfzh.
    for (std::size_t i = 0; i < fields.size(); ++i)
        columns.append({fields[i].first, fields[i].second, widths[i]});
    return columns;
}
