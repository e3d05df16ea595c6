#pragma once

#include <functional>
#include <memory>

#include <QDialog>
#include <QVariant>

class DataSet;

namespace Ui {
class PendingRequestsDialog;
}

/// 待我处理: the requests waiting at a stage that the user decides, as the
/// processing screen's stage test would let him (a substitute's marked
/// 代 + the absent holder's name), with how long each has waited there. 处理 (or a double click) hands the chosen
/// request to the processing screen; the list is read again when that comes back.
class PendingRequestsDialog : public QDialog {
    Q_OBJECT
public:
    explicit PendingRequestsDialog(QWidget *parent = nullptr);
    ~PendingRequestsDialog() override;

    /// What 处理 does with the chosen request's key (事物.id).
    void setProcessor(std::function<void(const QVariant &requestKey)> process);

    /// The waiting requests; read only.
    DataSet *pendingRequests() const { return m_pending; }

private:
    void showColumns(bool withStandIns);
    void readPendingAtShowing();
    void readPending();
    void showSummary();
    void processChosenRequest();

    std::unique_ptr<Ui::PendingRequestsDialog> ui;
    DataSet *m_pending;
    std::function<void(const QVariant &)> m_process;
};
