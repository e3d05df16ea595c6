#pragma once

#include <memory>

#include <QObject>
#include <QString>
#include <QStringList>

#include "core/connection.h"
#include "core/statement.h"

class CellStore;

/// The rows of one statement, read on a thread and a connection of their own
/// while the caller's thread goes on working. Rows are handed over in
/// chunks: the first as soon as it is there, the rest while the caller's
/// event loop runs (arrived()) or while the caller waits for them. Nothing is
/// ever written through the reading connection.
class BackgroundRead : public QObject {
    Q_OBJECT
public:
    /// Starts reading at once.
    BackgroundRead(const ConnectionSettings &settings, StatementWithValues statement, QObject *parent = nullptr);
    /// Stops the read; its thread ends on its own shortly after.
    ~BackgroundRead() override;

    /// Blocks until the result's columns and its first rows are there, or
    /// the read has ended. Throws DatabaseError when it failed before that.
    QStringList waitForStart();

    /// What take() found.
    struct Taken {
        int rows = 0;       ///< rows moved into the store
        bool ended = false; ///< nothing more will come
        QString failure;    ///< why the read ended early, once; empty when it did not fail
    };
    /// Moves the rows that have arrived to the end of `rows`; never blocks.
    Taken take(CellStore &rows);
    /// Blocks until more rows are there or the read has ended.
    void waitForMore();

    /// Waits until every read started by the process has ended, the ones
    /// stopped by their owners included (tests, and the end of the program).
    static void waitForAll();

    /// What the owner and the reading thread share.
    struct State;

Q_SIGNALS:
    /// Rows or the end are waiting to be taken.
    void arrived();

private:
    std::shared_ptr<State> m_state;
};
