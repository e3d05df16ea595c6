#pragma once

#include <QWidget>

/// The splash shown while the connection is made: borderless, 500 x 308,
/// centred, one raised panel.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget *parent = nullptr);
};
