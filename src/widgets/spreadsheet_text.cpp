#include "widgets/spreadsheet_text.h"

#include <QStringView>

namespace {

const QString kCutMark = QStringLiteral("…(已截断)");

// The spreadsheet reads "_xHHHH_" as the character HHHH, from the left.
constexpr qsizetype kEscapeLength = 7;
const QString kEscapedUnderscore = QStringLiteral("_x005F_");
const QString kEscapedNul = QStringLiteral("_x0000_");

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "_x" and four hex digits at `at`: with a closing "_" the spreadsheet would
// read them as an escape.
bool escapePrefixAt(QStringView text, qsizetype at)
{
    if (at + kEscapeLength - 1 > text.size() || text[at] != u'_' || text[at + 1] != u'x')
        return false;
    for (qsizetype digit = at + 2; digit < at + 6; ++digit) {
        if (!isHexDigit(text[digit]))
            return false;
    }
    return true;
}

bool escapeAt(QStringView text, qsizetype at)
{
    return escapePrefixAt(text, at) && at + kEscapeLength <= text.size() && text[at + kEscapeLength - 1] == u'_';
}

// libxlsxwriter writes the other control characters as escapes itself, but
// takes a NUL for the end of the text. An underscore that could begin an
// escape is escaped itself, so that nothing written next to it can turn it
// into one.
QString escaped(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] == u'\0')
            result += kEscapedNul;
        else if (escapePrefixAt(text, at))
            result += kEscapedUnderscore;
        else
            result += text[at];
    }
    return result;
}

// A cut before `keep` that would fall inside an escape goes before it.
qsizetype cutBeforeEscape(QStringView cell, qsizetype keep)
{
    for (qsizetype at = 0; at < keep;) {
        if (!escapeAt(cell, at)) {
            ++at;
            continue;
        }
        if (at + kEscapeLength > keep)
            return at;
        at += kEscapeLength;
    }
    return keep;
}

} // namespace

QString spreadsheetCellText(const QString &text)
{
    const QString cell = escaped(text);
    if (cell.size() <= kSpreadsheetCellCharacters)
        return cell;
    qsizetype keep = kSpreadsheetCellCharacters - kCutMark.size();
    if (cell.at(keep - 1).isHighSurrogate())
        --keep;
    keep = cutBeforeEscape(cell, keep);
    return cell.left(keep) + kCutMark;
}
