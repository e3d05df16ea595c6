#pragma once

#include <functional>

#include <QStringList>

#include "core/connection.h"

class CellStore;
class QSqlDatabase;
struct StatementWithValues;

/// Where an engine reader puts what it reads.
class RowSink {
public:
    virtual ~RowSink() = default;
    /// The result's columns are known; rows() has that many from now on.
    virtual void start(const QStringList &fields) = 0;
    /// The store the next row goes into (beginRow(), then every column).
    virtual CellStore &rows() = 0;
    /// A row is complete. False when reading is to stop.
    virtual bool rowDone() = 0;
    /// How to stop the statement while it runs, from any thread; an empty
    /// function when there is nothing to stop any more.
    virtual void setInterrupt(std::function<void()> interrupt) = 0;
};

/// Whether readRows() reads through the engine's own library on this open
/// connection (SQLite and PostgreSQL, when the Qt driver gives its handle).
bool readsThroughEngineLibrary(const QSqlDatabase &database, Engine engine);

/// Reads every row of the statement on an open connection of the calling
/// thread into the sink: through the engine's own library on SQLite and
/// PostgreSQL, through Qt elsewhere. Throws DatabaseError when it fails.
void readRows(QSqlDatabase &database, Engine engine, const StatementWithValues &statement, RowSink &sink);
