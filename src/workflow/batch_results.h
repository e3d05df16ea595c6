#pragma once

#include <memory>

#include <QDialog>
#include <QList>

#include "core/batch_decisions.h"

namespace Ui {
class BatchResultsDialog;
}

/// What a 批量确认 or 批量驳回 of 待我处理 did with each request: decided
/// (and where the request went), lost to another user, refused (with the
/// reason) or not stored (with the database's message).
class BatchResultsDialog : public QDialog {
    Q_OBJECT
public:
    explicit BatchResultsDialog(QWidget *parent = nullptr);
    ~BatchResultsDialog() override;

    /// Lists the outcomes of a batch of `choice`, in the order decided.
    void showOutcomes(const QList<BatchOutcome> &outcomes, BatchChoice choice);

private:
    std::unique_ptr<Ui::BatchResultsDialog> ui;
};
