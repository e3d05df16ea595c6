/*
 * Reads the result of a statement row by row into a RowSink, through SQLite's library or libpq
 * where the Qt driver gives out its handle, and through QSqlQuery otherwise. readRows() picks the
 * path. On each path start() comes once with the column names, then every row is filled into
 * rows() and closed with rowDone(), whose false ends the reading. The two library readers also
 * give the sink an interrupt while the statement runs. They borrow the driver's connection and do
 * not close it. A PostgreSQL result with an unmapped column type is abandoned, and the statement
 * is run again through Qt.
 */
#include "core/engine_reads.h"

#include <charconv>
#include <memory>
#include <sqlite3.h>

#include <QDate>
#include <QDateTime>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTime>

#include "core/cell_store.h"
#include "core/errors.h"
#include "core/statement.h"

#include <libpq-fe.h>

namespace {

// The handle the Qt driver works with, when it is of one of the named types.
template <class Handle>
Handle *driverHandle(const QSqlDatabase &database, std::initializer_list<const char *> typeNames)
{
    const QVariant handle = database.driver() ? database.driver()->handle() : QVariant();
    if (!handle.isValid())
        return nullptr;
    // The cast checks nothing, so the type name has to match first. constData() points at the
    // stored pointer, not at the handle, hence the second level of indirection.
    for (const char *typeName : typeNames) {
        if (qstrcmp(handle.typeName(), typeName) == 0)
            return *static_cast<Handle *const *>(handle.constData());
    }
    return nullptr;
}

sqlite3 *sqliteHandle(const QSqlDatabase &database) { return driverHandle<sqlite3>(database, {"sqlite3*"}); }

// The Qt driver names the type by the structure behind libpq's PGconn.
PGconn *libpqHandle(const QSqlDatabase &database)
{
    return driverHandle<PGconn>(database, {"pg_conn*", "PGconn*"});
}

// --- through Qt ------------------------------------------------------------------

void readThroughQt(QSqlDatabase &database, const StatementWithValues &statement, RowSink &sink)
{
    QSqlQuery query(database);
    // Must be set before the statement is executed. It spares the driver from keeping rows already
    // passed, since the sink takes them in order.
    query.setForwardOnly(true);
    if (!execWithValues(query, statement))
        throw databaseError(query.lastError());
    const QSqlRecord record = query.record();
    QStringList fields;
    for (int i = 0; i < record.count(); ++i)
        fields.append(record.fieldName(i));
    sink.start(fields);
    while (query.next()) {
        sink.rows().appendFrom(query);
        if (!sink.rowDone())
            return;
    }
    // next() returns false at the end of the rows and on a failure alike; the last error tells the
    // two apart.
    if (query.lastError().isValid())
        throw databaseError(query.lastError());
}

// --- SQLite ----------------------------------------------------------------------

// Binds as the Qt driver does: numbers as numbers, times in ISO form, the
// rest as text.
int bindSqlite(sqlite3_stmt *statement, int index, const QVariant &value)
{
    // Tested before the type, because a null variant of a number type would otherwise be bound as
    // 0.
    if (value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short: return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return sqlite3_bind_double(statement, index, value.toDouble());
    default: break;
    }
    // A time of five past nine is bound as "09:05:00.000".
    QString text = value.typeId() == QMetaType::QDateTime ? value.toDateTime().toString(Qt::ISODateWithMs)
                   : value.typeId() == QMetaType::QTime   ? value.toTime().toString(QStringLiteral("hh:mm:ss.zzz"))
                                                          : value.toString();
    // The length is in bytes, two for each UTF-16 unit. SQLITE_TRANSIENT makes SQLite copy the
    // text, which is needed because the local string is gone before the statement is stepped.
    return sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

// Owns a prepared statement and finalizes it on every way out of the reader, exceptions included.
// A copy would finalize it a second time, so copying is barred. When preparing fails, SQLite
// leaves the pointer null, so the throwing constructor leaks nothing.
class SqliteStatement {
public:
    SqliteStatement(sqlite3 *db, const QString &text) : m_db(db)
    {
        if (sqlite3_prepare16_v2(db, text.utf16(), int(text.size() * 2), &m_statement, nullptr) != SQLITE_OK)
            fail();
    }
    ~SqliteStatement() { sqlite3_finalize(m_statement); }
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    sqlite3_stmt *get() const { return m_statement; }
    // The message belongs to the connection's latest call, so this has to run before anything else
    // is called on it.
    [[noreturn]] void fail() const { throw DatabaseError(QString::fromUtf8(sqlite3_errmsg(m_db))); }

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
};

void appendSqliteCell(CellStore &rows, sqlite3_stmt *statement, int column)
{
    // SQLite gives a type to each value, not to each column, so it is asked for every cell: one
    // column may hold an integer in one row and text in the next.
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL: rows.appendNull(); break;
    case SQLITE_INTEGER: rows.appendInteger(sqlite3_column_int64(statement, column)); break;
    case SQLITE_FLOAT: rows.appendReal(sqlite3_column_double(statement, column)); break;
    case SQLITE_BLOB: {
        // A blob of zero length comes back as a null pointer with 0 bytes, and is passed on that
        // way.
        const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, column));
        rows.appendText(bytes, sqlite3_column_bytes(statement, column), CellStore::TextKind::Bytes);
        break;
    }
    default: {
        // Fetched before its length: the call may convert the value to UTF-8, and
        // sqlite3_column_bytes() then counts the converted bytes. "确认" counts 6, not 2.
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        rows.appendText(text, sqlite3_column_bytes(statement, column));
        break;
    }
    }
}

void readSqlite(sqlite3 *db, const StatementWithValues &bound, RowSink &sink)
{
    const SqliteStatement statement(db, bound.text);
    sqlite3_stmt *stmt = statement.get();
    // SQLite numbers parameters from 1.
    for (int index = 1; index <= sqlite3_bind_parameter_count(stmt); ++index) {
        const char *name = sqlite3_bind_parameter_name(stmt, index);
        // The name comes with its prefix character, so ":key" is looked up as "key". A nameless
        // "?" has no name and is bound as null.
        const QVariant value = name ? bound.valueOf(QString::fromUtf8(name + 1)) : QVariant();
        if (bindSqlite(stmt, index, value) != SQLITE_OK)
            statement.fail();
    }
    const int columns = sqlite3_column_count(stmt);
    QStringList fields;
    for (int column = 0; column < columns; ++column)
        fields.append(QString::fromUtf8(sqlite3_column_name(stmt, column)));
    sink.start(fields);

    // sqlite3_interrupt() may be called from another thread while a step runs, provided the
    // connection stays open. It works on the connection, so the statement need not be captured.
    sink.setInterrupt([db] { sqlite3_interrupt(db); });
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(stmt)) == SQLITE_ROW) {
        CellStore &rows = sink.rows();
        rows.beginRow();
        for (int column = 0; column < columns; ++column)
            appendSqliteCell(rows, stmt, column);
        if (!sink.rowDone())
            break;
    }
    sink.setInterrupt({});
    // SQLITE_ROW here means that the sink asked to stop, SQLITE_INTERRUPT that the statement was
    // cut short on request. Both end without an error, as SQLITE_DONE does, and the rows delivered
    // so far stand.
    if (status != SQLITE_ROW && status != SQLITE_DONE && status != SQLITE_INTERRUPT)
        statement.fail();
}

// --- PostgreSQL ------------------------------------------------------------------

// Type numbers of the server's built-in types (pg_type.oid), fixed since long.
enum : Oid {
    kBool = 16,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kNumeric = 1700,
};

enum class PgKind { Text, Integer, Real, Boolean, Date, Unknown };

// Chooses how a column's text is parsed. numeric counts as Real and so becomes a double, good for
// about 15 significant digits. A type not listed, such as timestamp or bytea, is Unknown and sends
// the whole result to the Qt driver.
PgKind pgKind(Oid type)
{
    switch (type) {
    case kName:
    case kText:
    case kBpchar:
    case kVarchar: return PgKind::Text;
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid: return PgKind::Integer;
    case kFloat4:
    case kFloat8:
    case kNumeric: return PgKind::Real;
    case kBool: return PgKind::Boolean;
    case kDate: return PgKind::Date;
    default: return PgKind::Unknown;
    }
}

// A PGresult is allocated by libpq and has to be released by PQclear(), not by delete.
struct PgResultFree {
    void operator()(PGresult *result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultFree>;

void appendPgCell(CellStore &rows, const PGresult *result, int column, PgKind kind)
{
    // The row number is 0 throughout, because in single-row mode a result holds one row. Null is
    // asked for first: PQgetvalue() gives an empty string for it, which would otherwise become
    // empty text or 0.
    if (PQgetisnull(result, 0, column)) {
        rows.appendNull();
        return;
    }
    const char *value = PQgetvalue(result, 0, column);
    const int length = PQgetlength(result, 0, column);
    switch (kind) {
    case PgKind::Integer: {
        qint64 number = 0;
        std::from_chars(value, value + length, number);
        rows.appendInteger(number);
        break;
    }
    case PgKind::Real: {
        double number = 0;
        // from_chars() ignores the locale, so the server's "1.5" reads as 1.5 even where the
        // decimal sign is a comma.
        std::from_chars(value, value + length, number);
        rows.appendReal(number);
        break;
    }
    // In text format the server writes a boolean as "t" or "f".
    case PgKind::Boolean: rows.appendBoolean(value[0] == 't'); break;
    case PgKind::Date: rows.appendText(value, length, CellStore::TextKind::Date); break;
    case PgKind::Text:
    case PgKind::Unknown: rows.appendText(value, length); break;
    }
}

// The parameters as text, the way the server reads a quoted literal.
std::vector<QByteArray> pgParameters(const StatementWithValues &bound)
{
    std::vector<QByteArray> texts;
    for (const QVariant &value : bound.values) {
        if (value.isNull()) {
            // Keeps the place of a null value, so that texts and values share their indexes;
            // sendPg() passes a null pointer for it.
            texts.emplace_back();
        } else if (value.typeId() == QMetaType::Bool) {
            texts.emplace_back(value.toBool() ? "true" : "false");
        } else if (value.typeId() == QMetaType::QDateTime) {
            texts.push_back(value.toDateTime().toString(Qt::ISODateWithMs).toUtf8());
        } else if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
            // Seventeen significant digits bring any finite double back exactly: 0.1 is sent as
            // 0.10000000000000001.
            texts.push_back(QByteArray::number(value.toDouble(), 'g', 17));
        } else {
            texts.push_back(value.toString().toUtf8());
        }
    }
    return texts;
}

// Prepared in advance from the connection, because PQcancel() may be called from another thread
// while the reading thread is using the connection. It merely sends a request: a statement stopped
// by it shows up in readPg() as a failed result and so as a DatabaseError, and one already
// finished ends normally.
class PgCancel {
public:
    explicit PgCancel(PGconn *connection) : m_cancel(PQgetCancel(connection)) {}
    ~PgCancel() { PQfreeCancel(m_cancel); }
    PgCancel(const PgCancel &) = delete;
    PgCancel &operator=(const PgCancel &) = delete;
    void operator()() const
    {
        char error[256];
        PQcancel(m_cancel, error, sizeof error);
    }

private:
    PGcancel *m_cancel;
};

[[noreturn]] void failPg(PGconn *connection, const PGresult *result = nullptr)
{
    // When sending failed there is no result, and the connection alone has the message. The text
    // is copied into the exception before unwinding frees the result; trimming removes libpq's
    // closing line break.
    const char *text = result ? PQresultErrorMessage(result) : PQerrorMessage(connection);
    throw DatabaseError(QString::fromUtf8(text).trimmed());
}

// Sends the statement in single-row mode: the server's rows arrive one by one
// as it produces them.
void sendPg(PGconn *connection, const StatementWithValues &bound)
{
    const QByteArray text = numberedPlaceholders(bound.text, bound.names).toUtf8();
    const std::vector<QByteArray> parameters = pgParameters(bound);
    std::vector<const char *> values;
    // These pointers reach into parameters, which must stay alive and unchanged until the send
    // call returns.
    for (std::size_t i = 0; i < parameters.size(); ++i)
        values.push_back(bound.values[i].isNull() ? nullptr : parameters[i].constData());
    // Without given types the server infers each parameter's type from its context. The last 0
    // asks for results as text, which appendPgCell() relies on. Single-row mode can be switched on
    // just after sending, before the first result is fetched.
    if (!PQsendQueryParams(connection, text.constData(), int(values.size()), nullptr, values.data(), nullptr,
                           nullptr, 0)
        || !PQsetSingleRowMode(connection))
        failPg(connection);
}

// The column kinds, or an empty list when a column's type is one this reader
// does not map the way the Qt driver does.
std::vector<PgKind> pgColumns(const PGresult *result, QStringList &fields)
{
    std::vector<PgKind> kinds;
    for (int column = 0; column < PQnfields(result); ++column) {
        const PgKind kind = pgKind(PQftype(result, column));
        // fields may already hold the names of earlier columns; the caller drops them together
        // with the result.
        if (kind == PgKind::Unknown)
            return {};
        kinds.push_back(kind);
        fields.append(QString::fromUtf8(PQfname(result, column)));
    }
    return kinds;
}

// libpq accepts no new command until PQgetResult() has returned null. The error that a cancelled
// statement leaves behind is discarded here as well.
void drainPg(PGconn *connection)
{
    while (PGresult *rest = PQgetResult(connection))
        PQclear(rest);
}

// False when the result has a column of a type left to the Qt driver; then
// nothing has reached the sink and the connection is idle again.
bool readPg(PGconn *connection, const StatementWithValues &bound, RowSink &sink)
{
    sendPg(connection, bound);
    const PgCancel cancel(connection);
    sink.setInterrupt([&cancel] { cancel(); });
    // Takes the interrupt away on every exit, exceptions included. It is declared after cancel and
    // therefore destroyed before it, so the sink does not keep a function that refers to a freed
    // object.
    struct Uninterruptible {
        RowSink &sink;
        ~Uninterruptible() { sink.setInterrupt({}); }
    } uninterruptible{sink};

    std::vector<PgKind> kinds;
    bool started = false;
    while (PgResult result{PQgetResult(connection)}) {
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            failPg(connection, result.get());
        // The columns come from whichever result arrives first. A select without rows brings just
        // the closing PGRES_TUPLES_OK, and the sink still gets its field names.
        if (!started) {
            QStringList fields;
            kinds = pgColumns(result.get(), fields);
            // A command without columns gives an empty list too; the column count keeps it from
            // being run a second time through Qt.
            if (kinds.empty() && PQnfields(result.get()) > 0) {
                // Cancelling first avoids fetching the rest of a large result merely to throw it
                // away. Draining then frees the connection for the Qt driver.
                cancel();
                drainPg(connection);
                return false;
            }
            sink.start(fields);
            started = true;
        }
        // The closing result and that of a plain command carry no row.
        if (status != PGRES_SINGLE_TUPLE)
            continue;
        CellStore &rows = sink.rows();
        rows.beginRow();
        for (int column = 0; column < int(kinds.size()); ++column)
            appendPgCell(rows, result.get(), column, kinds[std::size_t(column)]);
        // The connection is closed right after; the rest need not be drained.
        if (!sink.rowDone())
            return true;
    }
    return true;
}

} // namespace

// Tells whether the handle can be had, not how a given statement will be read: on PostgreSQL the
// column types may still send it through Qt.
bool readsThroughEngineLibrary(const QSqlDatabase &database, Engine engine)
{
    return (engine == Engine::Sqlite && sqliteHandle(database))
           || (engine == Engine::PostgreSql && libpqHandle(database));
}

void readRows(QSqlDatabase &database, Engine engine, const StatementWithValues &statement, RowSink &sink)
{
    if (engine == Engine::Sqlite) {
        if (auto *db = sqliteHandle(database))
            return readSqlite(db, statement, sink);
    }
    if (engine == Engine::PostgreSql) {
        if (auto *connection = libpqHandle(database)) {
            if (readPg(connection, statement, sink))
                return;
        }
    }
    // Reached for the other engines, for a driver handle of another type name, and for results
    // that readPg() declined.
    readThroughQt(database, statement, sink);
}
