/*
 * Gives each test a database of its own on SQLite or PostgreSQL, and the program's data module
 * connected to it. A SQLite database is a file in a temporary directory; a PostgreSQL one is
 * created and dropped by statements run from the cluster's postgres database. Both constructors
 * undo their work before rethrowing, since a destructor does not run for an object whose
 * constructor threw. A TestDatabase must outlive the TestDataModule and the connections made from
 * it, because its end removes the database under them.
 */
#include "support/test_database.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include "core/bound_statement.h"
#include "core/data_module.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "core/mail_sender.h"
#include "core/schema.h"
#include "core/toolkit.h"

namespace {

// Names unique within the run and across concurrent test processes (and
// leftovers of a crashed run on the shared PostgreSQL cluster).
QString uniqueName(const QString &prefix)
{
    static int counter = 0;
    // Prefix, process id, running number and eight hex digits, such as
    // quorix_test_4711_1_00c0ffee. The number separates names within a process, the other two
    // parts separate processes.
    return QStringLiteral("%1_%2_%3_%4")
        .arg(prefix)
        .arg(QCoreApplication::applicationPid())
        .arg(++counter)
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

ConnectionSettings sqliteSettings(const QString &file)
{
    ConnectionSettings settings;
    settings.engine = Engine::Sqlite;
    settings.engineName = QStringLiteral("sqlite");
    settings.server = file;
    // The file does not exist yet when the first connection opens it.
    settings.createIfMissing = true;
    return settings;
}

ConnectionSettings postgresSettings(const QString &database)
{
    ConnectionSettings settings;
    settings.engine = Engine::PostgreSql;
    settings.engineName = QStringLiteral("postgresql");
    settings.server = qEnvironmentVariable("QUORIX_TEST_PG_HOST");
    const QString port = qEnvironmentVariable("QUORIX_TEST_PG_PORT");
    // The port follows the host after a comma, as in "localhost,5433"; without a port the host
    // stands alone.
    if (!port.isEmpty())
        settings.server += QLatin1Char(',') + port;
    settings.userid = qEnvironmentVariable("QUORIX_TEST_PG_USER");
    settings.catalog = database;
    return settings;
}

// Identifiers cannot be bound as parameters, so the name is quoted and inner quotes are doubled:
// a"b becomes "a""b".
QString quotedIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Runs one statement on the cluster's maintenance database.
void runOnCluster(const QString &sql)
{
    Connection admin(uniqueName(QStringLiteral("pg_admin")));
    admin.setSettings(postgresSettings(QStringLiteral("postgres")));
    admin.open();
    // Declared after admin, so the query is gone before its connection closes.
    QSqlQuery query(admin.database());
    if (!query.exec(sql))
        throw DatabaseError(query.lastError().text());
}

// The shared bound-statement helper, with the statement in the error so that
// a failing fixture says which one.
QSqlQuery runQuery(Connection &connection, const QString &sql, const QVariantMap &bindings)
{
    try {
        return execBound(connection, sql, bindings);
    } catch (const DatabaseError &error) {
        throw DatabaseError(QStringLiteral("%1\n%2").arg(error.message(), sql));
    }
}

// Keeps NULL apart from an empty string in the texts that tests compare.
QString cellText(const QVariant &value) { return value.isNull() ? QStringLiteral("<null>") : value.toString(); }

} // namespace

bool postgresAvailable() { return !qEnvironmentVariableIsEmpty("QUORIX_TEST_PG_HOST"); }

void addEngineRows()
{
    QTest::addColumn<TestEngine>("engine");
    QTest::newRow("sqlite") << TestEngine::Sqlite;
    if (postgresAvailable())
        QTest::newRow("postgresql") << TestEngine::PostgreSql;
}

TestDatabase::TestDatabase(TestEngine engine, bool withSchema) : m_engine(engine)
{
    if (engine == TestEngine::Sqlite) {
        if (!m_dir.isValid())
            throw QuorixError(QStringLiteral("无法建立临时目录：%1").arg(m_dir.errorString()));
        m_settings = sqliteSettings(m_dir.filePath(QStringLiteral("quorix.db")));
    } else {
        const QString name = uniqueName(QStringLiteral("quorix_test"));
        // template0 allows an encoding other than that of the cluster's default template.
        runOnCluster(
            QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(quotedIdentifier(name)));
        // Set only once the database exists, so the cleanup below never tries to drop one that was
        // not created.
        m_pgDatabase = name;
        m_settings = postgresSettings(name);
    }
    try {
        m_connection = newConnection(QStringLiteral("test"));
        if (withSchema)
            createSchema(*m_connection);
    } catch (...) {
        // The test's own connection is closed first; FORCE ends sessions others still hold, which
        // would otherwise make the drop fail.
        m_connection.reset();
        if (!m_pgDatabase.isEmpty())
            runOnCluster(
                QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quotedIdentifier(m_pgDatabase)));
        throw;
    }
}

TestDatabase::~TestDatabase()
{
    m_connection.reset();
    if (m_pgDatabase.isEmpty())
        return;
    // An exception leaving a destructor would end the test program, so a failed drop is only a
    // warning.
    try {
        runOnCluster(
            QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(quotedIdentifier(m_pgDatabase)));
    } catch (const std::exception &error) {
        qWarning("could not drop test database %s: %s", qPrintable(m_pgDatabase), error.what());
    }
}

std::unique_ptr<Connection> TestDatabase::newConnection(const QString &name) const
{
    // The name is made unique, so callers may pass the same one repeatedly.
    auto connection = std::make_unique<Connection>(uniqueName(name));
    connection->setSettings(m_settings);
    connection->open();
    return connection;
}

void TestDatabase::exec(const QString &sql, const QVariantMap &bindings)
{
    runQuery(*m_connection, sql, bindings);
}

QVariant TestDatabase::scalar(const QString &sql, const QVariantMap &bindings)
{
    QSqlQuery query = runQuery(*m_connection, sql, bindings);
    // A null result means either no row or a NULL in the first column.
    return query.next() ? query.value(0) : QVariant();
}

QStringList TestDatabase::rows(const QString &sql, const QVariantMap &bindings)
{
    QSqlQuery query = runQuery(*m_connection, sql, bindings);
    QStringList result;
    while (query.next()) {
        const QSqlRecord record = query.record();
        QStringList cells;
        for (int column = 0; column < record.count(); ++column)
            cells.append(cellText(record.value(column)));
        result.append(cells.join(QLatin1Char('|')));
    }
    return result;
}

// PostgreSQL alters the column in place. For SQLite the stored CREATE text is edited, a table
// "narrowed" is made from it and filled, and then it takes the old table's name.
void TestDatabase::narrowPasswordColumns(int width)
{
    for (const QString &table : {QStringLiteral("yhklb"), QStringLiteral("ygzlb")}) {
        if (m_engine == TestEngine::PostgreSql) {
            exec(QStringLiteral("alter table %1 alter column pswd type varchar(%2)").arg(table).arg(width));
            continue;
        }
        // SQLite cannot change a column's declared type: the table is made
        // again with it.
        QString create = scalar(QStringLiteral("select sql from sqlite_master where name = :name"),
                                {{QStringLiteral("name"), table}})
                             .toString();
        create.replace(QStringLiteral("CREATE TABLE %1 ").arg(table), QStringLiteral("CREATE TABLE narrowed "));
        create.replace(QStringLiteral("pswd TEXT"), QStringLiteral("pswd VARCHAR(%1)").arg(width));
        // The table's indexes go with it; they are made again on the new one.
        const QStringList indexes = rows(QStringLiteral("select sql from sqlite_master where type = 'index' "
                                                        "and tbl_name = :name and sql is not null"),
                                         {{QStringLiteral("name"), table}});
        exec(create);
        // select * copies by position, which fits because both tables come from the same CREATE
        // text.
        exec(QStringLiteral("insert into narrowed select * from %1").arg(table));
        exec(QStringLiteral("drop table %1").arg(table));
        exec(QStringLiteral("alter table narrowed rename to %1").arg(table));
        // The stored index statements name the original table, so they can run only after the
        // rename, and their names are free only after the drop.
        for (const QString &index : indexes)
            exec(index);
    }
}

TestDataModule::TestDataModule(const TestDatabase &database) : module(new DataModule)
{
    // The toolkit is installed by address, so this object must stay where it is; copying is
    // deleted for that reason too.
    setToolkit(&toolkit);
    resetLoginContext();
    try {
        module->connection().setSettings(database.settings());
        module->connection().open();
    } catch (...) {
        undo();
        throw;
    }
}

TestDataModule::~TestDataModule() { undo(); }

void TestDataModule::undo()
{
    // The mails the saves asked for are sent before the database goes.
    waitForMailSender();
    // The module goes while the toolkit is still installed, and the pointer is cleared afterwards.
    delete module;
    module = nullptr;
    setToolkit(nullptr);
    resetLoginContext();
}
