/*
 * Stands in for the desktop and the person in front of it: boxes are appended to one list in the
 * order they appear, and questions are answered at once from queues that a test fills beforehand.
 * Confirmations, questions and yes/no dialogs draw on the same queue, in call order whatever their
 * kind; texts and file names have queues of their own. An empty queue falls back to a fixed reply.
 * Requests to the desktop are logged and answered from settable flags.
 */
#include "recording/recording_toolkit.h"

#include "core/app_info.h"

void RecordingToolkit::notice(const QString &text, const QString &caption, BoxIcon icon)
{
    boxes.append({Kind::Notice, text, caption, icon});
}

bool RecordingToolkit::confirm(const QString &text, const QString &caption, BoxIcon icon)
{
    boxes.append({Kind::Confirm, text, caption, icon});
    return answer();
}

bool RecordingToolkit::question(const QString &text, const QString &caption, BoxIcon icon)
{
    boxes.append({Kind::Question, text, caption, icon});
    return answer();
}

void RecordingToolkit::plainNotice(const QString &text)
{
    boxes.append({Kind::PlainNotice, text, applicationTitle(), BoxIcon::None});
}

bool RecordingToolkit::informationDialog(const QString &text, bool yesNo)
{
    boxes.append({Kind::InformationDialog, text, QStringLiteral("Information"), BoxIcon::Information});
    // Without yes/no nothing is taken from the queue, so the answer stays for the next real
    // question.
    return yesNo ? answer() : true;
}

void RecordingToolkit::errorBox(const QString &text)
{
    boxes.append({Kind::ErrorBox, text, applicationTitle(), BoxIcon::Error});
}

// Returns to the caller, so code after the call still runs in a test.
void RecordingToolkit::terminate() { ++terminateCount; }

bool RecordingToolkit::hasDesktopApplicationFor(const QString &mimeType)
{
    askedTypes.append(mimeType);
    return desktopHasApplication;
}

bool RecordingToolkit::openInDesktop(const QString &path)
{
    openedFiles.append(path);
    return desktopOpenerStarts;
}

QString RecordingToolkit::askSaveFileName(const QString &, const QString &, const QString &)
{
    // Leaves no box behind; an empty name means cancelled.
    return m_saveNames.isEmpty() ? QString() : m_saveNames.takeFirst();
}

void RecordingToolkit::setNextAnswer(bool accept) { m_answers.append(accept); }

void RecordingToolkit::setNextSaveFileName(const QString &name) { m_saveNames.append(name); }

std::optional<QString> RecordingToolkit::askText(const QString &text, const QString &caption)
{
    boxes.append({Kind::TextQuestion, text, caption, BoxIcon::Question});
    // A queued nullopt and an empty queue both read as cancelled.
    return m_texts.isEmpty() ? std::nullopt : m_texts.takeFirst();
}

void RecordingToolkit::setNextText(std::optional<QString> text) { m_texts.append(std::move(text)); }

RecordingToolkit::Box RecordingToolkit::last() const
{
    return boxes.isEmpty() ? Box{Kind::Notice, {}, {}, BoxIcon::None} : boxes.last();
}

QStringList RecordingToolkit::texts() const
{
    QStringList result;
    for (const Box &box : boxes)
        result.append(box.text);
    return result;
}

void RecordingToolkit::clear()
{
    boxes.clear();
    askedTypes.clear();
    // Both flags return to their defaults from the class.
    desktopHasApplication = true;
    openedFiles.clear();
    desktopOpenerStarts = true;
    terminateCount = 0;
    m_answers.clear();
    m_texts.clear();
    m_saveNames.clear();
}

bool RecordingToolkit::answer() { return m_answers.isEmpty() ? true : m_answers.takeFirst(); }
