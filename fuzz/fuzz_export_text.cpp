// The export's handling of a cell's text on arbitrary texts: the text that
// goes into the spreadsheet cell, and libxlsxwriter accepting it. The input
// is read as UTF-16, so lone surrogates and every control character occur.
// A text that fits reads back from the cell unchanged; a longer one is cut
// to the cell's limit, reads back as its beginning followed by the cut mark
// and splits no surrogate pair.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "widgets/spreadsheet_text.h"

namespace {

// Rows written to one workbook before it is closed and a new one begun.
constexpr lxw_row_t kRowsPerWorkbook = 1000;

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
        m_path =
            QFile::encodeName(QDir::temp().filePath(QStringLiteral("fuzz_export_text_%1.xlsx").arg(getpid())));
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

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// How the spreadsheet reads a cell's text: "_xHHHH_" is the character HHHH.
QString spreadsheetReading(const QString &cell)
{
    QString result;
    result.reserve(cell.size());
    for (qsizetype i = 0; i < cell.size();) {
        if (i + 7 <= cell.size() && cell.at(i) == u'_' && cell.at(i + 1) == u'x' && cell.at(i + 6) == u'_'
            && isHexDigit(cell.at(i + 2)) && isHexDigit(cell.at(i + 3)) && isHexDigit(cell.at(i + 4))
            && isHexDigit(cell.at(i + 5))) {
            result.append(QChar(char16_t(cell.mid(i + 2, 4).toUShort(nullptr, 16))));
            i += 7;
        } else {
            result.append(cell.at(i++));
        }
    }
    return result;
}

void check(bool holds)
{
    if (!holds)
        std::abort();
}

// The cell reads back as the text, or as its beginning followed by the mark.
void checkCellText(const QString &text, const QString &cell)
{
    check(cell.size() <= kSpreadsheetCellCharacters);
    check(!cell.toUtf8().contains('\0')); // libxlsxwriter would end the text there
    if (!cell.endsWith(kCutMark) || spreadsheetReading(cell) == text) {
        check(spreadsheetReading(cell) == text);
        return;
    }
    const QString kept = cell.chopped(kCutMark.size());
    const QString read = spreadsheetReading(kept);
    check(!kept.isEmpty() && text.startsWith(read));
    check(!(read.back().isHighSurrogate() && text.at(read.size()).isLowSurrogate()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // Now and then the input is repeated to a length around the cell's limit.
    const bool nearLimit = input.ConsumeIntegral<std::uint8_t>() < 16;
    const qsizetype length = kSpreadsheetCellCharacters + input.ConsumeIntegralInRange(-64, 64);
    const std::vector<std::uint8_t> bytes = input.ConsumeRemainingBytes<std::uint8_t>();
    const QString unit =
        QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.data()), qsizetype(bytes.size() / 2));
    const QString text =
        nearLimit && !unit.isEmpty() ? unit.repeated(length / unit.size() + 1).left(length) : unit;

    const QString cell = spreadsheetCellText(text);
    checkCellText(text, cell);
    static Sheet sheet;
    sheet.write(cell.toUtf8());
    return 0;
}
