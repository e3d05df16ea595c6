#include <QAction>

#include "access/main_window.h"
#include "access/screen_openers.h"
#include "access/user_accounts.h"

// Connects the main menu's entries for the screens of this folder.
void wireAccessEntries(TFrm_main &main)
{
    // The menu runs the new screen's account list right after creating it.
    QObject::connect(main.entry(QStringLiteral("N_yhwh")), &QAction::triggered, &main, [] {
        Tfrm_yhgl *screen = openNewWindow(&frm_yhgl);
        toolkit().guard([screen] { screen->reopenList(); });
    });
}
