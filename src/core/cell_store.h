#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>
#include <QVariant>

class QSqlQuery;

/// The rows of one result, kept compactly: every cell is eight bytes, a
/// whole number or a flag held in the cell itself, a text pointing into a
/// character pool; a text that repeats within a run of rows is kept once. So
/// a million-row result costs little more than its distinct text. The rows
/// live in segments of at most 65,536 rows, so that the store grows without
/// moving what it holds and a store filled elsewhere joins it as a segment.
/// Rows are addressed through an index so that deleting one does not move
/// the cells.
class CellStore {
public:
    CellStore();
    ~CellStore();
    CellStore(CellStore &&other) noexcept;
    CellStore &operator=(CellStore &&other) noexcept;

    void reset(int columnCount);
    int columnCount() const { return m_columns; }
    int rowCount() const { return static_cast<int>(m_rowIndex.size()); }

    /// Appends the current row of an active query.
    void appendFrom(const QSqlQuery &query);

    /// What a text read straight from an engine stands for.
    enum class TextKind { Text, Date, Bytes };
    /// Appending a row cell by cell, as the engines' own readers do: after
    /// beginRow(), one call per column, in order.
    void beginRow();
    void appendNull();
    void appendInteger(qint64 number);
    void appendReal(double number);
    void appendBoolean(bool flag);
    /// UTF-8 text; a date is written yyyy-MM-dd.
    void appendText(const char *utf8, qsizetype bytes, TextKind kind = TextKind::Text);
    /// Takes over every row of a store with the same columns, filled by
    /// appending alone and holding at most one segment's rows.
    void appendRows(CellStore &&other);
    /// Gives back spare capacity and forgets the repeated texts.
    void squeeze();

    /// Appends a row of values (one per column); returns its row number.
    int appendRow(const std::vector<QVariant> &values);
    void removeRow(int row);

    QVariant value(int row, int column) const;
    QString text(int row, int column) const;
    bool isNull(int row, int column) const;
    void setValue(int row, int column, const QVariant &value);

    /// How a value reads as text: NULL as empty text, numbers in their
    /// shortest decimal form, date-times as "yyyy-MM-dd hh:mm:ss".
    static QString displayText(const QVariant &value);

    /// The most rows one segment holds.
    static constexpr int kSegmentRows = 1 << 16;

private:
    enum class Type : std::uint8_t {
        Null,
        Text,
        Integer,
        Real,
        Boolean,
        Date,
        Time,
        DateTime,
        Other,
        SmallInteger
    };
    struct Cell {
        std::uint32_t start = 0; // into the pool; a small integer or a flag itself
        std::uint32_t meta = 0;  // type in the low 4 bits, length above
    };
    struct Segment {
        std::vector<Cell> cells; // row-major
        std::vector<char16_t> pool;
        int rows = 0;
        bool adopted = false; // taken over whole: grows no more
    };
    struct TextCache;

    Segment &writableSegment();
    static Cell store(Segment &segment, const QVariant &value);
    static Cell storeText(Segment &segment, const QString &text, Type type);
    static Cell storeNumber(Segment &segment, const void *bytes, Type type);
    static Cell storeInteger(Segment &segment, qint64 number);
    void pushRow();
    void push(Cell cell) { m_segments.back().cells.push_back(cell); }
    const Segment &segmentOf(int row) const;
    const Cell &cell(int row, int column) const;
    static Type typeOf(const Cell &c) { return static_cast<Type>(c.meta & 0xF); }
    static std::uint32_t lengthOf(const Cell &c) { return c.meta >> 4; }
    static QString rawText(const Segment &segment, const Cell &c);
    static QVariant valueOf(const Segment &segment, const Cell &c);

    int m_columns = 0;
    std::vector<Segment> m_segments;
    std::vector<std::uint32_t> m_rowIndex;  // visible row -> segment << 16 | row in it
    std::unique_ptr<TextCache> m_textCache; // while appending texts
};
