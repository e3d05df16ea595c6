#pragma once

#include <memory>

#include <QChar>
#include <QList>
#include <QString>
#include <QWidget>

#include "core/dataset.h"
#include "core/parameter_lists.h"
#include "widgets/grid_column.h"

class QComboBox;
class QLabel;

namespace Ui {
class ParameterList;
}

/// What sets one list's window apart from the others.
struct ParameterListKind {
    ParameterListType type;
    QString windowName; ///< the window's object name
    QString caption;
    QString heading; ///< over the list
    QString prompt;  ///< before the entry box
    QList<GridColumn> columns;

    /// Salary accounts: a child window with the cost relation row, and the
    /// entry's id drawn by the window itself.
    bool isSalaryAccounts() const { return type == ParameterListType::SalaryAccounts; }
    /// The positions decide who approves: their changes go to the settings trail.
    bool isPositions() const { return type == ParameterListType::Positions; }
    int listType() const { return static_cast<int>(type); }
};

/// The configuration of one list.
const ParameterListKind &parameterListKind(ParameterListType type);

/// The maintenance window of one parameter list: shows the list, adds entries
/// one after another (add mode), deletes the current entry after a
/// confirmation. The window frees itself when closed (the opener sets it so).
class ParameterList : public QWidget {
    Q_OBJECT
public:
    ParameterList(ParameterListType type, QWidget *parent);
    ~ParameterList() override;

    /// Runs the list query again (closes it if open). The menu calls it right
    /// after creating the window; the window calls it after its own changes.
    void reopenList();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// 新增: enters add mode.
    void startAdding();
    /// 删除: deletes the current entry after a confirmation.
    void deleteCurrentEntry();
    /// 提交: adds the typed entry after a confirmation.
    void submitEntry();
    /// 退出: closes the window (a child window of the main window as a whole).
    void exitWindow();
    /// Enter in a box that is not empty submits, as 提交 does.
    void entryNameKeyPressed(QChar &key);
    /// Leaving the entry box with nothing but blanks in it empties it.
    void clearBlankEntryName();
    /// At the first showing: the size of a child window, or the place of a
    /// window of its own.
    void placeWindow();

    void addCostRelationRow();
    void insertEntry(const QString &name, const QString &stamp);
    void insertSalaryAccount(const QString &name, const QString &stamp);
    QString nextSalaryAccountId();
    bool idTaken(const QString &id);
    void endAddMode();

    std::unique_ptr<Ui::ParameterList> ui;
    const ParameterListKind &m_kind;
    QLabel *costRelationLabel = nullptr;
    QComboBox *costRelationBox = nullptr;

    DataSet entries; ///< the list the grid shows
    DataSet scratch; ///< runs the insert, the delete and the id queries
};

/// Positions (职务维护).
class PositionListWindow : public ParameterList {
    Q_OBJECT
public:
    explicit PositionListWindow(QWidget *parent = nullptr) : ParameterList(ParameterListType::Positions, parent) {}
};

/// Departments (部门维护).
class DepartmentListWindow : public ParameterList {
    Q_OBJECT
public:
    explicit DepartmentListWindow(QWidget *parent = nullptr)
        : ParameterList(ParameterListType::Departments, parent)
    {
    }
};

/// Professional titles (职称维护).
class TitleListWindow : public ParameterList {
    Q_OBJECT
public:
    explicit TitleListWindow(QWidget *parent = nullptr) : ParameterList(ParameterListType::Titles, parent) {}
};

/// Salary accounts (工资账目维护), a child window of the main window.
class SalaryAccountListWindow : public ParameterList {
    Q_OBJECT
public:
    explicit SalaryAccountListWindow(QWidget *parent = nullptr)
        : ParameterList(ParameterListType::SalaryAccounts, parent)
    {
    }
};
