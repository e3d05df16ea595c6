#pragma once

#include <functional>

class DataSet;
class QWidget;

// A screen loads its data when the program shows it. A window merely restored
// from minimised is no new showing, so it does not read again.

/// Runs `handler` under the toolkit's guard each time the program shows
/// `window`, just before the window's own show handling.
void onEachShowing(QWidget &window, std::function<void()> handler);

/// The same at the first showing only (placing a window, say).
void onFirstShowing(QWidget &window, std::function<void()> handler);

/// Shows in the error box each failure of `set`'s background reads (its
/// readFailed signal).
void showReadFailures(DataSet &set);
