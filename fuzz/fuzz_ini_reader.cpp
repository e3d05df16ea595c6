// Reads values from arbitrary SysConfig.ini contents. The first bytes choose
// the section and key asked for; the rest is the file. Beyond running clean
// under the sanitizers, a value found must be text of the file itself, on one
// line, with blanks at its ends only where quotes kept them.

#include <cstdint>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include "core/ini_file.h"

namespace {

// No value read from a file holds a line break.
const QString kDefault = QStringLiteral("no value\n");

QString iniPath()
{
    static const QString path = QDir::temp().filePath(QStringLiteral("fuzz_ini_reader_%1.ini").arg(getpid()));
    return path;
}

void writeFile(const QByteArray &bytes)
{
    QFile file(iniPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r'; }

void checkValue(const QString &value, const QString &content)
{
    if (value == kDefault)
        return;
    if (value.contains(u'\n') || !content.contains(value))
        std::abort();
    // Blanks at either end survive only inside quotes.
    const bool blankEnd = !value.isEmpty() && (isBlank(value.front()) || isBlank(value.back()));
    if (blankEnd && !content.contains(u'"' + value + u'"'))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString section = QString::fromStdString(input.ConsumeRandomLengthString(16));
    const QString key = QString::fromStdString(input.ConsumeRandomLengthString(16));
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray bytes(rest.data(), qsizetype(rest.size()));
    writeFile(bytes);
    const QString content = QString::fromUtf8(bytes);

    for (const QString &name :
         {QStringLiteral("server"), QStringLiteral("psw"), QStringLiteral("userid"), QStringLiteral("engine")}) {
        checkValue(readIniValue(iniPath(), QStringLiteral("sql"), name, kDefault), content);
    }
    checkValue(readIniValue(iniPath(), section, key, kDefault), content);
    return 0;
}
