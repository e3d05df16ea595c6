#pragma once

#include <memory>

#include <QDialog>
#include <QHash>
#include <QStringList>

#include "core/dataset.h"
#include "widgets/grid_column.h"

class DBLookupComboBox;
class QSpinBox;

namespace Ui {
class WorkflowDefinitionsDialog;
}

/// Workflow definitions: an administrator adds, changes and deletes the named
/// chains of up to five stages, each stage naming the deciding position and,
/// beside it, an optional time limit in hours (kept in 环节时限, so that
/// 工作流设置's own columns stay as they are).
class WorkflowDefinitionsDialog : public QDialog {
    Q_OBJECT
public:
    explicit WorkflowDefinitionsDialog(QWidget *parent = nullptr);
    ~WorkflowDefinitionsDialog() override;

    /// Every way of closing a dialog (退出, title bar, Escape) ends here.
    void done(int result) override;

private:
    /// Opens the definitions and the position list.
    void readDefinitions();
    /// Puts the clicked row's name into the name box.
    void showClickedName(const GridColumn &column);
    /// 增加: adds a definition from the name box and the stages shown.
    void addDefinition();
    /// 修改: puts the current row into editing and enables 保存.
    void changeDefinition();
    /// 保存: writes the name box and the stages shown into the row being edited.
    void saveDefinition();
    /// 删除: deletes the current row after the warning question.
    void deleteDefinition();
    /// Drops editing that was not posted.
    void dropUnsavedChange();

    QList<DBLookupComboBox *> stageBoxes() const;
    QList<QSpinBox *> limitBoxes() const;
    /// Shows the time limits of the current definition (none on a database without them).
    void showLimits();
    /// The limits the five boxes show, 0 for none.
    QList<int> shownLimits() const;
    /// Stores the limits for the workflow `name`; `before` is its name as read
    /// (null for a new one), whose limits go when it was renamed.
    void storeLimits(const QString &before, const QString &name, const QList<int> &hours);
    /// The positions the five stage boxes show, empty text where a box shows none.
    QStringList shownStages() const;
    /// Shows the notice for an empty name box; true when the name is missing.
    bool nameMissing() const;
    void writeDefinition(const QStringList &stages);

    std::unique_ptr<Ui::WorkflowDefinitionsDialog> ui;
    DataSet definitions;
    DataSet positions;
    /// Whether the database keeps time limits, and those it keeps, read with
    /// the definitions.
    bool m_limitsKept = false;
    QHash<QString, QList<int>> m_limits;
};
