#pragma once

#include <QDialog>

class DataSet;
class QShowEvent;

namespace Ui {
class viw;
}

/// Request overview: every request with the position and the decision of
/// each of its stages. Read once when it opens; it writes nothing.
class RequestOverviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit RequestOverviewDialog(QWidget *parent = nullptr);
    ~RequestOverviewDialog() override;

    /// Reads the requests.
    void FormShow();
    /// 退出.
    void BitBtn5Click();

    /// The requests as viw事物 gives them; read only.
    DataSet *ADOQuery1;

protected:
    void showEvent(QShowEvent *event) override;

private:
    Ui::viw *ui;
};
