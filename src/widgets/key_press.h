#pragma once

#include <functional>

#include <QChar>

class QWidget;

/// A key-press handler: receives the typed character (Enter as character 13)
/// and may set it to 0 to swallow the key.
using KeyPressHandler = std::function<void(QChar &key)>;

/// Calls handler for every character key pressed in widget, under the guard.
void onKeyPress(QWidget *widget, KeyPressHandler handler);
