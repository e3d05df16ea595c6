#include "core/bound_statement.h"

#include <QSqlError>

#include "core/errors.h"

QSqlQuery execBound(Connection &connection, const QString &sql, const QVariantMap &values)
{
    connection.ensureOpen();
    QSqlQuery query(connection.database());
    bool done = false;
    if (values.isEmpty()) {
        done = query.exec(sql);
    } else if (query.prepare(sql)) {
        for (auto value = values.cbegin(); value != values.cend(); ++value) {
            const QString &name = value.key();
            query.bindValue(name.startsWith(QLatin1Char(':')) ? name : QLatin1Char(':') + name, value.value());
        }
        done = query.exec();
    }
    if (!done)
        throw DatabaseError(query.lastError().text());
    return query;
}
