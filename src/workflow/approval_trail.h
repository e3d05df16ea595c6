#pragma once

#include <memory>

#include <QDialog>

#include "core/trail_queries.h"

class DataSet;

namespace Ui {
class ApprovalTrailDialog;
}

/// 审批记录: who did what to which request, and when, newest first, with the
/// time each event waited since the request's previous one and, for a
/// substitute's decision, the employee he acted for; filtered by
/// workflow, employee number, the person who acted, a range of days and
/// (只看超时) the requests now waiting at a stage past its limit. The
/// request of the chosen row shows its whole road below. The list exports to
/// a spreadsheet and prints, and its hash chain is checked on request.
class ApprovalTrailDialog : public QDialog {
    Q_OBJECT
public:
    explicit ApprovalTrailDialog(QWidget *parent = nullptr);
    ~ApprovalTrailDialog() override;

    /// The trail as the filters let it through; read only.
    DataSet *trail() const { return m_trail; }
    /// The road of the chosen row's request, oldest event first.
    DataSet *road() const { return m_road; }

private:
    void readTrailAtShowing();
    void readWorkflowNames();
    void search();
    void showRoad();
    void exportTrail();
    void printTrail();
    /// 校验记录链: walks the trail's hash chain and shows whether it is whole.
    void checkChain();
    TrailFilter filter() const;
    void setUsable(bool usable);
    void showColumnsOf(const TrailExtent &extent);

    std::unique_ptr<Ui::ApprovalTrailDialog> ui;
    DataSet *m_trail;
    DataSet *m_road;
    DataSet *m_workflows;
    /// What this database's trail holds, as read at the latest showing.
    TrailExtent m_extent;
};
