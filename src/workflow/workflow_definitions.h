#pragma once

#include <memory>

#include <QDialog>
#include <QStringList>

#include "core/dataset.h"
#include "widgets/grid_column.h"

class DBLookupComboBox;

namespace Ui {
class WorkflowDefinitionsDialog;
}

/// Workflow definitions: an administrator adds, changes and deletes the named
/// chains of up to five stages, each stage naming the deciding position.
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
    /// The positions the five stage boxes show, empty text where a box shows none.
    QStringList shownStages() const;
    /// Shows the notice for an empty name box; true when the name is missing.
    bool nameMissing() const;
    void writeDefinition(const QStringList &stages);

    std::unique_ptr<Ui::WorkflowDefinitionsDialog> ui;
    DataSet definitions;
    DataSet positions;
};
