#pragma once

#include <cstdint>
#include <vector>

#include <QString>
#include <QVariant>

class QSqlQuery;

/// The rows of one result, kept compactly: every cell is eight bytes pointing
/// into one character pool, so a million-row result costs little more than
/// its text. Rows are addressed through an index so that deleting one does
/// not move the cells.
class CellStore {
public:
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
    /// Appends every row of another store with the same columns.
    void appendRows(const CellStore &other);
    /// Gives back spare capacity.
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

private:
    enum class Type : std::uint8_t { Null, Text, Integer, Real, Boolean, Date, Time, DateTime, Other };
    struct Cell {
        std::uint32_t start = 0;
        std::uint32_t meta = 0; // type in the low 4 bits, length above
    };

    Cell store(const QVariant &value);
    Cell storeText(const QString &text, Type type);
    Cell storeNumber(const void *bytes, Type type);
    void pushRowIndex();
    const Cell &cell(int row, int column) const;
    static Type typeOf(const Cell &c) { return static_cast<Type>(c.meta & 0xF); }
    static std::uint32_t lengthOf(const Cell &c) { return c.meta >> 4; }
    QString rawText(const Cell &c) const;

    int m_columns = 0;
    std::uint32_t m_storageRows = 0;
    std::vector<Cell> m_cells;              // row-major, by storage row
    std::vector<std::uint32_t> m_rowIndex;  // visible row -> storage row
    std::vector<char16_t> m_pool;
};
