#include "core/toolkit.h"

#include <QtGlobal>

namespace {
Toolkit *installedToolkit = nullptr;
}

Toolkit &toolkit()
{
    // The program installs the Qt toolkit at start, tests a recording one.
    if (!installedToolkit)
        qFatal("no toolkit is installed");
    return *installedToolkit;
}

void setToolkit(Toolkit *toolkit) { installedToolkit = toolkit; }
