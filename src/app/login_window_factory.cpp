#include "app/login_window_factory.h"

#include "app/login_dialog.h"

QWidget *createLoginWindow()
{
    auto *dialog = new LoginDialog;
    // The first window of the run frees itself when it is closed (which ends
    // the program).
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}
