#pragma once

#include <memory>

#include <QDialog>

#include "core/trail_queries.h"

class DataSet;

namespace Ui {
class SettingsChangesDialog;
}

/// 设置记录: who added, changed or deleted a workflow definition, a
/// position, an administrator account or an employee's position, when, and
/// the values before and after, newest first; filtered by kind, the name or
/// number changed, the person who acted and a range of days. The list
/// exports to a spreadsheet and prints, and its hash chain is checked on
/// request.
class SettingsChangesDialog : public QDialog {
    Q_OBJECT
public:
    explicit SettingsChangesDialog(QWidget *parent = nullptr);
    ~SettingsChangesDialog() override;

    /// The settings trail as the filters let it through; read only.
    DataSet *changes() const { return m_changes; }

private:
    void readAtShowing();
    void search();
    void exportChanges();
    void printChanges();
    /// 校验记录链: walks the trail's hash chain and shows whether it is whole.
    void checkChain();
    SettingsTrailFilter filter() const;
    void setUsable(bool usable);

    std::unique_ptr<Ui::SettingsChangesDialog> ui;
    DataSet *m_changes;
};
