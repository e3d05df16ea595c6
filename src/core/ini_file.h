#pragma once

#include <QString>

/// Reads one value from a Windows-style INI file: sections in brackets,
/// key=value lines, names compared without regard to letter case, blanks
/// around names and values dropped, ';' comment lines, CRLF and a UTF-8 BOM
/// accepted. Values are taken literally (no list splitting, no escapes), so a
/// password such as "a,b;c=d" reads back unchanged. The file is opened afresh
/// at each call. Returns the default when the file, section or key is missing.
QString readIniValue(const QString &path, const QString &section, const QString &key, const QString &defaultValue);
/// Whether the file has a section of that name (letter case ignored).
bool iniSectionExists(const QString &path, const QString &section);
