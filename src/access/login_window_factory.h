#pragma once

class QWidget;

/// Creates the login dialog, the first window of the run; nullptr when the
/// program has none to offer.
QWidget *createLoginWindow();
