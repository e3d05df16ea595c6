/*
 * Shortens an over-long cell text so that text and mark together stay within the limit: 32767 - 6
 * = 32761 code units kept, or 32760 when the cut would split a surrogate pair.
 */
#include "personnel/spreadsheet_text.h"

namespace {
const QString kCutMark = QStringLiteral("…(已截断)");
} // namespace

QString spreadsheetCellText(const QString &text)
{
    if (text.size() <= kSpreadsheetCellCharacters)
        return text;
    qsizetype keep = kSpreadsheetCellCharacters - kCutMark.size();
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    return text.left(keep) + kCutMark;
}
