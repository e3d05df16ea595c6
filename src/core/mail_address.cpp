#include "core/mail_address.h"

namespace {

// The characters of an unquoted local part or domain besides letters and
// digits (the "atext" of an address; '.' separates its atoms).
bool isAddressMark(char16_t c)
{
    static const QString marks = QStringLiteral("!#$%&'*+-/=?^_`{|}~.");
    return marks.contains(QChar(c));
}

bool isAddressCharacter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || isAddressMark(c);
}

// One side of the '@': atoms of address characters joined by single dots.
bool isDotAtom(QStringView part)
{
    if (part.isEmpty() || part.startsWith(u'.') || part.endsWith(u'.') || part.contains(u".."))
        return false;
    for (const QChar c : part) {
        if (!isAddressCharacter(c.unicode()))
            return false;
    }
    return true;
}

bool breaksTheLine(QChar c)
{
    return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
           || c.category() == QChar::Separator_Paragraph;
}

} // namespace

bool isSendableAddress(const QString &address)
{
    const qsizetype at = address.indexOf(u'@');
    if (at < 0 || address.indexOf(u'@', at + 1) >= 0)
        return false;
    const QStringView text(address);
    return isDotAtom(text.left(at)) && isDotAtom(text.mid(at + 1));
}

QString singleLineText(const QString &text)
{
    QString line = text;
    for (QChar &c : line) {
        if (breaksTheLine(c))
            c = u' ';
    }
    return line;
}

QString cutToWhole(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    return text.left(text.at(length - 1).isHighSurrogate() ? length - 1 : length);
}
