// Shows one of the screens that no visible menu entry opens, on the database
// that a SysConfig.ini names, so that the screenshot script can picture it
// through the same harness as the program itself:
//   quorix-screen-gallery SYSCONFIG (employee-query | personnel-chart | salary-report)
#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QDialog>
#include <QStringList>
#include <QTimer>

#include "core/login_context.h"
#include "core/sys_config.h"
#include "core/toolkit.h"
#include "core/translations.h"
#include "personnel/employee_query.h"
#include "personnel/personnel_chart.h"
#include "reports/salary_report.h"
#include "widgets/qt_toolkit.h"
#include "widgets/screen_font.h"
#include "widgets/startup.h"

namespace {

QWidget *createScreen(const QString &name)
{
    QWidget *screen = nullptr;
    if (name == QLatin1String("employee-query")) {
        screen = new EmployeeQueryWindow;
    } else if (name == QLatin1String("personnel-chart")) {
        auto *chart = new PersonnelChartWindow;
        // As its menu entry does once the window is open.
        QTimer::singleShot(0, chart, [chart] { toolkit().guard([chart] { chart->reopenEmployeeQuery(); }); });
        screen = chart;
    } else if (name == QLatin1String("salary-report")) {
        screen = new SalaryReportDialog;
    }
    if (screen)
        screen->setAttribute(Qt::WA_DeleteOnClose);
    return screen;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: quorix-screen-gallery SYSCONFIG (employee-query | personnel-chart | salary-report)\n",
                   stderr);
        return EXIT_FAILURE;
    }
    installChineseTranslation(app);
    preferScreenFonts(app);
    QtToolkit qtToolkit;
    setToolkit(&qtToolkit);
    setConfigFilePath(arguments.at(1));
    LoginName = QStringLiteral("admin");
    LoginKind = QStringLiteral("1");
    if (!runStartup(app, [&] { return createScreen(arguments.at(2)); }))
        return EXIT_FAILURE;
    return app.exec();
}
