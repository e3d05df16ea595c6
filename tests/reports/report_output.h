#pragma once

// Helpers for report tests: reading printed PDFs back, and standing in for
// the person who closes a print preview.

#include <QApplication>
#include <QList>
#include <QPageLayout>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTest>
#include <QTimer>

/// Output of a poppler tool on a PDF file.
inline QString popplerOutput(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(tool), process.readAllStandardError().constData());
    return QString::fromUtf8(process.readAllStandardOutput());
}

/// The text of one page (1-based), or of every page: the text layer that
/// searching and copying see.
inline QString pdfText(const QString &file, int page = 0)
{
    QStringList arguments{QStringLiteral("-layout")};
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
                  << QString::number(page);
    return popplerOutput(QStringLiteral("pdftotext"), arguments << file << QStringLiteral("-"));
}

/// A value from pdfinfo ("Pages", "Page size", "Title").
inline QString pdfInfo(const QString &file, const QString &key)
{
    const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(QRegularExpression::escape(key)),
                                  QRegularExpression::MultilineOption);
    return line.match(popplerOutput(QStringLiteral("pdfinfo"), {file})).captured(1).trimmed();
}

/// Whether text read back holds the expected text.
inline bool pdfShows(const QString &text, const QString &expected) { return text.contains(expected); }

/// Code points of the CJK radical blocks in a text: where a print font shares
/// glyphs between radicals and ideographs, the text layer names the radical
/// (工 as ⼯, 页 as ⻚), and searching for the ideograph finds nothing.
inline QList<char32_t> radicalsIn(const QString &text)
{
    QList<char32_t> radicals;
    for (const char32_t c : text.toUcs4()) {
        if (c >= 0x2E80 && c <= 0x2FDF)
            radicals.append(c);
    }
    return radicals;
}

/// Whether a page's text holds the footer "第 n 页".
inline bool hasPageFooter(const QString &text, int page)
{
    return text.contains(QRegularExpression(QStringLiteral("第\\s*%1\\s*页").arg(page)));
}

/// While it lives, every print preview that opens is noted and closed again,
/// so that a modal preview hands control back to the test. Told a file, it
/// first prints each preview there as a PDF, the way the preview's print
/// button does once its print dialog is accepted.
class PreviewCloser {
public:
    struct Seen {
        QString caption;
        QString documentName;
        QPageLayout::Orientation orientation;
        int pageCount;
    };

    PreviewCloser()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { closeOpenPreviews(); });
        m_timer.start();
    }

    void printTo(const QString &file) { m_printFile = file; }

    QList<Seen> seen;

private:
    void closeOpenPreviews()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *preview = qobject_cast<QPrintPreviewDialog *>(window);
            if (!preview || !preview->isVisible())
                continue;
            auto *pages = preview->findChild<QPrintPreviewWidget *>();
            seen.append({preview->windowTitle(), preview->printer()->docName(),
                         preview->printer()->pageLayout().orientation(), pages ? pages->pageCount() : -1});
            if (pages && !m_printFile.isEmpty()) {
                preview->printer()->setOutputFormat(QPrinter::PdfFormat);
                preview->printer()->setOutputFileName(m_printFile);
                pages->print();
            }
            preview->reject();
        }
    }

    QTimer m_timer;
    QString m_printFile;
};
