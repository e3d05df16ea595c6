/*
 * Sets up the Qt application, its toolkit, translation and fonts, then hands the startup a
 * function that creates the login window.
 */
#include <cstdlib>

#include <QApplication>

#include "app/login_window_factory.h"
#include "core/toolkit.h"
#include "core/translations.h"
#include "widgets/qt_toolkit.h"
#include "widgets/screen_font.h"
#include "widgets/startup.h"

namespace {

QWidget *createFirstWindow()
{
    QWidget *login = createLoginWindow();
    if (!login)
        toolkit().notice(QStringLiteral("程序中没有登录窗口，无法继续运行。"), QStringLiteral("错误"),
                         BoxIcon::Error);
    return login;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QtToolkit qtToolkit;
    // Set before the startup, because createFirstWindow shows its error box through toolkit().
    setToolkit(&qtToolkit);
    installChineseTranslation(app);
    preferScreenFonts(app);
    // A failed startup ends the process with a failure code without entering the event loop.
    if (!runStartup(app, createFirstWindow))
        return EXIT_FAILURE;
    return app.exec();
}
