/*
 * Carries out the administration commands: creating and upgrading the schema, adding
 * administrators, checking the trail chains and loading demonstration data. Each command that
 * touches a database opens its own connection, checks its preconditions and then does its work;
 * the script commands only build text from the settings. Commands on existing data go through
 * `connectToExisting` and `requireSchema`, while init alone may create a SQLite file or a server
 * catalog. Refusals and the connection and schema errors caught here are thrown as `AdminError`
 * with a text for the user.
 */
#include "admin_commands.h"

#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "admin_tool.h"
#include "core/bound_statement.h"
#include "core/password.h"
#include "core/schema.h"
#include "core/trail_chain.h"
#include "demo_data.h"

namespace {

// The tables demo fills; administrator accounts are not demonstration data.
const QStringList &demoTables()
{
    static const QStringList tables{QStringLiteral("ygzlb"),      QStringLiteral("jbcsb"),
                                    QStringLiteral("工作流设置"), QStringLiteral("事物"),
                                    QStringLiteral("Ygxjjgb"),    QStringLiteral("审批记录")};
    return tables;
}

std::unique_ptr<Connection> connectWith(const ConnectionSettings &settings)
{
    // Qt keeps connections by name, and opening a second one under the same name would replace the
    // first. One init can use three: quorix_admin_1 fails on the missing catalog, _2 reaches the
    // maintenance database and _3 opens the new catalog.
    static int opened = 0;
    auto connection = std::make_unique<Connection>(QStringLiteral("quorix_admin_%1").arg(++opened));
    connection->setSettings(settings);
    connection->open();
    return connection;
}

// The connection's own text already says what could not be reached.
AdminError unreachable(const DatabaseError &error) { return AdminError(error.message()); }

// The database of a command that works on existing data: a SQLite file must
// already be there (only init creates one).
std::unique_ptr<Connection> connectToExisting(const ConnectionSettings &settings)
{
    // For SQLite, `server` holds the file path. Checking it first gives the user the hint to run
    // init; server engines skip this and report through `open()`.
    if (settings.engine == Engine::Sqlite && !QFileInfo::exists(settings.server))
        throw AdminError(QStringLiteral("数据库文件 %1 不存在，请先运行 init").arg(settings.server));
    try {
        return connectWith(settings);
    } catch (const DatabaseError &error) {
        throw unreachable(error);
    }
}

bool holdsData(Connection &connection)
{
    // Stops at the first table with a row. Since yhklb is not in the list, a database that holds
    // only administrators still counts as empty and can take the demo.
    for (const QString &table : demoTables()) {
        // The names come from the fixed list above, never from input.
        QSqlQuery count = execBound(connection, QStringLiteral("select count(*) as n from %1").arg(table));
        if (count.next() && count.value(QStringLiteral("n")).toInt() > 0)
            return true;
    }
    return false;
}

void requireSchema(Connection &connection)
{
    if (!schemaExists(connection))
        throw AdminError(QStringLiteral("数据库中还没有本系统的表，请先运行 init"));
}

// ---- init: the catalog on a server --------------------------------------

QString maintenanceDatabase(Engine engine)
{
    // Databases that exist on every ordinary server, so there is something to connect to while the
    // configured catalog is still missing.
    return engine == Engine::PostgreSql ? QStringLiteral("postgres") : QStringLiteral("master");
}

QString createCatalogStatement(Engine engine, const QString &catalog)
{
    // A database name is an identifier and cannot be a bound value, so it is quoted, with the
    // closing quote character doubled: `a"b` becomes `"a""b"`, and on SQL Server `a]b` becomes
    // `[a]]b]`.
    if (engine == Engine::PostgreSql) {
        QString quoted = catalog;
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        // PostgreSQL accepts an encoding that differs from the default template's only when
        // copying from template0.
        return QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE template0 ENCODING 'UTF8'").arg(quoted);
    }
    QString quoted = catalog;
    quoted.replace(QLatin1Char(']'), QLatin1String("]]"));
    return QStringLiteral("CREATE DATABASE [%1] COLLATE Chinese_PRC_CI_AS").arg(quoted);
}

bool catalogExists(Connection &server, Engine engine, const QString &catalog)
{
    const QString sql = engine == Engine::PostgreSql
                            ? QStringLiteral("select datname from pg_database where datname = :name")
                            : QStringLiteral("select name from sys.databases where name = :name");
    return execBound(server, sql, {{QStringLiteral("name"), catalog}}).next();
}

// Creates the configured catalog through the server's maintenance database.
// False when the server cannot be reached that way or the catalog is there.
bool createMissingCatalog(const ConnectionSettings &settings)
{
    ConnectionSettings serverSettings = settings;
    serverSettings.catalog = maintenanceDatabase(settings.engine);
    std::unique_ptr<Connection> server;
    try {
        server = connectWith(serverSettings);
    } catch (const DatabaseError &) {
        // Not reported here: on false the caller throws its first connection error, which names
        // the database the user configured.
        return false;
    }
    // The catalog is there, so the first connection failed for another reason, such as a refused
    // login, and creating it would not help.
    if (catalogExists(*server, settings.engine, settings.catalog))
        return false;
    try {
        // Run outside `transaction()`, because both engines refuse CREATE DATABASE inside a
        // transaction block.
        execBound(*server, createCatalogStatement(settings.engine, settings.catalog));
    } catch (const DatabaseError &error) {
        throw AdminError(QStringLiteral("无法建立数据库 %1：%2").arg(settings.catalog, error.message()));
    }
    return true;
}

std::unique_ptr<Connection> connectToServerCatalog(const ConnectionSettings &settings)
{
    // Tries the catalog directly first, so an account without access to the maintenance database
    // can still run init on an existing catalog. The second attempt is reached only after the
    // catalog was created.
    try {
        return connectWith(settings);
    } catch (const DatabaseError &error) {
        if (!createMissingCatalog(settings))
            throw unreachable(error);
    }
    try {
        return connectWith(settings);
    } catch (const DatabaseError &error) {
        throw unreachable(error);
    }
}

void createSchemaOnce(Connection &connection)
{
    if (schemaExists(connection))
        throw AdminError(QStringLiteral("数据库中已经有本系统的表；init 不改动已有的数据库"));
    try {
        createSchema(connection);
    } catch (const DatabaseError &error) {
        throw AdminError(error.message());
    }
}

// A SQLite file that init made itself is removed again when the schema could
// not be created, so a second attempt starts clean.
void initSqlite(const ConnectionSettings &settings)
{
    const QFileInfo file(settings.server);
    if (!file.absoluteDir().exists())
        throw AdminError(QStringLiteral("数据库文件所在的目录 %1 不存在").arg(file.absolutePath()));
    // Must be read before connecting, since opening with `createIfMissing` creates the file and it
    // would then look as if it had been there before.
    const bool isNew = !file.exists();
    ConnectionSettings creating = settings;
    creating.createIfMissing = true;
    try {
        // Declared inside the outer try so that unwinding closes the connection before the handler
        // below removes the file; Windows does not delete a file that is still open.
        std::unique_ptr<Connection> connection;
        try {
            connection = connectWith(creating);
        } catch (const DatabaseError &error) {
            throw unreachable(error);
        }
        createSchemaOnce(*connection);
    } catch (...) {
        // A file that existed before is left in place, even when init refuses it because it
        // already holds the tables.
        if (isNew)
            QFile::remove(settings.server);
        throw;
    }
}

// The statements as one script for sqlite3 or psql: each ends in a semicolon,
// and the whole runs in one transaction that the client's first error ends.
QString clientScript(const QStringList &statements, const QString &header)
{
    // The header comes before BEGIN because it holds the client's stop-on-error setting. With that
    // on, a failing statement ends the script before COMMIT, and the open transaction is dropped.
    QString script = header + QStringLiteral("BEGIN;\n\n");
    for (const QString &statement : statements)
        script += statement + QStringLiteral(";\n\n");
    return script + QStringLiteral("COMMIT;\n");
}

// A script as the engine's own client runs it; `subject` says what it makes.
QString scriptForClient(Engine engine, const QString &subject, const QStringList &statements,
                        const QString &shipped)
{
    switch (engine) {
    case Engine::Sqlite:
        return clientScript(statements,
                            QStringLiteral("-- Quorix: %1 (SQLite).\n"
                                           "-- Run it on the database file:  sqlite3 FILE < this-script\n"
                                           ".bail on\n")
                                .arg(subject));
    case Engine::PostgreSql:
        return clientScript(
            statements,
            QStringLiteral("-- Quorix: %1 (PostgreSQL).\n"
                           "-- Run it in the database quorix_Data:  psql -d quorix_Data -f this-script\n"
                           "\\set ON_ERROR_STOP on\n")
                .arg(subject));
    case Engine::MsSql:
    case Engine::Unknown: break;
    }
    // sqlcmd reads the script as shipped, GO lines and all.
    return shipped;
}

} // namespace

QString schemaScriptFor(const ConnectionSettings &settings)
{
    return scriptForClient(settings.engine, QStringLiteral("the tables and the view viw事物"),
                           schemaStatements(settings.engine), schemaScript(settings.engine));
}

void initDatabase(const ConnectionSettings &settings)
{
    if (settings.engine == Engine::Sqlite) {
        initSqlite(settings);
        return;
    }
    const auto connection = connectToServerCatalog(settings);
    createSchemaOnce(*connection);
}

QString upgradeScriptFor(const ConnectionSettings &settings)
{
    return scriptForClient(settings.engine, QStringLiteral("the upgrade of an existing database"),
                           upgradeStatements(settings.engine), upgradeScript(settings.engine));
}

void upgradeDatabase(const ConnectionSettings &settings)
{
    const auto connection = connectToExisting(settings);
    requireSchema(*connection);
    try {
        upgradeSchema(*connection);
    } catch (const DatabaseError &error) {
        throw AdminError(error.message());
    }
}

void addAdministrator(const ConnectionSettings &settings, const QString &name,
                      const std::function<QString()> &askPassword)
{
    const auto connection = connectToExisting(settings);
    requireSchema(*connection);
    const QVariantMap byName{{QStringLiteral("dlyh"), name}};
    // Checked before `askPassword` is called, so a name already taken is refused without
    // prompting. Only the hash of the password is stored.
    if (execBound(*connection, QStringLiteral("select dlyh from yhklb where dlyh = :dlyh"), byName).next())
        throw AdminError(QStringLiteral("用户名“%1”已经存在").arg(name));
    execBound(*connection, QStringLiteral("insert into yhklb (dlyh, pswd) values (:dlyh, :pswd)"),
              {{QStringLiteral("dlyh"), name}, {QStringLiteral("pswd"), hashPassword(askPassword())}});
}

QStringList verifyChains(const ConnectionSettings &settings, bool &whole)
{
    const auto connection = connectToExisting(settings);
    requireSchema(*connection);
    if (!hasChains(*connection))
        throw AdminError(QStringLiteral("数据库中还没有记录链，请先运行 upgrade"));
    const QByteArray key = auditKey();
    QStringList lines;
    // Set only once the chains are known to exist; when an earlier check throws, the caller's
    // value is left as it was.
    whole = true;
    for (const ChainedTrail *trail : {&decisionChain(), &settingsChain()}) {
        const ChainCheck check = checkChain(*connection, *trail, key);
        // `checkChain` has already run at this point, so a broken first chain does not keep the
        // second from being checked and listed.
        whole = whole && !check.broken;
        lines << QStringLiteral("%1：%2").arg(trail->table, describeChainCheck(check));
    }
    lines << (key.isEmpty()
                  ? QStringLiteral("（未设置 [audit] key：哈希不带密钥，能改写数据库的人也能重算整条链）")
                  : QStringLiteral("（哈希以 [audit] key 为密钥）"));
    return lines;
}

QString loadDemo(const ConnectionSettings &settings)
{
    const auto connection = connectToExisting(settings);
    requireSchema(*connection);
    if (holdsData(*connection))
        throw AdminError(QStringLiteral("数据库中已经有数据；demo 只向空数据库装入演示数据"));
    // Declared outside the lambda so that the login name made during the transaction can be
    // returned after it.
    QString login;
    connection->transaction([&] {
        login = insertDemoData(*connection);
        // The demonstration's trail, written directly, starts the chain.
        if (hasChains(*connection))
            chainEarlierRows(*connection, decisionChain());
    });
    return login;
}
