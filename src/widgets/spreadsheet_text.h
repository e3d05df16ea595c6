#pragma once

#include <QString>

/// The most characters (UTF-16 code units) a spreadsheet cell holds.
constexpr qsizetype kSpreadsheetCellCharacters = 32767;

/// The text that goes into a spreadsheet cell for a grid cell's text.
/// A NUL character, which the workbook's XML cannot carry, becomes the
/// spreadsheet escape "_x0000_", and a text that itself reads like such an
/// escape ("_x0041_") has its underscore escaped ("_x005F_"), so that the
/// spreadsheet shows it as it is. A text longer than a cell holds keeps its beginning,
/// followed by a mark that tells the reader it was cut; a cut never splits a
/// surrogate pair or an escape.
QString spreadsheetCellText(const QString &text);
