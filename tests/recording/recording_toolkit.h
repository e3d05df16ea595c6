#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "core/toolkit.h"

/// A toolkit for tests: records every box and answers from a script instead
/// of waiting for a person.
class RecordingToolkit : public Toolkit {
public:
    enum class Kind { Notice, Confirm, Question, PlainNotice, InformationDialog, ErrorBox, TextQuestion };

    struct Box {
        Kind kind;
        QString text;
        QString caption;
        BoxIcon icon;
    };

    void notice(const QString &text, const QString &caption, BoxIcon icon) override;
    bool confirm(const QString &text, const QString &caption, BoxIcon icon) override;
    bool question(const QString &text, const QString &caption, BoxIcon icon) override;
    void plainNotice(const QString &text) override;
    bool informationDialog(const QString &text, bool yesNo) override;
    void errorBox(const QString &text) override;
    void terminate() override;
    bool hasDesktopApplicationFor(const QString &mimeType) override;
    bool openInDesktop(const QString &path) override;
    QString askSaveFileName(const QString &caption, const QString &suggested, const QString &filter) override;
    /// Recorded as a box of kind TextQuestion; answered from setNextText,
    /// else cancelled.
    std::optional<QString> askText(const QString &text, const QString &caption) override;

    /// The answer to the next box that asks (confirm, question, information
    /// dialog with Yes/No): true for OK/Yes. Without one, boxes are accepted.
    void setNextAnswer(bool accept);
    /// The name the next save-file question returns (empty: cancelled).
    void setNextSaveFileName(const QString &name);
    /// The text the next text question returns; nothing: cancelled.
    void setNextText(std::optional<QString> text);

    QList<Box> boxes;
    /// The MIME types the desktop was asked about, and its answer.
    QStringList askedTypes;
    bool desktopHasApplication = true;
    /// Files handed to the desktop, and whether its opener starts.
    QStringList openedFiles;
    bool desktopOpenerStarts = true;
    int terminateCount = 0;

    /// The last box shown; a box with an empty text when there was none.
    Box last() const;
    /// Texts of every box shown so far, in order.
    QStringList texts() const;
    void clear();

private:
    bool answer();
    QList<bool> m_answers;
    QStringList m_saveNames;
    QList<std::optional<QString>> m_texts;
};
