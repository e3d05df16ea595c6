/*
 * Turns a benchmark's command line into connection settings, times work, runs reference reads and
 * prints the results as table rows. The parsed settings feed both the program's own connection and
 * the bare engine reads, which open a separate one. Timing rests on one function that clocks a
 * single call, and the medians are built on it. Each reference read returns the number of non-null
 * cells it met. Bad arguments end the process with a usage text, while a failed connection or
 * statement in the reference reads aborts it through qFatal.
 */
#include "bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <sys/resource.h>
#include <vector>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

#include <libpq-fe.h>

BenchDatabase parseBenchDatabase(const QCoreApplication &app, QStringList *rest)
{
    QCommandLineParser parser;
    const QCommandLineOption engine(QStringLiteral("engine"), QStringLiteral("sqlite or postgresql"),
                                    QStringLiteral("engine"));
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("SQLite file, or PostgreSQL host,port"),
                                    QStringLiteral("server"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("PostgreSQL login"),
                                  QStringLiteral("user"));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("PostgreSQL database"),
                                      QStringLiteral("database"));
    parser.addOptions({engine, server, user, database});
    parser.addPositionalArgument(QStringLiteral("args"), QStringLiteral("the program's own arguments"));
    // Unknown options end the process inside this call, so the checks below only meet options that
    // were parsed.
    parser.process(app);

    BenchDatabase result;
    const QString name = parser.value(engine);
    result.settings.engineName = name;
    if (name == u"sqlite") {
        result.settings.engine = Engine::Sqlite;
        // Made absolute so the path no longer depends on the working directory.
        result.settings.server = QFileInfo(parser.value(server)).absoluteFilePath();
        result.settings.createIfMissing = true;
        result.engineLabel = QStringLiteral("SQLite");
    } else if (name == u"postgresql") {
        result.settings.engine = Engine::PostgreSql;
        result.settings.server = parser.value(server);
        result.settings.userid = parser.value(user);
        result.settings.catalog = parser.value(database);
        result.engineLabel = QStringLiteral("PostgreSQL");
    }
    // The label is set only in the two branches above, so an empty one means the engine name was
    // missing or not recognised. A missing user is let through for PostgreSQL, but a missing
    // database is not.
    if (result.engineLabel.isEmpty() || parser.value(server).isEmpty()
        || (result.settings.engine == Engine::PostgreSql && parser.value(database).isEmpty())) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        std::exit(2);
    }
    if (rest)
        *rest = parser.positionalArguments();
    return result;
}

// The figure is a high-water mark that never falls, so it has to be taken before any unrelated
// work that uses more memory. dataset_open does so right after its first read.
long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes: 307200 becomes 300.
    return usage.ru_maxrss / 1024;
}

double secondsOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Sorts its own copy, so the caller's order of runs stays as it was. For {0.4, 0.1, 0.3} the index
// is 3 / 2 = 1 and the result 0.3; with no values it is 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double medianSecondsOf(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
        times.push_back(secondsOf(work));
    return median(times);
}

qint64 bareRead(Connection &connection, const QString &statement)
{
    connection.ensureOpen();
    QSqlQuery query(connection.database());
    // Has to be set before exec; it tells the driver that rows need not be kept for going back.
    query.setForwardOnly(true);
    if (!query.exec(statement))
        qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
    const int columns = query.record().count();
    qint64 cells = 0;
    while (query.next()) {
        // Fetching each value makes the loop pay for the conversion to QVariant, also for cells
        // that turn out null.
        for (int column = 0; column < columns; ++column)
            cells += query.value(column).isNull() ? 0 : 1;
    }
    return cells;
}

namespace {

// The values of a result as a plain program keeps them: the bytes one after
// another, and where each value ends.
struct BareRows {
    // Value i runs from ends[i - 1], or 0 for the first, up to ends[i]. Adding "abc" and then an
    // 8-byte integer leaves ends as {3, 11}. Nulls are not added, so a position here does not give
    // the row and column.
    std::vector<char> bytes;
    std::vector<std::uint32_t> ends;
    qint64 cells = 0;

    void add(const char *value, std::size_t length)
    {
        bytes.insert(bytes.end(), value, value + length);
        ends.push_back(std::uint32_t(bytes.size()));
        ++cells;
    }
};

qint64 bareSqliteRead(const QString &file, const QString &statement)
{
    sqlite3 *db = nullptr;
    // Opened read-only and without the create flag, so a missing file is an error here instead of
    // a new empty database.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        qFatal("cannot open %s", qPrintable(file));
    sqlite3_stmt *stmt = nullptr;
    const QByteArray text = statement.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr) != SQLITE_OK)
        qFatal("%s: %s", text.constData(), sqlite3_errmsg(db));
    BareRows rows;
    const int columns = sqlite3_column_count(stmt);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int column = 0; column < columns; ++column) {
            // Numbers are kept as their 8 raw bytes rather than as text; text and blobs share the
            // default branch, and a null is neither stored nor counted.
            switch (sqlite3_column_type(stmt, column)) {
            case SQLITE_NULL: break;
            case SQLITE_INTEGER: {
                const sqlite3_int64 number = sqlite3_column_int64(stmt, column);
                rows.add(reinterpret_cast<const char *>(&number), sizeof number);
                break;
            }
            case SQLITE_FLOAT: {
                const double number = sqlite3_column_double(stmt, column);
                rows.add(reinterpret_cast<const char *>(&number), sizeof number);
                break;
            }
            default:
                rows.add(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                         std::size_t(sqlite3_column_bytes(stmt, column)));
            }
        }
    }
    // The statement goes first, because sqlite3_close refuses to close a connection that still has
    // one.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows.cells;
}

qint64 bareLibpqRead(const ConnectionSettings &settings, const QString &statement)
{
    // "db1,5433" splits into host db1 and port 5433. Without a comma, left(-1) returns the whole
    // string as the host and the port stays empty.
    const qsizetype comma = settings.server.lastIndexOf(u',');
    const QByteArray host = settings.server.left(comma).toUtf8();
    const QByteArray port = comma < 0 ? QByteArray() : settings.server.mid(comma + 1).toUtf8();
    const QByteArray user = settings.userid.toUtf8();
    const QByteArray database = settings.catalog.toUtf8();
    // libpq walks both arrays in step up to the null key. A null value counts as not given, so an
    // empty port falls back to libpq's default. The pointers borrow from the byte arrays above,
    // which must outlive the connect call.
    const char *keys[] = {"host", "port", "user", "dbname", "client_encoding", nullptr};
    const char *values[] = {host.constData(), port.isEmpty() ? nullptr : port.constData(),
                            user.constData(), database.constData(),
                            "UTF8",           nullptr};
    PGconn *connection = PQconnectdbParams(keys, values, 0);
    if (PQstatus(connection) != CONNECTION_OK)
        qFatal("cannot connect: %s", PQerrorMessage(connection));
    const QByteArray text = statement.toUtf8();
    // Single-row mode can only be chosen right after sending, before the first result is fetched;
    // otherwise libpq would gather the whole result in memory first.
    if (!PQsendQuery(connection, text.constData()) || !PQsetSingleRowMode(connection))
        qFatal("%s: %s", text.constData(), PQerrorMessage(connection));
    BareRows rows;
    // Each row arrives as its own result with row index 0, followed by an empty PGRES_TUPLES_OK
    // that marks the end. The loop runs on until null, which is when libpq has finished the
    // command.
    while (PGresult *result = PQgetResult(connection)) {
        if (PQresultStatus(result) == PGRES_SINGLE_TUPLE) {
            for (int column = 0; column < PQnfields(result); ++column) {
                if (!PQgetisnull(result, 0, column))
                    rows.add(PQgetvalue(result, 0, column), std::size_t(PQgetlength(result, 0, column)));
            }
        } else if (PQresultStatus(result) != PGRES_TUPLES_OK) {
            qFatal("%s: %s", text.constData(), PQresultErrorMessage(result));
        }
        // Every result is owned by this loop; without the clear, one would leak per row.
        PQclear(result);
    }
    PQfinish(connection);
    return rows.cells;
}

} // namespace

qint64 bareEngineRead(const ConnectionSettings &settings, const QString &statement)
{
    if (settings.engine == Engine::Sqlite)
        return bareSqliteRead(settings.server, statement);
    return bareLibpqRead(settings, statement);
}

QString bareEngineLoopName(const ConnectionSettings &settings)
{
    return settings.engine == Engine::Sqlite ? QStringLiteral("sqlite3_step") : QStringLiteral("libpq");
}

// Writes to stdout, while the benchmarks send their side notes to stderr, so the table can be
// redirected alone. The caller decides met from the unrounded ratio: 1.004 against a target of 1
// prints as 1.00 × and still reads MISSED.
void printFigure(const QString &engine, const QString &figure, const QString &measured, const QString &reference,
                 const QString &ratio, const QString &target, bool met)
{
    QTextStream out(stdout);
    out << "| " << engine << " | " << figure << " | " << measured << " | " << reference << " | " << ratio << " | "
        << target << " | " << (met ? "met" : "MISSED") << " |\n"
        << Qt::flush;
}

QString secondsText(double seconds) { return QStringLiteral("%1 s").arg(seconds, 0, 'f', 3); }

QString ratioText(double ratio) { return QStringLiteral("%1 ×").arg(ratio, 0, 'f', 2); }

void useOffscreenPlatform()
{
    // A variable that is set but empty counts as unset; a platform chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void openBenchConnection(Connection &connection, const BenchDatabase &target)
{
    // Settings go in first, since open works from them.
    connection.setSettings(target.settings);
    connection.open();
}
