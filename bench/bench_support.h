#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/connection.h"

class QCoreApplication;

/// Where a benchmark works: the database options every bench program takes.
///   --engine sqlite      --server FILE
///   --engine postgresql  --server HOST,PORT --user NAME --database NAME
struct BenchDatabase {
    ConnectionSettings settings;
    /// "SQLite" or "PostgreSQL", as the figure table names the engine.
    QString engineLabel;
};

/// Reads the database options (and leaves the program's own in `rest`).
/// Exits with a usage message when they are incomplete.
BenchDatabase parseBenchDatabase(const QCoreApplication &app, QStringList *rest = nullptr);

/// Runs the program's windows on the offscreen platform unless one is set;
/// to be called before the application object is made.
void useOffscreenPlatform();

/// Gives the connection the benchmark's database and opens it.
void openBenchConnection(Connection &connection, const BenchDatabase &target);

/// The largest resident size the process has had so far.
long peakMegabytes();

/// Seconds for one call of work.
double secondsOf(const std::function<void()> &work);
/// The middle value (the upper one of an even count).
double median(std::vector<double> values);
/// The median of several runs of work, in seconds.
double medianSecondsOf(int runs, const std::function<void()> &work);

/// The reference read: a bare forward-only QSqlQuery loop touching every
/// cell of the statement's result. Returns the cells that hold a value.
qint64 bareRead(Connection &connection, const QString &statement);

/// The reference read of the engine itself: a bare loop over sqlite3_step,
/// or over libpq's rows in single-row mode, on a connection of its own,
/// copying every value into memory. Returns the cells that hold a value.
qint64 bareEngineRead(const ConnectionSettings &settings, const QString &statement);
/// "sqlite3_step" or "libpq", as the figure table names the bare loop.
QString bareEngineLoopName(const ConnectionSettings &settings);

/// One row of the figure table (Markdown), printed at once:
/// | engine | figure | measured | reference | ratio | target | met |
void printFigure(const QString &engine, const QString &figure, const QString &measured, const QString &reference,
                 const QString &ratio, const QString &target, bool met);
/// "1.234 s"
QString secondsText(double seconds);
/// "1.17 ×"
QString ratioText(double ratio);
