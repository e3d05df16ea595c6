/*
 * Picks the text comparison by engine. The constructor prepares one case-insensitive collator, the
 * call operator chooses between it, a hand-written ASCII fold and plain equality, and indexIn runs
 * that operator along a list until the first match.
 */
#include "core/stored_text_equality.h"

#include <QLocale>

namespace {

char16_t asciiLower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

bool equalFoldingAscii(const QString &a, const QString &b)
{
    // The fold maps one code unit to one, so texts of different length cannot match.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i].unicode()) != asciiLower(b[i].unicode()))
            return false;
    }
    return true;
}

QString withoutTrailingBlanks(const QString &text)
{
    qsizetype end = text.size();
    // Strips U+0020 alone: "ab  " becomes "ab" and "  " becomes empty, but a trailing tab stays
    // and counts.
    while (end > 0 && text[end - 1] == u' ')
        --end;
    return text.left(end);
}

} // namespace

// The root collation of ICU, which en_US uses unchanged, is the one the
// PostgreSQL collation names ("und"); the C locale would bypass ICU.
StoredTextEquality::StoredTextEquality(Engine engine)
    : m_engine(engine), m_collator(QLocale(QLocale::English, QLocale::UnitedStates))
{
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

bool StoredTextEquality::operator()(const QString &a, const QString &b) const
{
    switch (m_engine) {
    case Engine::Sqlite: return equalFoldingAscii(a, b);
    case Engine::PostgreSql: return m_collator.compare(a, b) == 0;
    case Engine::MsSql: return m_collator.compare(withoutTrailingBlanks(a), withoutTrailingBlanks(b)) == 0;
    case Engine::Unknown: break;
    }
    return a == b;
}

qsizetype StoredTextEquality::indexIn(const QStringList &texts, const QString &text) const
{
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if ((*this)(texts[i], text))
            return i;
    }
    return -1;
}
