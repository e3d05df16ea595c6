#include "widgets/grid_export.h"

#include <memory>
#include <vector>
#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "core/dataset.h"
#include "core/errors.h"
#include "core/toolkit.h"
#include "widgets/data_grid.h"
#include "widgets/grid_rows.h"
#include "widgets/progress_window.h"
#include "widgets/spreadsheet_text.h"

namespace {

QString workbookError(const QString &what, lxw_error error)
{
    return what + QStringLiteral("：") + QString::fromUtf8(lxw_strerror(error));
}

// A new file under the temporary directory that no earlier export uses.
QString newWorkbookPath()
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/jlbtj-XXXXXX.xlsx"));
    file.setAutoRemove(false);
    if (!file.open()) {
        throw QuorixError(QStringLiteral("无法在临时目录 %1 中建立电子表格文件：%2")
                              .arg(QDir::toNativeSeparators(QDir::tempPath()), file.errorString()));
    }
    return file.fileName();
}

QString spreadsheetMimeType()
{
    return QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
}

// The workbook with its one sheet, written row by row in constant memory.
class Workbook {
public:
    Workbook()
        : m_path(newWorkbookPath()), m_fileName(QFile::encodeName(m_path)),
          m_tempDir(QFile::encodeName(QDir::tempPath()))
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tempDir.data();
        m_book = workbook_new_opt(m_fileName.constData(), &options);
        if (m_book)
            m_sheet = workbook_add_worksheet(m_book, "jlbtj");
        if (!m_sheet) {
            discard();
            throw QuorixError(QStringLiteral("无法建立电子表格 %1").arg(QDir::toNativeSeparators(m_path)));
        }
    }
    ~Workbook() { discard(); }
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    /// Rows and columns counted from 0.
    void write(int row, int column, const QString &text)
    {
        if (text.isEmpty())
            return; // an empty text leaves the cell blank
        const QByteArray utf8 = spreadsheetCellText(text).toUtf8();
        const lxw_error error =
            worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(column), utf8.constData(), nullptr);
        if (error != LXW_NO_ERROR)
            throw QuorixError(workbookError(QStringLiteral("写入电子表格失败"), error));
    }

    /// Saves the file and hands it to the desktop's spreadsheet application.
    void saveAndOpen()
    {
        const lxw_error error = workbook_close(m_book);
        m_book = nullptr;
        if (error != LXW_NO_ERROR)
            throw QuorixError(workbookError(QStringLiteral("保存电子表格失败"), error));
        // Asked first: a bare desktop starts its opener even when nothing
        // takes the type, and the opener then fails unseen.
        if (!toolkit().hasDesktopApplicationFor(spreadsheetMimeType()) || !toolkit().openInDesktop(m_path)) {
            throw QuorixError(QStringLiteral("电子表格已保存为 %1，但没有找到可以打开它的程序。")
                                  .arg(QDir::toNativeSeparators(QFileInfo(m_path).absoluteFilePath())));
        }
    }

private:
    void discard()
    {
        if (!m_book)
            return;
        // Closing is the only way to free a workbook; the unfinished file goes.
        workbook_close(m_book);
        m_book = nullptr;
        QFile::remove(m_path);
    }

    QString m_path;
    QByteArray m_fileName;
    QByteArray m_tempDir;
    lxw_workbook *m_book = nullptr;
    lxw_worksheet *m_sheet = nullptr;
};

void writeRows(Workbook &book, DataSet &query, const QList<GridColumn> &columns, ProgressWindow &progress)
{
    const int rows = query.recordCount();
    for (int j = 0; j < columns.size(); ++j)
        book.write(0, j, columns[j].caption());
    progress.startRows(rows);
    if (rows == 0)
        return;
    const std::vector<int> fields = fieldColumns(query, columns);
    for (int k = 1; k <= rows; ++k) {
        progress.showRow(k, rows);
        for (int j = 0; j < columns.size(); ++j)
            book.write(k, j, cellText(query, columns[j], k - 1, fields[std::size_t(j)]));
    }
    query.last();
}

} // namespace

void exportGridToSpreadsheet(DataSet &query, DataGrid &grid)
{
    const QList<GridColumn> columns = grid.columns();
    auto progress = std::make_unique<ProgressWindow>(grid.window());
    progress->showNow();
    const GridUpdatesBlocked blocked(grid);
    std::unique_ptr<Workbook> book;
    try {
        if (!query.isActive())
            throw DataSetClosed();
        progress->showRowCount(query.recordCount());
        query.first(); // posts a pending change first
        book = std::make_unique<Workbook>();
        writeRows(*book, query, columns, *progress);
    } catch (...) {
        // The window goes first; what was written stays for the user to see.
        progress.reset();
        if (book)
            toolkit().guard([&] { book->saveAndOpen(); });
        throw;
    }
    progress.reset();
    book->saveAndOpen();
}
