#pragma once

#include <QString>
#include <QStringList>

#include "core/errors.h"

/// A failure of the set-up tool, reported on stderr with a non-zero exit.
class AdminError : public QuorixError {
public:
    using QuorixError::QuorixError;
};

/// The command line did not name a known command with fitting arguments.
class UsageError : public AdminError {
public:
    using AdminError::AdminError;
};

/// Runs the tool on its arguments (without the program name) and returns the
/// exit status: 0 done, 1 failed, 2 bad command line.
int runAdminTool(const QStringList &arguments);
