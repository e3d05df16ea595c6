#include <QAction>

#include "access/mail_outbox.h"
#include "access/settings_changes.h"
#include "access/user_accounts.h"
#include "app/main_window.h"
#include "widgets/screen_openers.h"

// Connects the main menu's entries for the screens of src/access.
void wireAccessEntries(MainWindow &main)
{
    // The menu runs the new screen's account list right after creating it.
    // Where the screen could not open the list as it showed, the error box
    // has told so already: running it again at once would only wait for the
    // server a second time and show the same box again.
    QObject::connect(main.entry(QStringLiteral("actionUserAccounts")), &QAction::triggered, &main, [] {
        UserAccountsWindow *screen = openNewWindow(&UserAccountsWindow::newest);
        if (screen->listIsOpen())
            toolkit().guard([screen] { screen->reopenList(); });
    });
    QObject::connect(main.entry(QStringLiteral("actionMailOutbox")), &QAction::triggered, &main,
                     [&main] { openModal<MailOutboxDialog>(&main); });
    QObject::connect(main.entry(QStringLiteral("actionSettingsChanges")), &QAction::triggered, &main,
                     [&main] { openModal<SettingsChangesDialog>(&main); });
}
