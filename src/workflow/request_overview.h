#pragma once

#include <memory>

#include <QDialog>

#include "core/dataset.h"

namespace Ui {
class RequestOverviewDialog;
}

/// Request overview: every request with the position and the decision of
/// each of its stages. Read once when it opens; it writes nothing.
class RequestOverviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit RequestOverviewDialog(QWidget *parent = nullptr);
    ~RequestOverviewDialog() override;

    /// The requests as viw事物 gives them; read only.
    DataSet requests;

private:
    void readRequests();

    std::unique_ptr<Ui::RequestOverviewDialog> ui;
};
