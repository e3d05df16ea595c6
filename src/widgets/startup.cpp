#include "widgets/startup.h"

#include <memory>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include "core/app_info.h"
#include "core/data_module.h"
#include "core/toolkit.h"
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

bool connectTellingOutcome(DataModule &module)
{
    switch (module.connectAtStart()) {
    case DataModule::StartOutcome::Connected: break;
    case DataModule::StartOutcome::FirstAttemptFailed:
        toolkit().plainNotice(QStringLiteral("数据库连接失败，请重新安装数据库后再进入本系统！"));
        toolkit().terminate();
        return false;
    case DataModule::StartOutcome::SecondAttemptFailed:
        toolkit().notice(QStringLiteral("连接数据库出现意外，请确认后重试！"), QStringLiteral("错误"),
                         BoxIcon::Error);
        break;
    }
    return true;
}

bool runStartup(QApplication &app, const FirstWindowFactory &createFirstWindow)
{
    auto splash = std::make_unique<SplashWindow>();
    showAndPaint(*splash);

    // The name, not the display name: Qt would append a display name to
    // every window caption.
    QCoreApplication::setApplicationName(applicationTitle());

    auto *module = new DataModule(&app);
    if (!connectTellingOutcome(*module))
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
