/*
 * Keeps a table of values in compact form and gives them back as QVariant or as display text. A
 * cell is two 32-bit numbers: meta holds type and length, start holds a small value itself or an
 * offset into its segment's pool. Segments own cells and pool, while m_rowIndex holds the order of
 * the rows and where each lies. Rows come in whole, or value by value after beginRow; store and
 * valueOf convert in the two directions. reset has to set the column count first, since a cell's
 * position is computed from it.
 */
#include "core/cell_store.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QTime>

namespace {
// An eight-byte number takes 8 / 2 = 4 units of the pool.
constexpr int kNumberUnits = sizeof(double) / sizeof(char16_t);
// The length shares the 32 bits of meta with a four-bit type, which leaves 28 bits for it.
constexpr std::uint32_t kMaxLength = (1u << 28) - 1;
} // namespace

// Lets equal short texts of one segment share a cell and its pool units. The cells hold offsets
// into that segment's pool, so the cache is of no use for another segment and is cleared when the
// segment changes.
struct CellStore::TextCache {
    // Direct-mapped: a text takes the slot of its hash, so a lookup is one
    // comparison and a text that keeps coming back stays.
    static constexpr std::size_t kSlots = 4096;
    static constexpr qsizetype kLongest = 64; // bytes; longer texts are not kept
    struct Slot {
        std::uint64_t hash = 0;
        std::uint32_t keyStart = 0;
        std::uint32_t keyLength = 0;
        Cell cell;
        bool used = false;
    };
    std::vector<Slot> entries = std::vector<Slot>(kSlots);
    std::vector<char> keys;
    std::size_t segment = 0;

    void clear(std::size_t forSegment)
    {
        std::fill(entries.begin(), entries.end(), Slot());
        keys.clear();
        segment = forSegment;
    }
};

namespace {

// FNV-1a with the kind mixed into the start value. Each step is reversible, so the same bytes
// under two kinds never give the same hash; appendText relies on this, as it compares hash and
// bytes but not the kind, and a shared cell carries its type.
std::uint64_t textHash(const char *bytes, qsizetype length, unsigned kind)
{
    std::uint64_t hash = 14695981039346656037ull ^ kind;
    for (qsizetype i = 0; i < length; ++i)
        hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 1099511628211ull;
    return hash;
}

bool fitsInCell(qint64 number)
{
    return number >= std::numeric_limits<std::int32_t>::min()
           && number <= std::numeric_limits<std::int32_t>::max();
}

} // namespace

CellStore::CellStore() = default;
CellStore::~CellStore() = default;
CellStore::CellStore(CellStore &&other) noexcept = default;
CellStore &CellStore::operator=(CellStore &&other) noexcept = default;

void CellStore::reset(int columnCount)
{
    m_columns = columnCount;
    m_segments.clear();
    m_rowIndex.clear();
    m_textCache.reset();
}

// A new segment is begun when there is none, when the last one is full, or when it was adopted
// whole from another store.
CellStore::Segment &CellStore::writableSegment()
{
    if (m_segments.empty() || m_segments.back().adopted || m_segments.back().rows == kSegmentRows)
        m_segments.emplace_back();
    return m_segments.back();
}

// Registers a row before its cells exist; the caller must then add exactly m_columns cells. The
// place has the segment in the upper 16 bits and the row within it in the lower: segment 2, row 5
// gives 2 * 65536 + 5 = 131077.
void CellStore::pushRow()
{
    Segment &segment = writableSegment();
    m_rowIndex.push_back(std::uint32_t(m_segments.size() - 1) << 16 | std::uint32_t(segment.rows));
    ++segment.rows;
}

void CellStore::appendFrom(const QSqlQuery &query)
{
    pushRow();
    Segment &segment = m_segments.back();
    for (int column = 0; column < m_columns; ++column)
        segment.cells.push_back(store(segment, query.value(column)));
}

// Has to come before the append calls for single values, which write to the last segment and do
// not create one.
void CellStore::beginRow() { pushRow(); }

void CellStore::appendNull() { push({0, static_cast<std::uint32_t>(Type::Null)}); }

void CellStore::appendInteger(qint64 number) { push(storeInteger(m_segments.back(), number)); }

void CellStore::appendReal(double number) { push(storeNumber(m_segments.back(), &number, Type::Real)); }

void CellStore::appendBoolean(bool flag) { push({flag ? 1u : 0u, static_cast<std::uint32_t>(Type::Boolean)}); }

void CellStore::appendText(const char *utf8, qsizetype bytes, TextKind kind)
{
    const Type type = kind == TextKind::Date ? Type::Date : kind == TextKind::Bytes ? Type::Other : Type::Text;
    Segment &segment = m_segments.back();
    TextCache::Slot *slot = nullptr;
    std::uint64_t hash = 0;
    if (bytes <= TextCache::kLongest) {
        if (!m_textCache)
            m_textCache = std::make_unique<TextCache>();
        // Also cleared once the key bytes pass 1 MiB: a replaced slot leaves its old key behind in
        // keys, so they only grow until then.
        if (m_textCache->segment != m_segments.size() - 1 || m_textCache->keys.size() > (1u << 20))
            m_textCache->clear(m_segments.size() - 1);
        hash = textHash(utf8, bytes, unsigned(type));
        slot = &m_textCache->entries[hash % TextCache::kSlots];
        if (slot->used && slot->hash == hash && slot->keyLength == std::uint32_t(bytes)
            && std::memcmp(m_textCache->keys.data() + slot->keyStart, utf8, std::size_t(bytes)) == 0) {
            // The new cell points at the units already in the pool. Sharing holds because setValue
            // replaces a cell and never overwrites pool units.
            push(slot->cell);
            return;
        }
    }

    // UTF-8 never takes fewer bytes than UTF-16 takes code units: decode
    // straight into the pool and give back what was not needed.
    std::vector<char16_t> &pool = segment.pool;
    // Two Chinese characters of three bytes each reserve 6 units here, decode to 2, and the resize
    // below gives 4 back.
    const std::size_t start = pool.size();
    pool.resize(start + std::size_t(bytes));
    // Stateless, so an incomplete sequence at the end is not held back for a next call; a leading
    // byte order mark stays part of the text.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    auto *begin = reinterpret_cast<QChar *>(pool.data() + start);
    const QChar *end = decoder.appendToBuffer(begin, QByteArrayView(utf8, bytes));
    const auto length = std::min<std::uint32_t>(std::uint32_t(end - begin), kMaxLength);
    pool.resize(start + length);
    const Cell cell{static_cast<std::uint32_t>(start), (length << 4) | static_cast<std::uint32_t>(type)};
    push(cell);
    // The slot takes the size of keys as its key's start, so it must be filled before the bytes
    // are appended.
    if (slot) {
        *slot = {hash, std::uint32_t(m_textCache->keys.size()), std::uint32_t(bytes), cell, true};
        m_textCache->keys.insert(m_textCache->keys.end(), utf8, utf8 + bytes);
    }
}

// Takes over the rows of a store with a single segment and the same column count, and leaves that
// store empty but ready for more rows of the same width.
void CellStore::appendRows(CellStore &&other)
{
    if (other.rowCount() == 0)
        return;
    Q_ASSERT(other.m_segments.size() == 1 && other.m_columns == m_columns);
    Segment &incoming = other.m_segments.front();
    // A large run of rows joins as it is; a few rows are copied, so that a
    // slow trickle does not make a segment of every handful.
    constexpr int kCopiedRows = 1024;
    if (incoming.rows >= kCopiedRows) {
        const auto index = std::uint32_t(m_segments.size());
        for (int row = 0; row < incoming.rows; ++row)
            m_rowIndex.push_back(index << 16 | std::uint32_t(row));
        // Makes writableSegment open a new segment for the next single row instead of adding to
        // this one.
        incoming.adopted = true;
        m_segments.push_back(std::move(incoming));
    } else {
        for (int row = 0; row < incoming.rows; ++row) {
            pushRow();
            Segment &segment = m_segments.back();
            const Cell *cells = incoming.cells.data() + std::size_t(row) * m_columns;
            // Cells cannot be copied as they are: their offsets mean nothing in another segment's
            // pool, so each value is read out and stored again.
            for (int column = 0; column < m_columns; ++column)
                segment.cells.push_back(store(segment, valueOf(incoming, cells[column])));
        }
    }
    other.reset(m_columns);
}

// For a store that is complete for now: spare capacity goes back and the cache is dropped. A later
// appendText builds a new cache.
void CellStore::squeeze()
{
    for (Segment &segment : m_segments) {
        segment.cells.shrink_to_fit();
        segment.pool.shrink_to_fit();
    }
    m_rowIndex.shrink_to_fit();
    m_textCache.reset();
}

// Missing values at the end become null and surplus ones are ignored, so the row has exactly
// m_columns cells.
int CellStore::appendRow(const std::vector<QVariant> &values)
{
    pushRow();
    Segment &segment = m_segments.back();
    for (int column = 0; column < m_columns; ++column)
        segment.cells.push_back(store(segment, column < int(values.size()) ? values[column] : QVariant()));
    return rowCount() - 1;
}

void CellStore::removeRow(int row)
{
    // The cells stay in their segment; only the row's place in the order goes.
    m_rowIndex.erase(m_rowIndex.begin() + row);
}

const CellStore::Segment &CellStore::segmentOf(int row) const
{
    return m_segments[m_rowIndex[std::size_t(row)] >> 16];
}

const CellStore::Cell &CellStore::cell(int row, int column) const
{
    // With 3 columns, place 131077 and column 1 this is cell 5 * 3 + 1 = 16 of segment 2.
    const std::uint32_t place = m_rowIndex[std::size_t(row)];
    return m_segments[place >> 16].cells[std::size_t(place & 0xFFFF) * m_columns + column];
}

// A value that needs the pool is added at its end; the units of the old value stay there unused.
void CellStore::setValue(int row, int column, const QVariant &value)
{
    const std::uint32_t place = m_rowIndex[std::size_t(row)];
    Segment &segment = m_segments[place >> 16];
    segment.cells[std::size_t(place & 0xFFFF) * m_columns + column] = store(segment, value);
}

bool CellStore::isNull(int row, int column) const { return typeOf(cell(row, column)) == Type::Null; }

CellStore::Cell CellStore::storeText(Segment &segment, const QString &text, Type type)
{
    const auto length = std::min<std::uint32_t>(std::uint32_t(text.size()), kMaxLength);
    Cell c;
    c.start = static_cast<std::uint32_t>(segment.pool.size());
    c.meta = (length << 4) | static_cast<std::uint32_t>(type);
    const auto *units = reinterpret_cast<const char16_t *>(text.utf16());
    segment.pool.insert(segment.pool.end(), units, units + length);
    return c;
}

// Copied bytewise because the pool is only aligned for char16_t, not for a double or qint64.
// Serves both types, each eight bytes long.
CellStore::Cell CellStore::storeNumber(Segment &segment, const void *bytes, Type type)
{
    Cell c;
    c.start = static_cast<std::uint32_t>(segment.pool.size());
    c.meta = (std::uint32_t(kNumberUnits) << 4) | static_cast<std::uint32_t>(type);
    segment.pool.resize(segment.pool.size() + kNumberUnits);
    std::memcpy(segment.pool.data() + c.start, bytes, sizeof(double));
    return c;
}

CellStore::Cell CellStore::storeInteger(Segment &segment, qint64 number)
{
    // A number in the 32-bit range lives in start itself and takes no pool space: -1 is kept as
    // 0xFFFFFFFF and valueOf casts it back to -1.
    if (fitsInCell(number))
        return {static_cast<std::uint32_t>(static_cast<std::int32_t>(number)),
                static_cast<std::uint32_t>(Type::SmallInteger)};
    return storeNumber(segment, &number, Type::Integer);
}

CellStore::Cell CellStore::store(Segment &segment, const QVariant &value)
{
    if (value.isNull())
        return {0, static_cast<std::uint32_t>(Type::Null)};
    switch (value.typeId()) {
    case QMetaType::QString: return storeText(segment, value.toString(), Type::Text);
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short: return storeInteger(segment, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        return storeNumber(segment, &number, Type::Real);
    }
    case QMetaType::Bool: return {value.toBool() ? 1u : 0u, static_cast<std::uint32_t>(Type::Boolean)};
    // Dates and times are kept as ISO text, in the same formats valueOf parses; a change here
    // needs the same change there.
    case QMetaType::QDate: return storeText(segment, value.toDate().toString(Qt::ISODate), Type::Date);
    case QMetaType::QTime: return storeText(segment, value.toTime().toString(Qt::ISODateWithMs), Type::Time);
    case QMetaType::QDateTime:
        return storeText(segment, value.toDateTime().toString(Qt::ISODateWithMs), Type::DateTime);
    // The original type is not kept: such a value comes back from valueOf as a QString.
    default: return storeText(segment, value.toString(), Type::Other);
    }
}

QString CellStore::rawText(const Segment &segment, const Cell &c)
{
    return QString(reinterpret_cast<const QChar *>(segment.pool.data() + c.start), qsizetype(lengthOf(c)));
}

QVariant CellStore::valueOf(const Segment &segment, const Cell &c)
{
    switch (typeOf(c)) {
    case Type::Null: return {};
    case Type::Text:
    case Type::Other: return rawText(segment, c);
    // Widened to qint64, so callers get the same type whichever way the integer was stored.
    case Type::SmallInteger: return qint64(static_cast<std::int32_t>(c.start));
    case Type::Boolean: return c.start != 0;
    case Type::Integer: {
        qint64 number;
        std::memcpy(&number, segment.pool.data() + c.start, sizeof number);
        return number;
    }
    case Type::Real: {
        double number;
        std::memcpy(&number, segment.pool.data() + c.start, sizeof number);
        return number;
    }
    case Type::Date: return QDate::fromString(rawText(segment, c), Qt::ISODate);
    case Type::Time: return QTime::fromString(rawText(segment, c), Qt::ISODateWithMs);
    case Type::DateTime: return QDateTime::fromString(rawText(segment, c), Qt::ISODateWithMs);
    }
    return {};
}

QVariant CellStore::value(int row, int column) const { return valueOf(segmentOf(row), cell(row, column)); }

// Skips the detour through QVariant where the pool already holds the text to show. Times and
// date-times go through displayText, which drops the milliseconds they are stored with.
QString CellStore::text(int row, int column) const
{
    const Cell &c = cell(row, column);
    switch (typeOf(c)) {
    case Type::Null: return {};
    case Type::Text:
    case Type::Other:
    case Type::Date: return rawText(segmentOf(row), c);
    case Type::SmallInteger: return QString::number(static_cast<std::int32_t>(c.start));
    default: return displayText(value(row, column));
    }
}

QString CellStore::displayText(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Double:
    // The fewest digits that give the same number back, without an exponent: 0.1 shows as 0.1 and
    // 1e-7 as 0.0000001.
    case QMetaType::Float: return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QDate: return value.toDate().toString(Qt::ISODate);
    default: return value.toString();
    }
}
