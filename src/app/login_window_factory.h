#pragma once

class QWidget;

/// Creates the login dialog, the first window of the run.
QWidget *createLoginWindow();
