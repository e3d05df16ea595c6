#include "core/toolkit.h"

#include "core/qt_toolkit.h"

namespace {
Toolkit *installedToolkit = nullptr;
}

Toolkit &toolkit()
{
    if (installedToolkit)
        return *installedToolkit;
    static QtToolkit defaultToolkit;
    return defaultToolkit;
}

void setToolkit(Toolkit *toolkit) { installedToolkit = toolkit; }
