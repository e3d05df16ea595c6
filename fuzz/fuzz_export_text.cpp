// The export's handling of a cell's text on arbitrary texts: the text that
// goes into the spreadsheet cell, and libxlsxwriter accepting it. The input
// is read as UTF-16, so lone surrogates and every control character occur.
// A text that fits goes in unchanged; a longer one is cut to the cell's
// limit, keeps its beginning, ends in the cut mark and splits no surrogate
// pair.

#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <xlsxwriter.h>

#include "personnel/spreadsheet_text.h"

namespace {

// Texts up to twice the cell's limit.
constexpr qsizetype kLongestText = 2 * kSpreadsheetCellCharacters;
// Rows written to one workbook before it is closed and a new one begun.
constexpr lxw_row_t kRowsPerWorkbook = 20000;

// A workbook in constant memory that takes one cell per input.
class Sheet {
public:
    ~Sheet() { close(); }

    void write(const QByteArray &utf8)
    {
        if (!m_book)
            open();
        if (worksheet_write_string(m_sheet, m_row, 0, utf8.constData(), nullptr) != LXW_NO_ERROR)
            std::abort();
        if (++m_row == kRowsPerWorkbook)
            close();
    }

private:
    void open()
    {
        m_path = QFile::encodeName(
            QDir::temp().filePath(QStringLiteral("fuzz_export_text_%1.xlsx").arg(getpid())));
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        m_book = workbook_new_opt(m_path.constData(), &options);
        m_sheet = m_book ? workbook_add_worksheet(m_book, "jlbtj") : nullptr;
        if (!m_sheet)
            std::abort();
        m_row = 0;
    }

    void close()
    {
        if (!m_book)
            return;
        if (workbook_close(m_book) != LXW_NO_ERROR)
            std::abort();
        m_book = nullptr;
        QFile::remove(QFile::decodeName(m_path));
    }

    QByteArray m_path;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
    lxw_row_t m_row = 0;
};

const QString kCutMark = QStringLiteral("…(已截断)");

void checkCellText(const QString &text, const QString &cell)
{
    if (text.size() <= kSpreadsheetCellCharacters) {
        if (cell != text)
            std::abort();
        return;
    }
    const QString kept = cell.chopped(kCutMark.size());
    if (cell.size() > kSpreadsheetCellCharacters || !cell.endsWith(kCutMark)
        || !text.startsWith(kept) || kept.isEmpty()
        || (kept.back().isHighSurrogate() && text.at(kept.size()).isLowSurrogate()))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // A repeat count lets short inputs reach the cell's limit, and a little
    // beyond it.
    const int requested = input.ConsumeBool() ? input.ConsumeIntegralInRange(1, 40000) : 1;
    const std::vector<std::uint8_t> bytes = input.ConsumeRemainingBytes<std::uint8_t>();
    const QString unit = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.data()),
                                            qsizetype(bytes.size() / 2));
    const qsizetype repeats = std::clamp<qsizetype>(kLongestText / std::max<qsizetype>(unit.size(), 1),
                                                    1, requested);
    const QString text = unit.repeated(repeats);

    const QString cell = spreadsheetCellText(text);
    checkCellText(text, cell);
    static Sheet sheet;
    sheet.write(cell.toUtf8());
    return 0;
}
