/*
 * Declares the overrides through which code that knows only the Toolkit interface reaches Qt's
 * dialogs and desktop services. Answers come back as plain values, so callers handle no widgets,
 * and the class keeps no fields of its own.
 */
#pragma once

#include "core/toolkit.h"

/// The toolkit seam on Qt Widgets: QMessageBox with Chinese button texts,
/// xdg-mime and QDesktopServices, QFileDialog, QCoreApplication::exit.
class QtToolkit : public Toolkit {
public:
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
    // The optional lets a caller tell no answer from an empty text.
    std::optional<QString> askText(const QString &text, const QString &caption) override;
};
