// Fills a database with the data of a large organisation: 100,000 employees,
// 1,000,000 requests over 200 workflows with the decision trail of each
// (about 3,500,000 rows), 50,000 salary rows, and the parameter lists they
// name. The same options always give the same rows.
//
//   bench_generate --engine sqlite --server FILE
//   bench_generate --engine postgresql --server HOST,PORT --user NAME --database NAME
//
// An existing SQLite file or PostgreSQL database of that name is replaced.

#include <QCoreApplication>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include "bench_support.h"
#include "core/connection.h"
#include "core/errors.h"
#include "core/schema.h"
#include "organisation.h"

namespace {

QString quotedIdentifier(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// A new, empty database in place of the old one.
void replaceDatabase(const ConnectionSettings &settings)
{
    if (settings.engine == Engine::Sqlite) {
        QFile::remove(settings.server);
        return;
    }
    ConnectionSettings maintenance = settings;
    maintenance.catalog = QStringLiteral("postgres");
    Connection admin(QStringLiteral("bench_admin"));
    admin.setSettings(maintenance);
    admin.open();
    QSqlQuery query(admin.database());
    const QString name = quotedIdentifier(settings.catalog);
    for (const QString &statement :
         {QStringLiteral("drop database if exists %1 with (force)").arg(name),
          QStringLiteral("create database %1 template template0 encoding 'UTF8'").arg(name)}) {
        if (!query.exec(statement))
            throw DatabaseError(query.lastError().text());
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchDatabase target = parseBenchDatabase(app);
    QTextStream out(stdout);
    try {
        replaceDatabase(target.settings);
        Connection connection(QStringLiteral("generate"));
        openBenchConnection(connection, target);
        createSchema(connection);
        const double seconds = secondsOf([&] {
            fillOrganisation(connection);
            // Statistics for the planner, and the visibility map that lets
            // the pending list read its indexes alone.
            if (target.settings.engine == Engine::PostgreSql)
                QSqlQuery(connection.database()).exec(QStringLiteral("vacuum analyze"));
        });
        // No figure is measured on an organisation of another shape.
        const QStringList faults = organisationFaults(connection);
        if (!faults.isEmpty())
            throw DatabaseError(QStringLiteral("the organisation is not as written: ")
                                + faults.join(QStringLiteral("; ")));
        out << target.engineLabel << ": " << kEmployees << " employees, " << kRequests << " requests over "
            << kWorkflows << " workflows with their trail, " << kSalaryRows << " salary rows in "
            << secondsText(seconds) << "\n";
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_generate: %s\n", error.what());
        return 1;
    }
    return 0;
}
