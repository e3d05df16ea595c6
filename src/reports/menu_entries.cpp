#include <QAction>
#include <QPointer>

#include "access/main_window.h"
#include "access/screen_openers.h"
#include "reports/salary_report.h"
#include "reports/tax_report.h"

namespace {
// The open modal screens; each clears itself when its window is destroyed.
QPointer<TForm3> form3Instance;
QPointer<TForm4> form4Instance;
} // namespace

// Connects the main menu's entries for the screens of this folder.
void wireReportEntries(TFrm_main &main)
{
    QObject::connect(main.entry(QStringLiteral("N13")), &QAction::triggered, &main,
                     [&main] { openModal(form3Instance, &main); });
    QObject::connect(main.entry(QStringLiteral("N15")), &QAction::triggered, &main,
                     [&main] { openModal(form4Instance, &main); });
}
