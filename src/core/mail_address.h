#pragma once

#include <QString>

/// Whether a text is one plain address a mail can be sent to, local@domain:
/// exactly one '@', both sides non-empty and made of the letters, digits and
/// the few marks an unquoted address allows. Anything that could add a
/// recipient or a header (CR, LF, commas, angle brackets, blanks, quotes,
/// control characters) makes it unsendable.
bool isSendableAddress(const QString &address);

/// A text of the database made safe for one line of a mail (subject, a line
/// of the body): line breaks and control characters become blanks.
QString singleLineText(const QString &text);

/// At most `length` UTF-16 units of the text, never half a character outside
/// the BMP: what fits a column of that width.
QString cutToWhole(const QString &text, qsizetype length);
