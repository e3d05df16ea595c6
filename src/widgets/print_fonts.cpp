/*
 * Builds font family lists in order of preference: an earlier name wins where it is installed, so
 * reordering changes the printed face.
 */
#include "widgets/print_fonts.h"

QStringList songFamilies(const QString &latinFace)
{
    QStringList families{QStringLiteral("宋体"), QStringLiteral("SimSun")};
    if (!latinFace.isEmpty())
        families.append(latinFace);
    families << QStringLiteral("AR PL UMing CN") << QStringLiteral("Noto Serif CJK SC");
    return families;
}

QStringList kaiFamilies()
{
    return {QStringLiteral("楷体_GB2312"), QStringLiteral("KaiTi"), QStringLiteral("AR PL UKai CN"),
            QStringLiteral("Noto Serif CJK SC")};
}
