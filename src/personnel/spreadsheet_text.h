#pragma once

#include <QString>

/// The most characters (UTF-16 code units) a spreadsheet cell holds.
constexpr qsizetype kSpreadsheetCellCharacters = 32767;

/// The text that goes into a spreadsheet cell for a grid cell's text: the
/// text itself when it fits, otherwise its beginning followed by a mark that
/// tells the reader it was cut. A cut never splits a surrogate pair.
QString spreadsheetCellText(const QString &text);
