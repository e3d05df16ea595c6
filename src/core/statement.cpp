/*
 * Finds the :name parameters of an SQL text and runs statements with values bound to them. Listing
 * the names and rewriting them as $1, $2, ... rest on the same scan, so both agree on what counts
 * as a parameter. Names and values are paired by index, and these functions compare names without
 * regard to case.
 */
#include "core/statement.h"

#include <algorithm>

#include <QSqlQuery>

namespace {

// ASCII only, so a Chinese character directly after a parameter ends its name.
bool isPlaceholderChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

struct Placeholder {
    qsizetype start;  // the colon
    qsizetype length; // the colon included
};

// Every :name outside quoted text and identifiers, in order.
std::vector<Placeholder> findPlaceholders(const QString &text)
{
    std::vector<Placeholder> found;
    // The character that closes the current quoted stretch; null outside of one.
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            // A doubled quote needs no special case: in 'it''s :x' the second quote closes the
            // text and the third opens it again, so :x stays quoted.
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'[') {
            quote = c == u'[' ? QChar(u']') : c;
            continue;
        }
        if (c != u':' || i + 1 >= text.size())
            continue;
        // Steps over both colons; otherwise the second one in "a::int" would start a parameter
        // called int.
        if (text[i + 1] == u':') {
            ++i;
            continue;
        }
        qsizetype end = i + 1;
        while (end < text.size() && isPlaceholderChar(text[end]))
            ++end;
        if (end > i + 1) {
            found.push_back({i, end - i});
            // The loop's own ++i then goes on with the character after the name.
            i = end - 1;
        }
    }
    return found;
}

} // namespace

QVariant StatementWithValues::valueOf(const QString &name) const
{
    // An unknown name gives an invalid value, just as a bound NULL does. The list of values must
    // be as long as the list of names.
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return values[std::size_t(i)];
    }
    return {};
}

QStringList placeholderNames(const QString &text)
{
    QStringList names;
    for (const Placeholder &placeholder : findPlaceholders(text)) {
        const QString name = text.mid(placeholder.start + 1, placeholder.length - 1);
        if (!names.contains(name, Qt::CaseInsensitive))
            names.append(name);
    }
    return names;
}

QString numberedPlaceholders(const QString &text, const QStringList &names)
{
    QString result;
    // The end of the text already carried over to the result; the part after the last parameter is
    // added behind the loop.
    qsizetype copied = 0;
    for (const Placeholder &placeholder : findPlaceholders(text)) {
        const QString name = text.mid(placeholder.start + 1, placeholder.length - 1);
        result += QStringView(text).mid(copied, placeholder.start - copied);
        // Counts from 1. With the names x and y, "a = :x or b = :y or c = :X" becomes "a = $1 or b
        // = $2 or c = $1". A name that is not in the list would get the number after the last, so
        // pass the names that placeholderNames gives for this text.
        const auto number =
            std::find_if(names.begin(), names.end(),
                         [&](const QString &n) { return n.compare(name, Qt::CaseInsensitive) == 0; })
            - names.begin() + 1;
        result += u'$' + QString::number(number);
        copied = placeholder.start + placeholder.length;
    }
    result += QStringView(text).mid(copied);
    return result;
}

QVariant bindableValue(const QVariant &value)
{
    return value.isValid() ? value : QVariant(QMetaType::fromType<QString>());
}

bool execWithValues(QSqlQuery &query, const StatementWithValues &statement)
{
    if (statement.names.isEmpty())
        return query.exec(statement.text);
    if (!query.prepare(statement.text))
        return false;
    for (qsizetype i = 0; i < statement.names.size(); ++i)
        query.bindValue(u':' + statement.names[i], bindableValue(statement.values[std::size_t(i)]));
    return query.exec();
}
