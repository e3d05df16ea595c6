/*
 * Runs SQL with values bound by name, in two ways: execBound uses a fresh query for each run,
 * execKept reuses one the connection holds under the SQL text. Both open the connection first,
 * pass each value through requireStorable before binding it, and turn a failure into an exception
 * in failStatement. rowsOfBound and rowsOfKept copy out the whole result, so their callers never
 * hold a query.
 */
#include "core/bound_statement.h"

#include <QScopeGuard>
#include <QSqlError>
#include <QSqlRecord>

#include "core/dataset.h"
#include "core/errors.h"

namespace {

[[noreturn]] void failStatement(Connection &connection, const QSqlQuery &query)
{
    // Taken first: a lost link is dropped with its kept queries.
    const QSqlError error = query.lastError();
    connection.checkAfterFailure();
    throw databaseError(error);
}

QString placeholder(const QString &name)
{
    return name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name;
}

QList<QVariantList> rowsOf(QSqlQuery &query)
{
    QList<QVariantList> rows;
    const int columns = query.record().count();
    while (query.next()) {
        QVariantList row;
        for (int column = 0; column < columns; ++column)
            row.append(query.value(column));
        rows.append(row);
    }
    return rows;
}

} // namespace

QSqlQuery execBound(Connection &connection, const QString &sql, const QVariantMap &values)
{
    connection.ensureOpen();
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    bool done = false;
    // Without values the text is run unprepared. Otherwise a failed prepare leaves done false and
    // ends in the same place as a failed exec.
    if (values.isEmpty()) {
        done = query.exec(sql);
    } else if (query.prepare(sql)) {
        for (auto value = values.cbegin(); value != values.cend(); ++value) {
            requireStorable(connection.engine(), value.value());
            query.bindValue(placeholder(value.key()), value.value());
        }
        done = query.exec();
    }
    if (!done)
        failStatement(connection, query);
    return query;
}

void execKept(Connection &connection, const QString &sql, const QVariantMap &values,
              const std::function<void(QSqlQuery &)> &read)
{
    // FreeTDS keeps one result per connection: SQL Server's statements are
    // prepared for each run.
    if (connection.engine() == Engine::MsSql) {
        QSqlQuery query = execBound(connection, sql, values);
        if (read)
            read(query);
        return;
    }
    connection.ensureOpen();
    QSqlQuery *query = connection.keptQuery(sql);
    if (!query) {
        // Prepared in a local query first, so that only a statement that prepared without error is
        // kept.
        QSqlQuery prepared(connection.database());
        prepared.setForwardOnly(true);
        if (!prepared.prepare(sql))
            failStatement(connection, prepared);
        query = &connection.keepQuery(sql, std::move(prepared));
    }
    // A QSqlQuery holds its bound values between runs, so each call has to pass all the names of
    // the statement: one left out would run with the previous call's value.
    for (auto value = values.cbegin(); value != values.cend(); ++value) {
        requireStorable(connection.engine(), value.value());
        query->bindValue(placeholder(value.key()), value.value());
    }
    if (!query->exec())
        failStatement(connection, *query);
    // Ends the result on every way out, also when read throws, while the statement stays prepared
    // for the next run.
    const auto done = qScopeGuard([query] { query->finish(); });
    if (read)
        read(*query);
}

QList<QVariantList> rowsOfBound(Connection &connection, const QString &sql, const QVariantMap &values)
{
    QSqlQuery query = execBound(connection, sql, values);
    return rowsOf(query);
}

QList<QVariantList> rowsOfKept(Connection &connection, const QString &sql, const QVariantMap &values)
{
    QList<QVariantList> rows;
    // The rows are copied inside the callback because execKept finishes the query before it
    // returns.
    execKept(connection, sql, values, [&rows](QSqlQuery &query) { rows = rowsOf(query); });
    return rows;
}
