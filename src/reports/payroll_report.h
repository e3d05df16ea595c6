#pragma once

#include <memory>

#include <QDialog>
#include <QList>
#include <QSize>
#include <QString>

#include "core/dataset.h"
#include "widgets/grid_column.h"

class QMenu;
class QPoint;

namespace Ui {
class PayrollReport;
}

/// What tells one payroll report window from the other.
struct PayrollReportDesign {
    QString windowName;
    QString caption;
    QSize size;
    int panelHeight;
    /// The column list of every statement.
    QString selectList;
    QList<GridColumn> columns;
    /// The title 打印 gives the report.
    QString reportTitle;
};

/// A monthly payroll list: the rows of Ygxjjgb joined with their employees,
/// by employee number, name, department or month, or all of them, printed
/// through the grid report. Nothing here writes to the database.
class PayrollReport : public QDialog {
    Q_OBJECT
public:
    PayrollReport(const PayrollReportDesign &design, QWidget *parent);
    ~PayrollReport() override;

private:
    /// Choosing a query mode sets the mode button's caption, nothing more.
    void chooseQueryMode(qsizetype mode);
    /// The popup menu of the mode button, centred on the pointer.
    void popUpQueryModes(const QPoint &position);
    /// 查询: runs the chosen mode's statement with the value box's text as typed.
    void queryByChosenMode();
    /// 查询所有: every salary row that has its employee.
    void showAllRows();
    /// 打印: the grid as a report; nothing before the first query.
    void printReport();
    QString showAllStatement() const;

    std::unique_ptr<Ui::PayrollReport> ui;
    PayrollReportDesign m_design;
    QMenu *queryModeMenu;
    DataSet payrollRows;
};
