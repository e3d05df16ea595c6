#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "reports/report_layout.h"
#include "reports/report_template.h"

class DataGrid;
class DataSet;
class QPainter;
class QPrinter;

/// The report of one grid: the template laid out for the grid's columns and
/// paged over the rows of its data set. It prints any number of times (the
/// preview repaints with it) and lives only as long as one call.
class GridReport {
public:
    /// The grid's data set must be open.
    GridReport(const DataGrid &grid, const QString &title,
               const QDateTime &printTime = QDateTime::currentDateTime());

    const ReportTemplate &layout() const { return m_report; }
    const QList<ReportPage> &pages() const { return m_pages; }

    /// A4 with the template's margins and orientation; the title names the job.
    void setUpPrinter(QPrinter &printer) const;
    /// Prints every page; throws when the printer cannot start, refuses a
    /// page or reports an error at the end.
    void print(QPrinter &printer) const;

private:
    void paintPages(QPrinter &printer, QPainter &painter) const;
    QString fieldText(int row, const QString &field) const;

    const DataSet &m_dataSet;
    ReportTemplate m_report;
    QList<ReportPage> m_pages;
};

/// Shows the report of a grid's data set (its visible columns, their order,
/// titles and widths) under `title` in a modal print preview, from which the
/// user prints. Returns when the preview closes; does nothing when the grid's
/// data set is not open. An error while printing ends the preview and is
/// raised to the caller.
void previewGridReport(DataGrid *grid, const QString &title);
