#include <QAction>

#include "app/main_window.h"
#include "params/parameter_list.h"
#include "widgets/screen_openers.h"

namespace {

// The menu runs a new list window's query right after creating the window.
void runList(ParameterList *screen)
{
    toolkit().guard([screen] { screen->reopenList(); });
}

template <class Screen> void connectListWindow(MainWindow &main, const QString &entry)
{
    QObject::connect(main.entry(entry), &QAction::triggered, &main, [] { runList(openNewWindow<Screen>()); });
}

} // namespace

// Connects the main menu's entries for the screens of src/params.
void wireParameterEntries(MainWindow &main)
{
    connectListWindow<PositionListWindow>(main, QStringLiteral("actionPositions"));
    connectListWindow<DepartmentListWindow>(main, QStringLiteral("actionDepartments"));
    connectListWindow<TitleListWindow>(main, QStringLiteral("actionTitles"));
    QObject::connect(main.entry(QStringLiteral("actionSalaryAccounts")), &QAction::triggered, &main,
                     [&main] { runList(openChildWindow<SalaryAccountListWindow>(main.mdiArea())); });
}
