#pragma once

#include <functional>

#include <QString>

#include "reports/report_layout.h"
#include "reports/report_template.h"

class QPainter;

/// The display text of a field in a row of the data set being printed.
using FieldTextSource = std::function<QString(int row, const QString &field)>;

/// Draws one page of a laid-out report. The painter works in report pixels
/// with its origin at the top-left margin; data texts take their rows' texts
/// from `fieldText`.
void paintReportPage(QPainter &painter, const ReportTemplate &report, const ReportPage &page, int pageNumber,
                     const FieldTextSource &fieldText);
