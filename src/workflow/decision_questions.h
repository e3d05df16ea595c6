#pragma once

#include <optional>

#include <QString>

#include "core/request_stage.h"

class DataSet;

// What the processing screen asks and tells the user around a decision; the
// rules themselves are the core's (core/request_road.h).

/// The stage test as the screen runs it: stageStanding on the current
/// request, with its notice when it refuses the user for a reason of his own
/// ("不能审批自己的申请。", or why a substitution does not let him decide).
/// True when the user may decide.
bool testStageTellingUser(const DataSet &requests, RequestStage stage);

/// The reason a decision needs: empty text unless it rejects and rejections
/// need a reason; then asked for until it holds a non-blank character and
/// fits the trail. Nothing when the user cancels.
std::optional<QString> reasonFor(const QString &decision);
