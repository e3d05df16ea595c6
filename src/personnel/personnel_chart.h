#pragma once

#include <memory>

#include <QWidget>

#include "core/dataset.h"

class PieChartBody;
class QPieSeries;

namespace Ui {
class PersonnelChartWindow;
}

/// The personnel distribution chart: a pie of the head count of the
/// employees by sex, education, department, title or position, one slice per
/// value, drawn in 3D or flat.
class PersonnelChartWindow : public QWidget {
    Q_OBJECT
public:
    explicit PersonnelChartWindow(QWidget *parent = nullptr);
    ~PersonnelChartWindow() override;

    /// Runs the employee query again (the main window does so on opening);
    /// its rows carry no counts, so the pie stays empty.
    void reopenEmployeeQuery();
    /// The pie's slices, in the order of the rows.
    QPieSeries *series() const { return headCountSeries; }
    /// Whether the pie is drawn in 3D.
    bool isView3D() const;

private:
    /// 生成曲线: counts the employees by the chosen attribute and redraws.
    void drawBreakdown();
    /// 3D效果: switches the chart between 3D and flat while the query is open.
    void switchView3D();
    void setUpChart();
    /// One slice per row of the query: value rs, label hl.
    void feedChart();
    /// Legend entries read label and, aligned to the right, value.
    void labelLegend(const QStringList &labels, const QStringList &values);
    void placeInMainWindow();

    std::unique_ptr<Ui::PersonnelChartWindow> ui;
    DataSet chartRows;
    QPieSeries *headCountSeries;
    PieChartBody *m_body;
};
