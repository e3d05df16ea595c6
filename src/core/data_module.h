#pragma once

#include <memory>

#include <QObject>

#include "core/connection.h"

class DataSet;

/// The data module: the program's one connection and the scratch query that
/// handlers give a statement, run and read at once. Created once at start-up
/// and kept to the end.
class DataModule : public QObject {
    Q_OBJECT
public:
    explicit DataModule(QObject *parent = nullptr);
    /// A data module of the calling thread alone, on a connection of its own
    /// named `connectionName`: while it lives, dataModule() on this thread
    /// gives it instead of the program's (quorix-web's page workers). It is
    /// to be destroyed on that thread.
    struct ForThisThread {};
    DataModule(const QString &connectionName, ForThisThread);
    ~DataModule() override;

    /// How the connection sequence at start went.
    enum class StartOutcome {
        Connected,
        /// The first attempt failed: the program is to end.
        FirstAttemptFailed,
        /// The second attempt failed: the program goes on with the connection
        /// closed, and the first data access connects again.
        SecondAttemptFailed,
    };

    /// The connection sequence: two attempts, each from a fresh reading of
    /// SysConfig.ini. Whatever fails, the driver's own text is not kept: the
    /// outcome stands for every cause.
    StartOutcome connectAtStart();

    /// The connection every screen's data sets work on (named "shared").
    Connection &connection() { return m_connection; }
    /// The shared scratch query on that connection.
    DataSet &scratchQuery() { return *m_scratchQuery; }

Q_SIGNALS:
    /// The first connection attempt succeeded; the connection is about to be
    /// closed and connected again from a fresh reading of SysConfig.ini.
    void firstAttemptSucceeded();

private:
    Connection m_connection;
    // Declared after the connection it works on, so that it goes first.
    std::unique_ptr<DataSet> m_scratchQuery;
};

/// The program's one data module (or the calling thread's own); there must be one.
DataModule &dataModule();
