#pragma once

#include <memory>

#include <QWidget>

#include "core/dataset.h"

namespace Ui {
class EmployeeBrowseWindow;
}

/// Employee browse: every employee record, one at a time on a card page or
/// as rows of a table, each page with its own data set and its own first /
/// previous / next / last buttons. On the card page the employee number and
/// the sex can be changed; the change is written when another row is chosen.
class EmployeeBrowseWindow : public QWidget {
    Q_OBJECT
public:
    explicit EmployeeBrowseWindow(QWidget *parent = nullptr);
    ~EmployeeBrowseWindow() override;

private:
    /// Re-reads the employees of the page that became visible, first row.
    void showPage(int page);
    void rereadCardEmployees();
    void rereadTableEmployees();

    /// 最前一条 on the card page.
    void firstCardEmployee();
    /// 前一条: "已到达第一条记录" when already on the first row.
    void priorCardEmployee();
    /// 后一条: "已到达最后一条记录" when already on the last row.
    void nextCardEmployee();
    /// 最后一条.
    void lastCardEmployee();
    /// The same four on the table page.
    void firstTableEmployee();
    void priorTableEmployee();
    void nextTableEmployee();
    void lastTableEmployee();

    static void reopenAtFirst(DataSet &query);
    static void moveToPrior(DataSet &query);
    static void moveToNext(DataSet &query);

    std::unique_ptr<Ui::EmployeeBrowseWindow> ui;
    DataSet cardEmployees;
    DataSet tableEmployees;
};
