#include "access/login_window_factory.h"

// The login dialog is not part of the program yet: there is no first window.
QWidget *createLoginWindow() { return nullptr; }
