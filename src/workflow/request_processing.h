#pragma once

#include <memory>

#include <QDialog>

#include "core/dataset.h"
#include "core/request_road.h"
#include "core/request_stage.h"
#include "widgets/grid_column.h"

namespace Ui {
class RequestProcessingDialog;
}

/// Request processing: lists every request with its workflow's stages, lets
/// the holder of a request's current stage record a decision, and moves the
/// request on to the next stage.
class RequestProcessingDialog : public QDialog {
    Q_OBJECT
public:
    explicit RequestProcessingDialog(QWidget *parent = nullptr);
    ~RequestProcessingDialog() override;

    /// The stage test on the clicked request: shows 确认操作 and 保存 when
    /// the user holds the request's current stage.
    void testStageOfClickedRequest(const GridColumn &column);

    /// Every way of closing (退出, the title bar, Escape) ends here.
    void done(int result) override;

    /// Opens on this request (事物.id): once the list is read, the request is
    /// current and its stage tested, as if the user had clicked it.
    void startAtRequest(const QVariant &requestKey);

Q_SIGNALS:
    /// A decision was stored.
    void decisionStored();

public:
    /// The 环节 of the request the stage test last read; kept for the whole
    /// run, across openings of the screen.
    static inline RequestStage lastReadStage;

    /// The request list read through viw事物 (decisions post to 事物).
    DataSet requests;

private:
    /// Reads the requests and the workflows and completes the caption.
    void readRequests();
    /// Offers the user's two decision texts.
    void offerDecisions(const QString &position);
    /// 确认操作: puts the current request into editing and enables 保存.
    void beginDecision();
    /// 保存: checks the stage again and stores the decision.
    void saveDecision();
    /// Drops a decision not yet stored.
    void dropUnsavedDecision();

    /// Reads 环节 of the current request into lastReadStage and tells whether
    /// the user may decide it. False for a request past its last stage.
    bool currentStageIsMine();
    void showDecisionButtons(bool shown);
    void lookUpEmployeeName();
    void tellRequestFinished();
    void reReadRequests();
    /// Writes the decision box into the stage read last and posts the request
    /// at the next stage, with the decision's row of the trail.
    DecisionOutcome storeDecision(const QString &reason);
    /// Drops the decision and hides 确认操作 and 保存 until the next click.
    void leaveDecision();

    void testStageOfStartRequest();

    std::unique_ptr<Ui::RequestProcessingDialog> ui;
    /// The workflow definitions behind the workflow box.
    DataSet workflows;
    /// The request to open on; invalid once it was shown.
    QVariant startRequest;
};
