/*
 * Looks up a value or a section name in an INI file, which is read whole at each call; nothing is
 * kept in between. Both public functions split the text at line feeds, trim each line and leave
 * the recognition of headers to sectionName(). The pieces are views into that text until
 * unquoted() copies the value out.
 */
#include "core/ini_file.h"

#include <QFile>
#include <QStringList>

namespace {

// Blanks as the Windows profile functions drop them around names and values.
bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; }

// The carriage return counts as a blank, so lines ending in CRLF lose it here. Text made up of
// blanks gives an empty view.
QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool isComment(QStringView line) { return line.startsWith(u';') || line.startsWith(u'#'); }

// "[ name ]" gives "name"; anything else is no section header.
bool sectionName(QStringView line, QStringView *name)
{
    if (!line.startsWith(u'['))
        return false;
    // The first bracket closes the name: "[a]b]" gives "a", and what follows is ignored.
    const qsizetype close = line.indexOf(u']');
    if (close < 0)
        return false;
    *name = trimBlanks(line.mid(1, close - 1));
    return true;
}

QString unquoted(QStringView value)
{
    // The length test keeps a single quote character from serving as both ends. One pair is
    // removed, so quotes can protect outer blanks: "\" x \"" keeps both of them.
    if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        value = value.mid(1, value.size() - 2);
    return value.toString();
}

QString readFile(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    if (!*ok)
        return {};
    QByteArray bytes = file.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return QString::fromUtf8(bytes);
}

} // namespace

QString readIniValue(const QString &path, const QString &section, const QString &key, const QString &defaultValue)
{
    bool readable = false;
    const QString content = readFile(path, &readable);
    if (!readable)
        return defaultValue;

    bool inSection = false;
    for (QStringView rawLine : QStringTokenizer(content, u'\n')) {
        const QStringView line = trimBlanks(rawLine);
        if (line.isEmpty() || isComment(line))
            continue;
        QStringView name;
        if (sectionName(line, &name)) {
            // Only the first section of that name counts.
            if (inSection)
                return defaultValue;
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        // The first equals sign divides the line, so "key=c=d" has the value "c=d". A line without
        // one, or with nothing before it, is skipped.
        const qsizetype equals = line.indexOf(u'=');
        if (equals <= 0)
            continue;
        // The first matching key wins. An empty value is returned as empty text, not as the
        // default.
        if (trimBlanks(line.first(equals)).compare(key, Qt::CaseInsensitive) == 0)
            return unquoted(trimBlanks(line.mid(equals + 1)));
    }
    return defaultValue;
}

bool iniSectionExists(const QString &path, const QString &section)
{
    bool readable = false;
    const QString content = readFile(path, &readable);
    // An unreadable file gives empty text, which holds no header, so the answer is false.
    for (QStringView rawLine : QStringTokenizer(content, u'\n')) {
        QStringView name;
        if (sectionName(trimBlanks(rawLine), &name) && name.compare(section, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}
