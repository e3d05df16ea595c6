#pragma once

#include <QWidget>

#include <memory>

#include "core/dataset.h"

class QShowEvent;

namespace Ui {
class Frm_llygzbxx;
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

    /// The card page became visible: re-reads the employees, first row.
    void TabSheet1Show();
    /// The table page became visible: the same for its own data set.
    void TabSheet2Show();

    /// 最前一条 on the card page.
    void Button1Click();
    /// 前一条: "已到达第一条记录" when already on the first row.
    void Button2Click();
    /// 后一条: "已到达最后一条记录" when already on the last row.
    void Button3Click();
    /// 最后一条.
    void Button4Click();
    /// 退出.
    void Button5Click();
    /// The same five on the table page.
    void Button6Click();
    void Button7Click();
    void Button8Click();
    void Button9Click();
    void Button10Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void PageControl1Change(int page);
    static void reopenAtFirst(DataSet &query);
    static void moveToPrior(DataSet &query);
    static void moveToNext(DataSet &query);

    std::unique_ptr<Ui::Frm_llygzbxx> ui;
    DataSet Query1;
    DataSet Query2;
};
