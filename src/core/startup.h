#pragma once

#include <functional>

class QApplication;
class QWidget;

/// Creates the first window of the run (the login dialog).
using FirstWindowFactory = std::function<QWidget *()>;

/// The start-up sequence up to the event loop: splash, title, data module
/// with its connection sequence, the one-second wait, the first window.
/// Returns false when the program is to end without a first window.
bool runStartup(QApplication &app, const FirstWindowFactory &createFirstWindow);
