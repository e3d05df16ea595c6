#include <QAction>

#include "access/main_window.h"
#include "widgets/screen_openers.h"
#include "params/parameter_list.h"

namespace {

// The menu runs a new list window's query right after creating the window.
void runList(ParameterList *screen)
{
    toolkit().guard([screen] { screen->reopenList(); });
}

template <class Screen>
void connectListWindow(TFrm_main &main, const QString &entry)
{
    QObject::connect(main.entry(entry), &QAction::triggered, &main,
                     [] { runList(openNewWindow<Screen>()); });
}

} // namespace

// Connects the main menu's entries for the screens of this folder.
void wireParameterEntries(TFrm_main &main)
{
    connectListWindow<TFrm_zwxg>(main, QStringLiteral("actionPositions"));
    connectListWindow<TFrm_bmxg>(main, QStringLiteral("actionDepartments"));
    connectListWindow<TFrm_zcxg>(main, QStringLiteral("actionTitles"));
    QObject::connect(main.entry(QStringLiteral("actionSalaryAccounts")), &QAction::triggered, &main,
                     [&main] { runList(openChildWindow<TFrm_gzzmwh>(main.mdiArea())); });
}
