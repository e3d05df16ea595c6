#include "core/errors.h"

QuorixError::QuorixError(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toStdString())
{
}

const char *QuorixError::what() const noexcept { return m_utf8.c_str(); }

FieldNotFound::FieldNotFound(const QString &field)
    : QuorixError(QStringLiteral("字段“%1”不存在").arg(field)), m_field(field)
{
}

NotInEditMode::NotInEditMode()
    : QuorixError(QStringLiteral("数据集不在编辑或插入状态，不能修改字段的值"))
{
}

NoCurrentRow::NoCurrentRow()
    : QuorixError(QStringLiteral("数据集中没有记录，无法执行此操作"))
{
}

DataSetClosed::DataSetClosed()
    : QuorixError(QStringLiteral("数据集没有打开，无法执行此操作"))
{
}
