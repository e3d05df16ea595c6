#pragma once

#include <QStringList>

// The faces printed pages ask for. The Windows names come first, where they are
// installed. Elsewhere the Ming (Song) and Kai faces of AR PL stand in: their
// character maps lead a PDF's text layer to the ideographs. Noto CJK, the last
// resort, shares glyphs with the look-alike radicals, and with it 工 reads back
// as the radical ⼯ and searches fail.

/// 宋体 and its stand-ins. `latinFace`, when given, is asked for before the
/// Chinese stand-ins, so that Latin runs come from it.
QStringList songFamilies(const QString &latinFace = {});

/// 楷体_GB2312 and its stand-ins.
QStringList kaiFamilies();
