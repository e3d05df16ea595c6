#pragma once

#include <QDialog>

#include "widgets/grid_column.h"

class DataSet;
class QShowEvent;

namespace Ui {
class kqcl;
}

/// The 环节 of the request the stage test last read; kept for the whole run,
/// across openings of the processing screen.
extern double CurrentStage;

/// Request processing: lists every request with its workflow's stages, lets
/// the holder of a request's current stage record a decision, and moves the
/// request on to the next stage.
class RequestProcessingDialog : public QDialog {
    Q_OBJECT
public:
    explicit RequestProcessingDialog(QWidget *parent = nullptr);
    ~RequestProcessingDialog() override;

    /// Reads the requests and the workflows, completes the caption and offers
    /// the two decision texts.
    void FormShow();
    /// The stage test on the clicked request.
    void DBGrid1CellClick(const GridColumn &column);
    /// 确认操作: puts the current request into editing and enables 保存.
    void BitBtn3Click();
    /// 保存: checks the stage again and stores the decision.
    void BitBtn4Click();
    /// 退出.
    void BitBtn5Click();
    /// Drops a decision not yet stored.
    void FormClose();

    /// Every way of closing (退出, the title bar, Escape) ends here.
    void done(int result) override;

    /// The request list read through viw事物 (decisions post to 事物).
    DataSet *ADOQuery1;
    /// The workflow definitions behind the workflow box.
    DataSet *Query3;

protected:
    void showEvent(QShowEvent *event) override;

private:
    /// Reads 环节 of the current request into CurrentStage and tells whether
    /// the user may decide it. False for a request past its last stage.
    bool currentStageIsMine();
    void showDecisionButtons(bool shown);
    void lookUpEmployeeName();
    void tellRequestFinished();
    void reReadRequests();
    void storeDecision();

    Ui::kqcl *ui;
};
