#include "widgets/startup.h"

#include <memory>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "core/app_info.h"
#include "core/data_module.h"
#include "widgets/splash_window.h"

namespace {

// The connection attempts block the event loop, so the splash is painted
// before they start.
void showAndPaint(QWidget &splash)
{
    splash.show();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    splash.repaint();
}

// Waits while the splash stays painted; input waits in the queue meanwhile.
void waitOneSecond()
{
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

bool runStartup(QApplication &app, const FirstWindowFactory &createFirstWindow)
{
    auto splash = std::make_unique<SplashWindow>();
    showAndPaint(*splash);

    // The name, not the display name: Qt would append a display name to
    // every window caption.
    QCoreApplication::setApplicationName(applicationTitle());

    auto *module = new DataModule(&app);
    if (!module->connectAtStart())
        return false;

    waitOneSecond();
    splash->hide();
    splash.reset();

    QWidget *firstWindow = createFirstWindow();
    if (!firstWindow)
        return false;
    firstWindow->show();
    return true;
}
