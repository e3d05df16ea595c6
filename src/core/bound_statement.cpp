#include "core/bound_statement.h"

#include <QSqlError>
#include <QSqlRecord>

#include "core/dataset.h"
#include "core/errors.h"

QSqlQuery execBound(Connection &connection, const QString &sql, const QVariantMap &values)
{
    connection.ensureOpen();
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    bool done = false;
    if (values.isEmpty()) {
        done = query.exec(sql);
    } else if (query.prepare(sql)) {
        for (auto value = values.cbegin(); value != values.cend(); ++value) {
            requireStorable(connection.engine(), value.value());
            const QString &name = value.key();
            query.bindValue(name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name, value.value());
        }
        done = query.exec();
    }
    if (!done) {
        const QSqlError error = query.lastError();
        connection.checkAfterFailure();
        throw databaseError(error);
    }
    return query;
}

QList<QVariantList> rowsOfBound(Connection &connection, const QString &sql, const QVariantMap &values)
{
    QSqlQuery query = execBound(connection, sql, values);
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
