/*
 * Keeps text and markup apart by type: a QString turning into Html is escaped, while markup()
 * stores its string unchanged. arg() and += then join pieces that are already markup, so nothing
 * is escaped twice.
 */
#include "web/html.h"

#include <vector>

QString escapedHtml(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': escaped += QStringLiteral("&amp;"); break;
        case u'<': escaped += QStringLiteral("&lt;"); break;
        case u'>': escaped += QStringLiteral("&gt;"); break;
        case u'"': escaped += QStringLiteral("&quot;"); break;
        case u'\'': escaped += QStringLiteral("&#39;"); break;
        default: escaped += c;
        }
    }
    return escaped;
}

Html::Html(const QString &text) : m_markup(escapedHtml(text)) {}

Html Html::markup(const QString &literal)
{
    Html html;
    html.m_markup = literal;
    return html;
}

Html Html::arg(std::initializer_list<Html> arguments) const
{
    const std::vector<Html> given(arguments);
    QString filled;
    filled.reserve(m_markup.size());
    for (qsizetype i = 0; i < m_markup.size(); ++i) {
        const QChar c = m_markup.at(i);
        if (c == u'%' && i + 1 < m_markup.size()) {
            // Only a digit with a matching argument is replaced; with two arguments "%3" stays, as
            // do "%0" and a final "%". One digit is read, so "%10" means the first argument
            // followed by "0".
            const int digit = m_markup.at(i + 1).digitValue();
            if (digit >= 1 && std::size_t(digit) <= given.size()) {
                filled += given[std::size_t(digit) - 1].m_markup;
                ++i;
                continue;
            }
        }
        filled += c;
    }
    return markup(filled);
}

Html &Html::operator+=(const Html &more)
{
    m_markup += more.m_markup;
    return *this;
}
