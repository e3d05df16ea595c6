#include "core/cell_store.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTime>

#include <algorithm>
#include <cstring>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSqlQuery>
#include <QTime>

namespace {
constexpr int kNumberUnits = sizeof(double) / sizeof(char16_t);
constexpr std::uint32_t kMaxLength = (1u << 28) - 1;
} // namespace

void CellStore::reset(int columnCount)
{
    m_columns = columnCount;
    m_storageRows = 0;
    m_cells.clear();
    m_rowIndex.clear();
    m_pool.clear();
}

void CellStore::pushRowIndex() { m_rowIndex.push_back(m_storageRows++); }

void CellStore::appendFrom(const QSqlQuery &query)
{
    pushRowIndex();
    for (int column = 0; column < m_columns; ++column)
        m_cells.push_back(store(query.value(column)));
}

void CellStore::beginRow() { pushRowIndex(); }

void CellStore::appendNull() { m_cells.push_back({0, static_cast<std::uint32_t>(Type::Null)}); }

void CellStore::appendInteger(qint64 number) { m_cells.push_back(storeNumber(&number, Type::Integer)); }

void CellStore::appendReal(double number) { m_cells.push_back(storeNumber(&number, Type::Real)); }

void CellStore::appendBoolean(bool flag)
{
    const qint64 number = flag ? 1 : 0;
    m_cells.push_back(storeNumber(&number, Type::Boolean));
}

void CellStore::appendText(const char *utf8, qsizetype bytes, TextKind kind)
{
    // UTF-8 never takes fewer bytes than UTF-16 takes code units: decode
    // straight into the pool and give back what was not needed.
    const std::size_t start = m_pool.size();
    m_pool.resize(start + std::size_t(bytes));
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    auto *begin = reinterpret_cast<QChar *>(m_pool.data() + start);
    const QChar *end = decoder.appendToBuffer(begin, QByteArrayView(utf8, bytes));
    const auto length = std::min<std::uint32_t>(std::uint32_t(end - begin), kMaxLength);
    m_pool.resize(start + length);
    const Type type = kind == TextKind::Date ? Type::Date : kind == TextKind::Bytes ? Type::Other : Type::Text;
    m_cells.push_back({static_cast<std::uint32_t>(start), (length << 4) | static_cast<std::uint32_t>(type)});
}

void CellStore::appendRows(const CellStore &other)
{
    // A store filled by appending alone keeps its rows in storage order.
    const auto base = static_cast<std::uint32_t>(m_pool.size());
    m_pool.insert(m_pool.end(), other.m_pool.begin(), other.m_pool.end());
    for (const std::uint32_t storageRow : other.m_rowIndex) {
        pushRowIndex();
        const auto *cells = other.m_cells.data() + std::size_t(storageRow) * m_columns;
        for (int column = 0; column < m_columns; ++column)
            m_cells.push_back({cells[column].start + base, cells[column].meta});
    }
}

void CellStore::squeeze()
{
    m_cells.shrink_to_fit();
    m_rowIndex.shrink_to_fit();
    m_pool.shrink_to_fit();
}

int CellStore::appendRow(const std::vector<QVariant> &values)
{
    pushRowIndex();
    for (int column = 0; column < m_columns; ++column)
        m_cells.push_back(store(column < int(values.size()) ? values[column] : QVariant()));
    return rowCount() - 1;
}

void CellStore::removeRow(int row)
{
    // The cells stay in the pool; only the row's place in the order goes.
    m_rowIndex.erase(m_rowIndex.begin() + row);
}

const CellStore::Cell &CellStore::cell(int row, int column) const
{
    return m_cells[std::size_t(m_rowIndex[std::size_t(row)]) * m_columns + column];
}

void CellStore::setValue(int row, int column, const QVariant &value)
{
    m_cells[std::size_t(m_rowIndex[std::size_t(row)]) * m_columns + column] = store(value);
}

bool CellStore::isNull(int row, int column) const { return typeOf(cell(row, column)) == Type::Null; }

CellStore::Cell CellStore::storeText(const QString &text, Type type)
{
    const auto length = std::min<std::uint32_t>(std::uint32_t(text.size()), kMaxLength);
    Cell c;
    c.start = static_cast<std::uint32_t>(m_pool.size());
    c.meta = (length << 4) | static_cast<std::uint32_t>(type);
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    m_pool.insert(m_pool.end(), units, units + length);
    return c;
}

CellStore::Cell CellStore::storeNumber(const void *bytes, Type type)
{
    Cell c;
    c.start = static_cast<std::uint32_t>(m_pool.size());
    c.meta = (std::uint32_t(kNumberUnits) << 4) | static_cast<std::uint32_t>(type);
    m_pool.resize(m_pool.size() + kNumberUnits);
    std::memcpy(m_pool.data() + c.start, bytes, sizeof(double));
    return c;
}

CellStore::Cell CellStore::store(const QVariant &value)
{
    if (value.isNull())
        return {0, static_cast<std::uint32_t>(Type::Null)};
    switch (value.typeId()) {
    case QMetaType::QString: return storeText(value.toString(), Type::Text);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short: {
        const qint64 number = value.toLongLong();
        return storeNumber(&number, Type::Integer);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        return storeNumber(&number, Type::Real);
    }
    case QMetaType::Bool: {
        const qint64 flag = value.toBool() ? 1 : 0;
        return storeNumber(&flag, Type::Boolean);
    }
    case QMetaType::QDate: return storeText(value.toDate().toString(Qt::ISODate), Type::Date);
    case QMetaType::QTime: return storeText(value.toTime().toString(Qt::ISODateWithMs), Type::Time);
    case QMetaType::QDateTime: return storeText(value.toDateTime().toString(Qt::ISODateWithMs), Type::DateTime);
    default: return storeText(value.toString(), Type::Other);
    }
}

QString CellStore::rawText(const Cell &c) const
{
    return QString(reinterpret_cast<const QChar *>(m_pool.data() + c.start), qsizetype(lengthOf(c)));
}

QVariant CellStore::value(int row, int column) const
{
    const Cell &c = cell(row, column);
    switch (typeOf(c)) {
    case Type::Null: return {};
    case Type::Text:
    case Type::Other: return rawText(c);
    case Type::Integer:
    case Type::Boolean: {
        qint64 number;
        std::memcpy(&number, m_pool.data() + c.start, sizeof number);
        if (typeOf(c) == Type::Boolean)
            return number != 0;
        return number;
    }
    case Type::Real: {
        double number;
        std::memcpy(&number, m_pool.data() + c.start, sizeof number);
        return number;
    }
    case Type::Date: return QDate::fromString(rawText(c), Qt::ISODate);
    case Type::Time: return QTime::fromString(rawText(c), Qt::ISODateWithMs);
    case Type::DateTime: return QDateTime::fromString(rawText(c), Qt::ISODateWithMs);
    }
    return {};
}

QString CellStore::text(int row, int column) const
{
    const Cell &c = cell(row, column);
    switch (typeOf(c)) {
    case Type::Null: return {};
    case Type::Text:
    case Type::Other:
    case Type::Date: return rawText(c);
    default: return displayText(value(row, column));
    }
}

QString CellStore::displayText(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate);
    default: return value.toString();
    }
}
