#pragma once

#include <initializer_list>

#include <QString>

/// Markup for a page. Text becomes markup only through escaping (the
/// implicit constructor), so no stored or typed text reaches a page as
/// markup; the page's own tags are written with markup().
class Html {
public:
    Html() = default;
    /// The text, escaped for element content and quoted attribute values.
    Html(const QString &text); // NOLINT(google-explicit-constructor): escaping is the point
    /// The page's own markup, taken as it is: only for literals in this program.
    static Html markup(const QString &literal);

    /// The markup with %1 to %9 replaced in one pass by the arguments' markup
    /// (so a "%1" inside an argument stays as it is).
    Html arg(std::initializer_list<Html> arguments) const;

    Html &operator+=(const Html &more);
    friend Html operator+(Html a, const Html &b) { return a += b; }

    const QString &toString() const { return m_markup; }

private:
    QString m_markup;
};

/// The escaping of Html(text): & < > " and ' as entities.
QString escapedHtml(const QString &text);
