#include "widgets/qt_toolkit.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

#include "core/app_info.h"

namespace {

enum class Buttons { Ok, OkCancel, YesNo };

QMessageBox::Icon qtIcon(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Error: return QMessageBox::Critical;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// Shows a box and tells whether the accepting button (OK or Yes) was chosen.
// The button texts are set here so they read Chinese whatever translation is
// loaded.
bool showBox(const QString &text, const QString &caption, BoxIcon icon, Buttons buttons)
{
    QMessageBox box(qtIcon(icon), caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton *accept = nullptr;
    switch (buttons) {
    case Buttons::Ok:
        accept = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.setEscapeButton(accept);
        break;
    case Buttons::OkCancel:
        accept = box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.setEscapeButton(box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole));
        break;
    case Buttons::YesNo:
        accept = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        box.setEscapeButton(box.addButton(QStringLiteral("否"), QMessageBox::NoRole));
        break;
    }
    box.setDefaultButton(accept);
    box.exec();
    return box.clickedButton() == accept;
}

} // namespace

void QtToolkit::notice(const QString &text, const QString &caption, BoxIcon icon)
{
    showBox(text, caption, icon, Buttons::Ok);
}

bool QtToolkit::confirm(const QString &text, const QString &caption, BoxIcon icon)
{
    return showBox(text, caption, icon, Buttons::OkCancel);
}

bool QtToolkit::question(const QString &text, const QString &caption, BoxIcon icon)
{
    return showBox(text, caption, icon, Buttons::YesNo);
}

void QtToolkit::plainNotice(const QString &text) { showBox(text, applicationTitle(), BoxIcon::None, Buttons::Ok); }

bool QtToolkit::informationDialog(const QString &text, bool yesNo)
{
    return showBox(text, QStringLiteral("Information"), BoxIcon::Information,
                   yesNo ? Buttons::YesNo : Buttons::Ok);
}

void QtToolkit::errorBox(const QString &text) { showBox(text, applicationTitle(), BoxIcon::Error, Buttons::Ok); }

void QtToolkit::terminate()
{
    // exit() ends every running event loop of the thread, modal ones included.
    QCoreApplication::exit(0);
}

bool QtToolkit::hasDesktopApplicationFor(const QString &mimeType)
{
    // The desktop's opener starts whether or not anything takes the type, and
    // then fails where nobody sees it; xdg-mime names the application it
    // would use, or nothing. Exit code 4 is a desktop's own query that found
    // none. Without xdg-mime, or when it fails otherwise, there is no answer.
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(10000)) {
        query.kill();
        query.waitForFinished();
        return true;
    }
    if (query.exitStatus() != QProcess::NormalExit)
        return true;
    if (query.exitCode() == 0)
        return !query.readAllStandardOutput().trimmed().isEmpty();
    return query.exitCode() != 4;
}

bool QtToolkit::openInDesktop(const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

QString QtToolkit::askSaveFileName(const QString &caption, const QString &suggested, const QString &filter)
{
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, suggested, filter);
}

std::optional<QString> QtToolkit::askText(const QString &text, const QString &caption)
{
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(text);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setOkButtonText(QStringLiteral("确定"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}
