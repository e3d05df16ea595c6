/*
 * Builds a splash window around one raised panel and places it in the middle of the primary
 * screen.
 */
#include "widgets/splash_window.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include "core/app_info.h"

SplashWindow::SplashWindow(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frm_start"));
    setWindowTitle(applicationTitle());
    setFixedSize(500, 308);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("splashPanel"));
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    panel->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);

    // Without a primary screen the move is skipped. On a 1920 x 1080 screen at the origin the
    // top-left corner lands at (710, 386).
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = rect();
        frame.moveCenter(screen->geometry().center());
        move(frame.topLeft());
    }
}
