/*
 * Makes the texts of the program's errors: databaseError() turns a driver's error into a
 * DatabaseError, with an explanation in front when a text was too long, and the constructors below
 * supply fixed messages.
 */
#include "core/errors.h"

#include <QRegularExpression>
#include <QSqlError>

// The UTF-8 copy is a member because what() returns a pointer into it, which has to last as long
// as the exception. It is made from m_message, as the parameter has been moved from.
QuorixError::QuorixError(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}

const char *QuorixError::what() const noexcept { return m_utf8.c_str(); }

namespace {

// SQLSTATE of a string too long for its column (PostgreSQL reports it so).
const QString kStringTooLong = QStringLiteral("22001");

// "character varying(50)": the length the column holds, when the text names it.
QString columnLength(const QString &serverText)
{
    // Takes the first number standing alone in parentheses: "(50)" gives "50", "(10,2)" gives
    // nothing.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral(R"(\((\d+)\))")).match(serverText);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

DatabaseError databaseError(const QSqlError &error)
{
    if (error.nativeErrorCode() != kStringTooLong)
        return DatabaseError(error.text());
    const QString length = columnLength(error.databaseText());
    const QString limit = length.isEmpty() ? QString() : QStringLiteral("（最多 %1 个字符）").arg(length);
    return DatabaseError(QStringLiteral("输入的内容太长，超出了数据库允许的长度%1，没有保存。请缩短后再试。\n\n"
                                        "数据库的信息：%2")
                             .arg(limit, error.text()));
}

FieldNotFound::FieldNotFound(const QString &field)
    : QuorixError(QStringLiteral("字段“%1”不存在").arg(field)), m_field(field)
{
}

NotInEditMode::NotInEditMode() : QuorixError(QStringLiteral("数据集不在编辑或插入状态，不能修改字段的值")) {}

NoCurrentRow::NoCurrentRow() : QuorixError(QStringLiteral("数据集中没有记录，无法执行此操作")) {}

DataSetClosed::DataSetClosed() : QuorixError(QStringLiteral("数据集没有打开，无法执行此操作")) {}
