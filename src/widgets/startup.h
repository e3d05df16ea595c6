#pragma once

#include <functional>

class DataModule;
class QApplication;
class QWidget;

/// Creates the first window of the run (the login dialog).
using FirstWindowFactory = std::function<QWidget *()>;

/// The start-up sequence up to the event loop: splash, title, data module
/// with its connection sequence, the one-second wait, the first window.
/// The first window is shown. Returns false when the program is to end
/// without one: the first connection attempt failed, or the factory gave none.
bool runStartup(QApplication &app, const FirstWindowFactory &createFirstWindow);

/// The data module's connection sequence with its fixed messages: after a
/// failed first attempt the notice and the end of the program (false),
/// after a failed second one the error notice, and the run goes on.
bool connectTellingOutcome(DataModule &module);
