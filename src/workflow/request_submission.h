#pragma once

#include <memory>

#include <QDialog>
#include <QString>

#include "core/dataset.h"
#include "core/stored_text_equality.h"
#include "widgets/grid_column.h"

namespace Ui {
class RequestSubmissionDialog;
}

/// Request submission: employees add, change and delete their own requests
/// on a workflow, administrators everybody's. A request written here stands
/// at stage 1.
class RequestSubmissionDialog : public QDialog {
    Q_OBJECT
public:
    explicit RequestSubmissionDialog(QWidget *parent = nullptr);
    ~RequestSubmissionDialog() override;

    /// Every way of closing a dialog (退出, title bar, Escape) ends here.
    void done(int result) override;

private:
    /// Reads the requests (an employee's own only), the workflows and the
    /// employee numbers the number box offers.
    void readRequests();
    /// Looks up the name of the employee whose number the number box holds.
    void lookUpEmployeeName();
    /// Puts the clicked request's employee number and name into the boxes.
    void showClickedEmployee(const GridColumn &column);
    /// 增加: adds a request at stage 1 from the boxes.
    void addRequest();
    /// 修改: puts the current request into editing; the number box is locked.
    void changeRequest();
    /// 保存: writes the boxes into the request being edited, back at stage 1.
    void saveRequest();
    /// 删除: deletes the current request after the warning question.
    void deleteRequest();
    /// Leaves the change (保存 disabled, the number box enabled) and reads
    /// the list again.
    void endChange();
    /// Drops editing that was not posted.
    void dropUnsavedChange();

    bool employeeLogin() const;
    /// Shows the notice when the workflow, number or status is empty; true then.
    bool requestIncomplete() const;
    /// Writes a new request on `workflow` from the boxes, at stage 1.
    void storeNewRequest(const QString &workflow);
    /// Writes the boxes into the request being edited, back at stage 1.
    void storeChangedRequest();
    /// Workflow, status and stage 1 into the row being edited or added.
    void writeRequest(const QString &workflow);
    void writeEmployeeNumber();
    void fillEmployeeNumbers();
    /// Puts a number into the number box without running the name lookup.
    void showEmployeeNumber(const QString &number);

    std::unique_ptr<Ui::RequestSubmissionDialog> ui;
    DataSet requests;
    DataSet workflows;
    StoredTextEquality sameStoredText;
};
