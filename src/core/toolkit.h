#pragma once

#include <exception>
#include <optional>
#include <utility>

#include <QString>

/// Icons a message box can carry.
enum class BoxIcon { None, Information, Warning, Error, Question };

/// The one seam between the screens and the windowing toolkit's modal
/// facilities: every message box, the error box, ending the program and
/// handing a file to the desktop go through it, so tests can record and answer
/// them.
class Toolkit {
public:
    virtual ~Toolkit() = default;

    /// OK only.
    virtual void notice(const QString &text, const QString &caption, BoxIcon icon) = 0;
    /// OK and Cancel; true for OK.
    virtual bool confirm(const QString &text, const QString &caption, BoxIcon icon = BoxIcon::Information) = 0;
    /// Yes and No; true for Yes.
    virtual bool question(const QString &text, const QString &caption, BoxIcon icon) = 0;
    /// OK, no icon, the application title as caption.
    virtual void plainNotice(const QString &text) = 0;
    /// Caption "Information", information icon; Yes/No (true for Yes) or OK only.
    virtual bool informationDialog(const QString &text, bool yesNo) = 0;
    /// The error box for an error no handler caught: caption = application title.
    virtual void errorBox(const QString &text) = 0;
    /// Asks the event loops to end; the current handler finishes first.
    virtual void terminate() = 0;
    /// Whether the desktop has an application for files of a MIME type. True
    /// as well when the desktop cannot tell, so that opening is still tried.
    virtual bool hasDesktopApplicationFor(const QString &mimeType) = 0;
    /// Opens a file with the desktop's application for its type.
    virtual bool openInDesktop(const QString &path) = 0;
    /// Asks for a file name to save to; empty when the user cancels.
    virtual QString askSaveFileName(const QString &caption, const QString &suggested, const QString &filter) = 0;
    /// Asks for a line of text (确定 and 取消); nothing when the user cancels.
    virtual std::optional<QString> askText(const QString &text, const QString &caption) = 0;

    /// Runs a handler; an error it does not catch ends it and shows the error
    /// box, and the program goes on.
    template <class Handler> void guard(Handler &&handler)
    {
        try {
            std::forward<Handler>(handler)();
        } catch (const std::exception &error) {
            errorBox(QString::fromUtf8(error.what()));
        }
    }
};

/// The installed toolkit: the program installs a QtToolkit at start, tests a
/// recording one. Using it before one is installed ends the program.
Toolkit &toolkit();
/// Installs the toolkit; the caller keeps ownership. nullptr uninstalls it.
void setToolkit(Toolkit *toolkit);

/// Wraps a handler member so that a signal connected to it runs under the
/// guard: connect(button, &QPushButton::clicked, this, guarded(this, &T::BitBtn1Click)).
template <class Object, class... Args> auto guarded(Object *object, void (Object::*handler)(Args...))
{
    return [object, handler](Args... args) { toolkit().guard([&] { (object->*handler)(args...); }); };
}
