// The set-up tool quorix-admin, run as its own process on real databases.

#include <algorithm>
#include <memory>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/connection.h"
#include "core/password.h"
#include "core/schema.h"
#include "core/trail_chain.h"
#include "core/trail_queries.h"
#include "support/test_database.h"

// Lets an Engine travel through a data column, which stores its values as QVariant.
Q_DECLARE_METATYPE(Engine)

namespace {

// What one process left behind. An exit code of -1 means that it did not end normally or in time,
// so a test for a refusal needs more than "not 0": it also looks for the expected message in err.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// A configuration directory of its own, with the tool run from elsewhere so
// that relative paths must be taken from the configuration file.
class ToolFixture {
public:
    // Creates conf, which holds the configuration and, for SQLite, the database, and elsewhere, in
    // which the tool is started. With the default section, "server=quorix.db" has to lead to
    // conf/quorix.db.
    explicit ToolFixture(const QString &sqlSection = QStringLiteral("engine=sqlite\nserver=quorix.db\n"))
    {
        QDir(m_dir.path()).mkdir(QStringLiteral("conf"));
        QDir(m_dir.path()).mkdir(QStringLiteral("elsewhere"));
        writeConfig(sqlSection);
    }

    // Replaces the whole file, so a test can change the configuration between two runs. The text
    // follows the [sql] line unchanged and may open further sections, as the verify test does with
    // [audit].
    void writeConfig(const QString &sqlSection)
    {
        QFile file(configPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[sql]\n%1").arg(sqlSection).toUtf8());
    }

    QString configPath() const { return m_dir.filePath(QStringLiteral("conf/SysConfig.ini")); }
    QString databasePath() const { return m_dir.filePath(QStringLiteral("conf/quorix.db")); }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Runs the tool to its end and collects its output. The configuration option is put in front
    // of the arguments; a test of the command line itself passes withConfig as false and places
    // the option on its own. The input is what the tool reads as its standard input.
    Run run(QStringList arguments, const QByteArray &input = {}, bool withConfig = true) const
    {
        if (withConfig)
            arguments = QStringList{QStringLiteral("--config"), configPath()} + arguments;
        QProcess process;
        process.setWorkingDirectory(m_dir.filePath(QStringLiteral("elsewhere")));
        process.start(QStringLiteral(QUORIX_ADMIN_PATH), arguments);
        process.write(input);
        // Ends the tool's standard input. Without it a command that reads a line, such as
        // add-admin with no input at all, would wait until the time limit instead of meeting the
        // end of the input.
        process.closeWriteChannel();
        Run result;
        // After two minutes the default Run is returned, with exit code -1 and no output. Leaving
        // the function destroys the QProcess, which kills a tool that is still running.
        if (!process.waitForFinished(120000))
            return result;
        // The exit code of a crashed process means nothing, so a crash is reported as -1 and can
        // never be taken for a success.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // The fixture's SQLite database, for checking what the tool left there.
    std::unique_ptr<Connection> connect() const
    {
        ConnectionSettings settings;
        settings.engine = Engine::Sqlite;
        settings.server = databasePath();
        // Every connection made here carries the same name, and the tests let one go before they
        // ask for the next. createIfMissing is not set: the file is expected to be there already.
        auto connection = std::make_unique<Connection>(QStringLiteral("admin_tool_check"));
        connection->setSettings(settings);
        connection->open();
        return connection;
    }

private:
    // Removed with everything in it when the fixture goes, so each test begins without a database
    // and leaves none behind.
    QTemporaryDir m_dir;
};

// The first value of the first row. A failed statement and an empty result both give an invalid
// QVariant, which toInt() turns into 0.
QVariant scalar(Connection &connection, const QString &sql)
{
    QSqlQuery query(connection.database());
    if (!query.exec(sql) || !query.next())
        return {};
    return query.value(0);
}

// The first column of every row of a query.
QStringList column(Connection &connection, const QString &sql)
{
    QSqlQuery query(connection.database());
    QStringList values;
    // A failed query comes back as one marked entry with its SQL. A comparison with the expected
    // list then shows the statement, where an empty list would look like a result without rows.
    if (!query.exec(sql))
        return {QStringLiteral("<failed> ") + sql};
    while (query.next())
        values.append(query.value(0).toString());
    return values;
}

// A database of the PostgreSQL test cluster.
ConnectionSettings clusterSettings(const QString &database)
{
    ConnectionSettings cluster;
    cluster.engine = Engine::PostgreSql;
    // Host and port are joined with a comma, the form the server setting takes, for example
    // "localhost,5432". The port falls back to 5432 when its variable is not set; host and user
    // have no fallback.
    cluster.server = qEnvironmentVariable("QUORIX_TEST_PG_HOST") + QLatin1Char(',')
                     + qEnvironmentVariable("QUORIX_TEST_PG_PORT", QStringLiteral("5432"));
    cluster.userid = qEnvironmentVariable("QUORIX_TEST_PG_USER");
    cluster.catalog = database;
    return cluster;
}

// The [sql] section that points the tool at the test cluster.
QString postgresToolConfig()
{
    // The catalog is left empty because only server and user go into the section. The tool's init
    // then works on quorix_Data, the database that the PostgreSQL tests look for, open and drop.
    const ConnectionSettings cluster = clusterSettings(QString());
    return QStringLiteral("engine=postgresql\nserver=%1\nuserid=%2\n").arg(cluster.server, cluster.userid);
}

// Gives a null string both when the account is missing and when the query fails. The name is bound
// and compared by the database, so the column's collation decides whether case matters; the
// PostgreSQL test uses this by asking for "ADMIN".
QString storedAdminPassword(Connection &connection, const QString &name)
{
    QSqlQuery query(connection.database());
    query.prepare(QStringLiteral("select pswd from yhklb where dlyh = :dlyh"));
    query.bindValue(QStringLiteral(":dlyh"), name);
    if (!query.exec() || !query.next())
        return {};
    return query.value(QStringLiteral("pswd")).toString();
}

bool hasGoLine(const QString &script)
{
    // Multiline mode lets ^ and $ match at every line, so GO must stand alone on its line, in any
    // case and with blanks around it. "GOTO x" or a GO inside a statement does not count.
    static const QRegularExpression goLine(QStringLiteral(R"(^\s*GO\s*$)"),
                                           QRegularExpression::MultilineOption
                                               | QRegularExpression::CaseInsensitiveOption);
    return goLine.match(script).hasMatch();
}

// What init --print (or another command's --print) writes for the engine of
// the database. The tool is pointed at an address nobody serves: printing
// must not connect.
QString printedScript(TestEngine engine, const QString &command = QStringLiteral("init"))
{
    ToolFixture tool(engine == TestEngine::Sqlite ? QStringLiteral("engine=sqlite\nserver=quorix.db\n")
                                                  : QStringLiteral("engine=postgresql\nserver=127.0.0.1,1\n"));
    const Run run = tool.run({command, QStringLiteral("--print")});
    // QVERIFY leaves a function with a plain return, which a function that returns a string cannot
    // use. A failure is logged instead, and the caller's checks then meet an incomplete script.
    if (run.exitCode != 0)
        qWarning("%s --print failed: %s", qPrintable(command), qPrintable(run.err));
    return run.out;
}

// Runs a script through the engine's own client on the test database, the
// way its header says: sqlite3 FILE < script, psql -f script.
Run runInClient(const TestDatabase &database, const QString &script)
{
    // Has to live until the client has ended, because the script is read from this directory while
    // the client runs.
    QTemporaryDir dir;
    const QString scriptPath = dir.filePath(QStringLiteral("schema.sql"));
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(script.toUtf8()) < 0)
        return {};
    // Closing writes out what QFile still buffers; otherwise the client could read a script that
    // is cut short.
    file.close();

    const ConnectionSettings &settings = database.settings();
    QProcess process;
    if (database.engine() == TestEngine::Sqlite) {
        process.setProgram(QStandardPaths::findExecutable(QStringLiteral("sqlite3")));
        process.setArguments({settings.server});
        // sqlite3 gets the script as standard input and the database file as its only argument,
        // while psql opens the script itself through --file.
        process.setStandardInputFile(scriptPath);
    } else {
        process.setProgram(QStandardPaths::findExecutable(QStringLiteral("psql")));
        // -X keeps a psqlrc of the user from changing how the script runs, and -q drops the
        // informational messages. The server setting is cut at its comma: of "localhost,5432",
        // section 0 is the host and section 1 the port.
        process.setArguments({QStringLiteral("-X"), QStringLiteral("-q"),
                              QStringLiteral("--host=%1").arg(settings.server.section(QLatin1Char(','), 0, 0)),
                              QStringLiteral("--port=%1").arg(settings.server.section(QLatin1Char(','), 1, 1)),
                              QStringLiteral("--username=%1").arg(settings.userid),
                              QStringLiteral("--dbname=%1").arg(settings.catalog),
                              QStringLiteral("--file=%1").arg(scriptPath)});
    }
    Run result;
    // findExecutable returns an empty string for a client that is not on the path. The result
    // keeps exit code -1 and carries the reason in err, which the callers print when their check
    // fails.
    if (process.program().isEmpty()) {
        result.err = QStringLiteral("the engine's client is not installed (scripts/install-deps.sh)");
        return result;
    }
    process.start();
    if (!process.waitForFinished(120000))
        return result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Everything the schema defines, as the database's own catalog reports it.
// The chains' heads, where the database has them: the lanes are rows.
QStringList chainHeadsOf(TestDatabase &database)
{
    // A database from before the chains has no table to read, so the query would fail there. The
    // constant in the first column makes each entry begin with 审计链, so a filter on that name
    // catches the rows as well as the table itself.
    if (!hasChains(database.connection()))
        return {};
    return database.rows(QStringLiteral("select '审计链', 链, 序号 from 审计链 order by 链"));
}

// Describes a database as a list of strings, so that two databases, or one before and after a
// step, can be compared with a single QCOMPARE. The order is part of the result, and a difference
// shows as the first entry that deviates.
QStringList catalogOf(TestDatabase &database)
{
    // sqlite_master keeps the text of each CREATE statement, so for SQLite two catalogs are equal
    // only if the objects were made with the same wording, not merely with the same meaning.
    if (database.engine() == TestEngine::Sqlite)
        return database.rows(
                   QStringLiteral("select type, name, tbl_name, sql from sqlite_master order by type, name"))
               + chainHeadsOf(database);
    // PostgreSQL keeps no CREATE text for tables, so their columns are listed with position, type,
    // collation, identity, null rule and default, followed by views, indexes, triggers, functions
    // and collations. Dropped columns and internal triggers are left out. The position makes a
    // column in another place count as a difference.
    const QStringList queries{
        QStringLiteral("select c.relname, c.relkind, a.attnum, a.attname, format_type(a.atttypid, a.atttypmod),"
                       "       co.collname, a.attidentity, a.attnotnull, pg_get_expr(d.adbin, d.adrelid)"
                       " from pg_class c join pg_namespace n on n.oid = c.relnamespace"
                       " join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped"
                       " left join pg_collation co on co.oid = a.attcollation"
                       " left join pg_attrdef d on d.adrelid = c.oid and d.adnum = a.attnum"
                       " where n.nspname = 'public' order by c.relname, a.attnum"),
        QStringLiteral("select viewname, definition from pg_views where schemaname = 'public' order by viewname"),
        QStringLiteral(
            "select indexname, indexdef from pg_indexes where schemaname = 'public' order by indexname"),
        QStringLiteral(
            "select tgname, pg_get_triggerdef(oid) from pg_trigger where not tgisinternal order by tgname"),
        QStringLiteral("select proname, prosrc from pg_proc p join pg_namespace n on n.oid = p.pronamespace"
                       " where n.nspname = 'public' order by proname"),
        QStringLiteral("select collname, collprovider, colliculocale, collisdeterministic from pg_collation c"
                       " join pg_namespace n on n.oid = c.collnamespace where n.nspname = 'public'"),
    };
    QStringList catalog;
    for (const QString &query : queries)
        catalog += database.rows(query);
    return catalog + chainHeadsOf(database);
}

} // namespace

// Each test builds its own fixture or database, so the tests do not depend on their order. The
// exception is quorix_Data on the PostgreSQL cluster, a fixed name that two tests use: each skips
// when it exists and drops it at the end.
class TestAdminTool : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initCreatesTheSqliteFileBesideTheConfiguration()
    {
        ToolFixture tool;
        const Run run = tool.run({QStringLiteral("init")});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(QFile::exists(tool.databasePath()));
        // The tool's working directory is elsewhere; a relative name resolved against it would
        // have put the file here.
        QVERIFY(!QFile::exists(tool.path(QStringLiteral("elsewhere/quorix.db"))));
        auto connection = tool.connect();
        QVERIFY(schemaExists(*connection));
        // SQLite resolves a view's tables and columns only when the view is used, so reading it
        // shows that its definition fits the tables.
        QCOMPARE(scalar(*connection, QStringLiteral("select count(*) from viw事物")).toInt(), 0);
    }

    void initRefusesADatabaseThatHasTheTables()
    {
        ToolFixture tool;
        QCOMPARE(tool.run({QStringLiteral("init")}).exitCode, 0);
        {
            // The block ends the connection before the tool opens the same file. The row marks the
            // database as used: if the second init made the tables anew, the count at the end
            // would be 0.
            auto connection = tool.connect();
            QSqlQuery(connection->database())
                .exec(QStringLiteral("insert into yhklb (dlyh, pswd) values ('keep', 'x')"));
        }
        const Run again = tool.run({QStringLiteral("init")});
        QVERIFY(again.exitCode != 0);
        QVERIFY2(again.err.contains(QStringLiteral("已经有本系统的表")), qPrintable(again.err));
        auto connection = tool.connect();
        QCOMPARE(scalar(*connection, QStringLiteral("select count(*) from yhklb")).toInt(), 1);
    }

    void initPrintWritesTheScriptOnly_data()
    {
        QTest::addColumn<QString>("engineName");
        QTest::addColumn<Engine>("engine");
        QTest::newRow("sqlite") << "sqlite" << Engine::Sqlite;
        QTest::newRow("postgresql") << "postgresql" << Engine::PostgreSql;
        QTest::newRow("mssql") << "mssql" << Engine::MsSql;
    }
    void initPrintWritesTheScriptOnly()
    {
        QFETCH(QString, engineName);
        QFETCH(Engine, engine);
        // The server named here does not exist: --print must not connect.
        ToolFixture tool(QStringLiteral("engine=%1\nserver=%2\n")
                             .arg(engineName, engine == Engine::Sqlite ? QStringLiteral("quorix.db")
                                                                       : QStringLiteral("127.0.0.1,1")));
        const Run run = tool.run({QStringLiteral("init"), QStringLiteral("--print")});
        QCOMPARE(run.exitCode, 0);
        // The view is named in every engine's script, so finding it shows that real statements
        // were printed and not just a header.
        QVERIFY(run.out.contains(QStringLiteral("CREATE VIEW viw事物")));
        // sqlcmd splits at GO lines; sqlite3 and psql do not know them.
        QCOMPARE(hasGoLine(run.out), engine == Engine::MsSql);
        // For SQLite this is the proof that nothing was opened for writing: init without --print
        // would have created the file at this path.
        QVERIFY(!QFile::exists(tool.databasePath()));
    }

    void printedScriptBuildsWhatInitBuilds_data() { addEngineRows(); }
    void printedScriptBuildsWhatInitBuilds()
    {
        QFETCH(TestEngine, engine);
        TestDatabase byInit(engine); // made by createSchema, as init makes it
        // With false as its second argument the database starts without the schema, so whatever
        // its catalog shows in the end was built by the script.
        TestDatabase byClient(engine, false);
        const Run run = runInClient(byClient, printedScript(engine));
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        const QStringList catalog = catalogOf(byClient);
        // The view and the outbox index are asked for by name, so the comparison below cannot
        // succeed merely because both catalogs lack them.
        QVERIFY(catalog.filter(QStringLiteral("viw事物")).size() > 0);
        QVERIFY(catalog.filter(QStringLiteral("邮件队列_到期")).size() > 0);
        QCOMPARE(catalog, catalogOf(byInit));
        QCOMPARE(byClient.scalar(QStringLiteral("select count(*) from viw事物")).toInt(), 0);
    }

    void printedScriptStopsAtItsFirstErrorAndLeavesNothing_data() { addEngineRows(); }
    void printedScriptStopsAtItsFirstErrorAndLeavesNothing()
    {
        QFETCH(TestEngine, engine);
        TestDatabase database(engine, false);
        // A table in the way of one of the last statements.
        database.exec(QStringLiteral("create table Ygxjjgb (kept integer)"));
        const Run run = runInClient(database, printedScript(engine));
        // Asking for more than 0, not just for another value than 0, rules out the -1 of a missing
        // or crashed client: the client itself must have reported the error.
        QVERIFY2(run.exitCode > 0, qPrintable(run.err));
        QVERIFY2(run.err.contains(QStringLiteral("Ygxjjgb"), Qt::CaseInsensitive), qPrintable(run.err));
        const QStringList catalog = catalogOf(database);
        // yhklb comes from the script alone. Its absence shows that the statements before the
        // failing one were undone too, not just that the client stopped.
        QVERIFY2(catalog.filter(QStringLiteral("yhklb"), Qt::CaseInsensitive).isEmpty(),
                 qPrintable(catalog.join(u'\n')));
        // The table in the way must survive with its column. It makes exactly one entry on both
        // engines: one column row on PostgreSQL, and one CREATE text that mentions the column on
        // SQLite.
        QVERIFY(catalog.filter(QStringLiteral("kept")).size() == 1);
    }

    void upgradePrintWritesTheScriptOnly_data()
    {
        QTest::addColumn<QString>("engineName");
        QTest::addColumn<Engine>("engine");
        QTest::newRow("sqlite") << "sqlite" << Engine::Sqlite;
        QTest::newRow("postgresql") << "postgresql" << Engine::PostgreSql;
        QTest::newRow("mssql") << "mssql" << Engine::MsSql;
    }
    void upgradePrintWritesTheScriptOnly()
    {
        QFETCH(QString, engineName);
        QFETCH(Engine, engine);
        // The server named here does not exist: --print must not connect.
        ToolFixture tool(QStringLiteral("engine=%1\nserver=%2\n")
                             .arg(engineName, engine == Engine::Sqlite ? QStringLiteral("quorix.db")
                                                                       : QStringLiteral("127.0.0.1,1")));
        const Run run = tool.run({QStringLiteral("upgrade"), QStringLiteral("--print")});
        QCOMPARE(run.exitCode, 0);
        // The password columns are altered on the two server engines only, so the statement must
        // be missing from the SQLite script and present in the others.
        QCOMPARE(run.out.contains(QStringLiteral("ALTER TABLE yhklb")), engine != Engine::Sqlite);
        // sqlcmd splits at GO lines; sqlite3 and psql do not know them.
        QCOMPARE(hasGoLine(run.out), engine == Engine::MsSql);
        QVERIFY(!QFile::exists(tool.databasePath()));
    }

    // SQL Server refuses "=" on text and ntext columns, and will not index
    // them; without a server, the printed upgrade is read against mssql.sql.
    // Each text column of 事物, where an older database holds it as text or
    // ntext, becomes the column mssql.sql declares; viw事物 learns the new
    // types; and each index of 事物 over such a column is made after the
    // conversion, never tried on a text column before it.
    void printedMsSqlUpgradeGivesTheRequestsTextColumnsTheSchemasTypes()
    {
        ToolFixture tool(QStringLiteral("engine=mssql\nserver=127.0.0.1,1\n"));
        const Run run = tool.run({QStringLiteral("upgrade"), QStringLiteral("--print")});
        QCOMPARE(run.exitCode, 0);
        static const QRegularExpression goLine(QStringLiteral(R"((?m)^GO\s*$)"));
        // Splitting at the GO lines keeps the order in which the batches run, so comparing two
        // positions in this list tells which one runs first.
        const QStringList batches = run.out.split(goLine);
        const QString textTypes = QStringLiteral("TYPE_NAME(system_type_id) IN (N'text', N'ntext')");

        const QStringList schema = schemaStatements(Engine::MsSql);
        const QString table =
            schema.filter(QRegularExpression(QStringLiteral(R"(^CREATE TABLE 事物 \()"))).value(0);
        // Captures the name and the full type of each NVARCHAR column that has a length: a line "
        // x NVARCHAR(20) NULL," gives "x" and "NVARCHAR(20) NULL". Columns of other types do not
        // match and are not looked for in the upgrade.
        static const QRegularExpression textColumn(QStringLiteral(R"((?m)^\s+(\S+) (NVARCHAR\(\d+\) .*NULL),?$)"));
        QStringList converted;
        qsizetype conversion = -1;
        for (auto column = textColumn.globalMatch(table); column.hasNext();) {
            const QRegularExpressionMatch match = column.next();
            const QString name = match.captured(1);
            // The ALTER must sit inside a condition that names this column and checks for the old
            // types, and must use the schema's own type. Type text and condition are escaped
            // because their parentheses would otherwise be read as groups.
            const QRegularExpression guarded(
                QStringLiteral(R"(name = N'%1'\s+AND %2\)\s+BEGIN\s+ALTER TABLE 事物 ALTER COLUMN %1 %3;)")
                    .arg(name, QRegularExpression::escape(textTypes),
                         QRegularExpression::escape(match.captured(2))));
            const auto found = std::find_if(batches.cbegin(), batches.cend(),
                                            [&](const QString &text) { return guarded.match(text).hasMatch(); });
            const qsizetype batch = found == batches.cend() ? -1 : found - batches.cbegin();
            QVERIFY2(batch >= 0, qPrintable(name));
            // The first column found sets the batch and the later ones must be in the same one.
            // That leaves a single position for the index checks below to compare with.
            QVERIFY(conversion < 0 || batch == conversion);
            conversion = batch;
            converted.append(name);
        }
        // The list is exact and in the order of mssql.sql, so a text column added to 事物 there has
        // to be added here as well.
        QCOMPARE(converted, (QStringList{"工作流", "Ygh", "状态", "zt1", "zt2", "zt3", "zt4", "zt5"}));
        // SQL Server keeps a view's column types as they were when it was created. The refresh
        // belongs to the batch that changes them, or viw事物 would go on reporting the old types.
        QVERIFY(batches[conversion].contains(QStringLiteral("EXEC sp_refreshview N'viw事物'")));

        static const QRegularExpression requestIndex(QStringLiteral(R"(^CREATE INDEX (\S+) ON 事物 \((.*)\))"));
        QStringList indexes;
        for (const QString &statement : schema) {
            const QRegularExpressionMatch index = requestIndex.match(statement);
            if (!index.hasMatch())
                continue;
            // Rebuilt from the captured name and keys, so that only the creation itself is
            // searched for, without whatever follows the closing parenthesis in the schema.
            const QString creation =
                QStringLiteral("CREATE INDEX %1 ON 事物 (%2)").arg(index.captured(1), index.captured(2));
            QList<qsizetype> made;
            for (qsizetype batch = 0; batch < batches.size(); ++batch) {
                if (batches[batch].contains(creation))
                    made.append(batch);
            }
            // An index may be created in several batches. The last of them must come after the
            // conversion, so that a database whose columns were still text gets the index in the
            // same run.
            QVERIFY2(!made.isEmpty() && made.last() > conversion, qPrintable(creation));
            for (const qsizetype batch : std::as_const(made)) {
                if (batch > conversion)
                    continue;
                // A creation placed before the conversion is allowed only if its batch checks for
                // the old types and names each converted key column. Keys that are not in the
                // converted list need no such check.
                QVERIFY2(batches[batch].contains(textTypes), qPrintable(batches[batch]));
                for (const QString &key : index.captured(2).split(QStringLiteral(", "))) {
                    if (converted.contains(key))
                        QVERIFY2(batches[batch].contains(QStringLiteral("N'%1'").arg(key)), qPrintable(key));
                }
            }
            indexes.append(index.captured(1));
        }
        // Keeps the loop honest: if the pattern stopped matching the schema's statements, nothing
        // would be checked above and this list would be empty.
        QCOMPARE(indexes, (QStringList{"事物_工作流_环节", "事物_Ygh"}));
    }

    // The printed upgrade, run twice by the engine's own client on an older
    // database, does what upgrade does: the password columns widened where
    // the engine holds them to their size, the rows kept.
    void printedUpgradeWidensThePasswordColumns_data() { addEngineRows(); }
    void printedUpgradeWidensThePasswordColumns()
    {
        QFETCH(TestEngine, engine);
        TestDatabase database(engine);
        database.narrowPasswordColumns(20);
        database.exec(QStringLiteral("insert into yhklb (dlyh, pswd) values ('admin', 'Plain Pw')"));
        const QStringList before = catalogOf(database);
        const QString script = printedScript(engine, QStringLiteral("upgrade"));
        // The second pass shows that the script can be run on a database it has already upgraded,
        // without an error and, by the catalog comparison below, without a further change.
        for (int run = 1; run <= 2; ++run) {
            const Run client = runInClient(database, script);
            QVERIFY2(client.exitCode == 0, qPrintable(client.err));
        }
        // The expectation is the catalog from before with only the password type replaced, so any
        // other change made by the script shows up. For SQLite nothing is replaced and the catalog
        // must stay the same.
        QStringList expected = before;
        if (engine == TestEngine::PostgreSql)
            expected.replaceInStrings(QStringLiteral("|pswd|character varying(20)|"),
                                      QStringLiteral("|pswd|character varying(255)|"));
        // Makes sure that the narrowing took effect and that the replacement had something to
        // replace: on PostgreSQL one entry each for yhklb and ygzlb. The bars around name and type
        // keep the filter from matching part of a longer entry.
        QCOMPARE(before.filter(QStringLiteral("|pswd|character varying(20)|")).size(),
                 engine == TestEngine::PostgreSql ? 2 : 0);
        QCOMPARE(expected.filter(QStringLiteral("|pswd|character varying(20)|")), QStringList());
        QCOMPARE(catalogOf(database), expected);
        QCOMPARE(database.rows(QStringLiteral("select dlyh, pswd from yhklb")), QStringList{"admin|Plain Pw"});
    }

    // SQLite keeps a text of any length whatever size a column declares, so
    // an old file with narrow password columns keeps them, and every row; it
    // gets the decision trail, the pending list's indexes, the outbox and the
    // index of an employee's requests, nothing else.
    void upgradeLeavesASqliteFileAsItIs()
    {
        ToolFixture tool;
        const QStringList oldDatabase{
            QStringLiteral("create table yhklb (dlyh varchar(20), pswd varchar(20))"),
            QStringLiteral(
                "create table ygzlb (Ygh varchar(20), Xm varchar(20), Zw varchar(20), pswd varchar(20))"),
            QStringLiteral(
                "create table 事物 (id integer primary key, 工作流 varchar(20), Ygh varchar(20), 环节 integer)"),
            QStringLiteral("insert into yhklb values ('admin', 'Plain Pw')"),
            QStringLiteral("insert into ygzlb values ('E01', '张三', '职员', 'pw')"),
            QStringLiteral("insert into 事物 values (7, '请假', 'E01', 2)"),
        };
        // The sql column is null for the indexes SQLite makes by itself, and joining text with
        // null gives null. coalesce keeps the name of such an index in the list.
        const QString objects =
            QStringLiteral("select name || '|' || coalesce(sql, '') from sqlite_master order by name");
        const QString rows =
            QStringLiteral("select dlyh || '|' || pswd from yhklb union all select Ygh || '|' || pswd from ygzlb "
                           "union all select id || '|' || 工作流 || '|' || Ygh || '|' || 环节 from 事物");
        QStringList objectsBefore;
        QStringList rowsBefore;
        {
            // The old file is made by the test and not by init, so createIfMissing has to be set.
            // The connection ends with the block, before the tool opens the file.
            ConnectionSettings settings;
            settings.engine = Engine::Sqlite;
            settings.server = tool.databasePath();
            settings.createIfMissing = true;
            Connection connection(QStringLiteral("admin_tool_old_sqlite"));
            connection.setSettings(settings);
            connection.open();
            for (const QString &statement : oldDatabase)
                QVERIFY(QSqlQuery(connection.database()).exec(statement));
            objectsBefore = column(connection, objects);
            rowsBefore = column(connection, rows);
        }

        for (int upgrade = 1; upgrade <= 2; ++upgrade) {
            const Run run = tool.run({QStringLiteral("upgrade")});
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            QVERIFY(!run.out.isEmpty());
        }
        auto connection = tool.connect();
        QCOMPARE(column(*connection, rows), rowsBefore);
        QStringList added = column(*connection, objects);
        // Each old object must still be there with its exact CREATE text, so a table that was
        // rebuilt or altered fails here. What is left after the removals is what the upgrade
        // added.
        for (const QString &object : objectsBefore)
            QVERIFY2(added.removeOne(object), qPrintable(object));
        for (QString &object : added)
            object = object.section(u'|', 0, 0);
        // The complete list of additions in SQLite's name order. The sqlite_autoindex entries come
        // from key or unique constraints and sqlite_sequence from an autoincrement column, so a
        // table added to the upgrade may need more than one entry here.
        QCOMPARE(added, (QStringList{"sqlite_autoindex_审计链_1",
                                     "sqlite_autoindex_网页会话_1",
                                     "sqlite_sequence",
                                     "ygzlb_Ygh",
                                     "事物_Ygh",
                                     "事物_工作流_环节",
                                     "代理设置",
                                     "代理设置_Ygh",
                                     "代理设置_代理人",
                                     "催办记录",
                                     "催办记录_一次",
                                     "审批记录",
                                     "审批记录_事物",
                                     "审计链",
                                     "环节时限",
                                     "环节时限_环节",
                                     "登录失败",
                                     "登录失败_地址",
                                     "登录失败_账号",
                                     "网页会话",
                                     "网页会话_最近",
                                     "设置记录",
                                     "设置记录_时间",
                                     "邮件队列",
                                     "邮件队列_到期"}));
    }

    // What upgrade adds to a database made before the decision trail, the
    // outbox, the substitutes or the trails' chains is what init makes: the same tables, columns,
    // defaults and indexes, on every engine, by the tool or by the printed
    // script in the engine's own client; a second run changes nothing, and
    // the rows already there stay.
    void upgradeAddsWhatIsMissingAsInitMakesIt_data()
    {
        QTest::addColumn<TestEngine>("engine");
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<bool>("printed");
        // Each list takes a fresh database back to an older state. Statements that both engines
        // understand are shared; where the engines differ there is one list for each.
        const QStringList beforeTrail{"drop table 邮件队列",         "drop table 审计链",
                                      "drop table 设置记录",         "drop table 审批记录",
                                      "drop index 事物_工作流_环节", "drop index ygzlb_Ygh"};
        const QStringList beforeOutbox{"drop table 邮件队列"};
        const QStringList withoutTheIndex{"drop index 邮件队列_到期"};
        const QStringList withoutEmployeesIndex{"drop index 事物_Ygh"};
        const QStringList withoutTheSubstitutes{"drop table 代理设置", "drop table 环节时限",
                                                "drop table 催办记录"};
        const QStringList withoutTheChains{"drop table 审计链", "drop table 设置记录"};
        // PostgreSQL numbers a column dropped and added again after the
        // last one: the older trail is made as it was instead.
        const QStringList olderTrail{
            "drop table 审批记录",
            "create table 审批记录 (id integer generated by default as identity primary key, 事物id integer, "
            "工作流 varchar(100) collate ci, Ygh varchar(20) collate ci, 环节 integer, "
            "动作 varchar(10) collate ci not null, 内容 varchar(200) collate ci, 原因 varchar(500) collate ci, "
            "操作人 varchar(50) collate ci, 操作人类别 varchar(10) collate ci, "
            "时间 timestamp(0) with time zone not null default now())",
            "create index 审批记录_事物 on 审批记录 (事物id, 时间)"};
        // The SQLite catalog has no column positions, so the columns can simply be dropped. The
        // upgrade must put them back in such a way that the stored CREATE text equals that of a
        // fresh database.
        const QStringList olderSqliteTrail{"alter table 审批记录 drop column 道",
                                           "alter table 审批记录 drop column 哈希",
                                           "alter table 审批记录 drop column 序号"};
        // The heads of the lanes have a slash in their name. Only these rows go; the table and the
        // other heads stay, so the upgrade has to add rows to an existing table.
        const QStringList withoutTheLanes{"delete from 审计链 where 链 like '%/%'"};
        const QStringList olderSqliteLanes{"alter table 审批记录 drop column 道",
                                           "alter table 设置记录 drop column 道"};
        // Without a cluster the test runs on SQLite alone and is not skipped. SQLite gives 11
        // rows, 7 by the tool and 4 by the printed script; PostgreSQL adds 7 for each way, 25 in
        // all.
        QList<TestEngine> engines{TestEngine::Sqlite};
        if (postgresAvailable())
            engines.append(TestEngine::PostgreSql);
        for (const TestEngine engine : engines) {
            const char *name = engine == TestEngine::Sqlite ? "sqlite" : "postgresql";
            for (const bool printed : {false, true}) {
                const char *way = printed ? "printed" : "tool";
                QTest::addRow("%s, %s: before the trail", name, way) << engine << beforeTrail << printed;
                // The sqlite3 client cannot add a column only where it is
                // missing: the trail's chain is the tool's own there.
                if (!printed || engine != TestEngine::Sqlite)
                    QTest::addRow("%s, %s: before the chains", name, way)
                        << engine
                        << withoutTheChains + (engine == TestEngine::Sqlite ? olderSqliteTrail : olderTrail)
                        << printed;
                // The sqlite3 client cannot add a column only where it is
                // missing: the lanes are the tool's own there.
                if (!printed || engine != TestEngine::Sqlite)
                    QTest::addRow("%s, %s: before the chains' lanes", name, way)
                        << engine
                        << withoutTheLanes
                               + (engine == TestEngine::Sqlite ? olderSqliteLanes
                                                               : QStringList{"drop table 设置记录"} + olderTrail)
                        << printed;
                QTest::addRow("%s, %s: before the outbox", name, way) << engine << beforeOutbox << printed;
                QTest::addRow("%s, %s: outbox without its index", name, way)
                    << engine << withoutTheIndex << printed;
                QTest::addRow("%s, %s: before the index of an employee's requests", name, way)
                    << engine << withoutEmployeesIndex << printed;
                // The sqlite3 client cannot add a column only where it is
                // missing: that one is the tool's own. A database before the
                // substitutes had no chain either.
                if (!printed || engine != TestEngine::Sqlite)
                    QTest::addRow("%s, %s: before the substitutes", name, way)
                        << engine
                        << withoutTheSubstitutes
                               + (engine == TestEngine::Sqlite
                                      ? olderSqliteTrail + QStringList{"alter table 审批记录 drop column 被代理人"}
                                      : olderTrail)
                        << printed;
            }
        }
    }
    void upgradeAddsWhatIsMissingAsInitMakesIt()
    {
        QFETCH(TestEngine, engine);
        QFETCH(QStringList, dropped);
        QFETCH(bool, printed);
        // Both databases start out complete and get the same row, so the statements in the dropped
        // list are the only difference between them.
        TestDatabase fresh(engine);
        TestDatabase older(engine);
        for (const QString &statement : dropped)
            older.exec(statement);
        older.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 环节) values ('请假', 'E01', 2)"));
        fresh.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 环节) values ('请假', 'E01', 2)"));
        // Guards the case itself: if the statements had removed nothing that the catalog shows,
        // the comparison after the upgrade would prove nothing.
        QVERIFY(catalogOf(older) != catalogOf(fresh));
        const QString script = printedScript(engine, QStringLiteral("upgrade"));
        QStringList made = catalogOf(fresh);
        // The sqlite3 client leaves the chains' heads to the tool: without
        // them the trails are written unchained.
        if (printed && engine == TestEngine::Sqlite && catalogOf(older).filter(QStringLiteral("审计链")).isEmpty())
            made.removeIf([](const QString &entry) { return entry.contains(QStringLiteral("审计链")); });
        // The same expectation after both runs: the first must add all that is missing, and the
        // second must find nothing left to do.
        for (int run = 1; run <= 2; ++run) {
            if (printed) {
                const Run client = runInClient(older, script);
                QVERIFY2(client.exitCode == 0, qPrintable(client.err));
            } else {
                // The rows named "tool" call the upgrade function in this process, on the test's
                // own connection. Running the program itself is covered by the other upgrade
                // tests.
                upgradeSchema(older.connection());
            }
            QCOMPARE(catalogOf(older), made);
        }
        QCOMPARE(older.rows(QStringLiteral("select id, 工作流, Ygh, 环节 from 事物")),
                 QStringList{"1|请假|E01|2"});
    }

    // An older program's PostgreSQL database: the password columns widened to
    // what a hash needs, every other column and every row as it was, and a
    // second run changes nothing.
    void upgradeWidensNarrowPasswordColumnsOnPostgreSql_data()
    {
        // The types before the upgrade are written as in SQL, those after it as format_type
        // reports them: varchar(20) is read back as character varying(20).
        QTest::addColumn<QString>("accountsType");
        QTest::addColumn<QString>("employeesType");
        QTest::addColumn<QString>("accountsAfter");
        QTest::addColumn<QString>("employeesAfter");
        QTest::newRow("both narrow") << "varchar(20)"
                                     << "varchar(20)"
                                     << "character varying(255)"
                                     << "character varying(255)";
        // The limit from both sides: 254 is one short of 255 and is widened, while 255 is enough
        // and stays as it is.
        QTest::newRow("one just short") << "varchar(254)"
                                        << "varchar(255)"
                                        << "character varying(255)"
                                        << "character varying(255)";
        QTest::newRow("wider and unbounded columns stay") << "varchar(300)"
                                                          << "text"
                                                          << "character varying(300)"
                                                          << "text";
    }
    void upgradeWidensNarrowPasswordColumnsOnPostgreSql()
    {
        QFETCH(QString, accountsType);
        QFETCH(QString, employeesType);
        QFETCH(QString, accountsAfter);
        QFETCH(QString, employeesAfter);
        if (!postgresAvailable())
            QSKIP("the PostgreSQL test cluster is not configured");
        ToolFixture tool(postgresToolConfig());
        Connection admin(QStringLiteral("admin_tool_upgrade_cluster"));
        admin.setSettings(clusterSettings(QStringLiteral("postgres")));
        admin.open();
        // Comes before the guard that drops the database, so that a quorix_Data this test did not
        // make is never removed. A failed query also gives one entry and therefore leads to the
        // skip as well.
        if (column(admin, QStringLiteral("select datname from pg_database where datname = 'quorix_Data'")).size())
            QSKIP("the cluster already has a database quorix_Data");
        // Drops the database however the test ends, since a failed check returns early. It works
        // through the connection to postgres because a database cannot be dropped from within
        // itself; FORCE ends sessions that are still open on it.
        const auto dropCatalog = qScopeGuard([&] {
            QSqlQuery(admin.database())
                .exec(QStringLiteral("DROP DATABASE IF EXISTS \"quorix_Data\" WITH (FORCE)"));
        });
        const Run init = tool.run({QStringLiteral("init")});
        QVERIFY2(init.exitCode == 0, qPrintable(init.err));

        Connection catalog(QStringLiteral("admin_tool_upgrade_catalog"));
        catalog.setSettings(clusterSettings(QStringLiteral("quorix_Data")));
        catalog.open();
        // init has made the columns wide, so they are first given the types of this data row. The
        // two accounts are stored afterwards and must come through the upgrade unchanged.
        for (const QString &statement :
             {QStringLiteral("alter table yhklb alter column pswd type %1").arg(accountsType),
              QStringLiteral("alter table ygzlb alter column pswd type %1").arg(employeesType),
              QStringLiteral("insert into yhklb (dlyh, pswd) values ('admin', 'Plain Pw')"),
              QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd) values ('E01', '张三', '职员', 'pw')")})
            QVERIFY2(QSqlQuery(catalog.database()).exec(statement), qPrintable(statement));
        // One line for each column, for example "ygzlb.ygh character varying(20) collate ci". The
        // default collation is left out, and " not null" is added where it applies.
        const QString columns =
            QStringLiteral("select c.relname || '.' || a.attname || ' ' || format_type(a.atttypid, a.atttypmod) "
                           "|| coalesce(' collate ' || nullif(co.collname, 'default'), '') || case when "
                           "a.attnotnull then ' not null' else '' end "
                           "from pg_attribute a join pg_class c on c.oid = a.attrelid join pg_namespace n on "
                           "n.oid = c.relnamespace "
                           "left join pg_collation co on co.oid = a.attcollation "
                           "where n.nspname = 'public' and a.attnum > 0 and not a.attisdropped order by 1");
        const QString rows = QStringLiteral(
            "select dlyh || '|' || pswd from yhklb union all select Ygh || '|' || Xm || '|' || pswd from ygzlb");
        // Taken from the database as it is, with only the two password lines replaced, so a change
        // to any other column fails. The new lines end after the type: the upgraded columns must
        // have no collation of their own and must allow null.
        QStringList expected = column(catalog, columns);
        expected.replaceInStrings(QRegularExpression(QStringLiteral("^yhklb\\.pswd .*")),
                                  QStringLiteral("yhklb.pswd ") + accountsAfter);
        expected.replaceInStrings(QRegularExpression(QStringLiteral("^ygzlb\\.pswd .*")),
                                  QStringLiteral("ygzlb.pswd ") + employeesAfter);
        // Shows that the patterns met their lines. The check after it makes sure that the listing
        // really reports collations; otherwise a lost one would go unnoticed.
        QVERIFY(expected.contains(QStringLiteral("yhklb.pswd ") + accountsAfter));
        QVERIFY(expected.contains(QStringLiteral("ygzlb.ygh character varying(20) collate ci")));
        const QStringList rowsBefore = column(catalog, rows);
        QCOMPARE(rowsBefore.size(), 2);
        // The test keeps no session on the database while the tool alters its tables, and opens a
        // new one after each run to read the result.
        catalog.close();

        for (int run = 1; run <= 2; ++run) {
            const Run upgrade = tool.run({QStringLiteral("upgrade")});
            QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
            catalog.open();
            QCOMPARE(column(catalog, columns), expected);
            QCOMPARE(column(catalog, rows), rowsBefore);
            catalog.close();
        }
    }

    void addAdminStoresAHashOfTheExactLine()
    {
        ToolFixture tool;
        QCOMPARE(tool.run({QStringLiteral("init")}).exitCode, 0);
        // The name is given with blanks around it and is then found as "admin", so it is trimmed.
        // The password is not: only the line end is taken off, and the leading blank belongs to
        // it.
        const Run run = tool.run({QStringLiteral("add-admin"), QStringLiteral(" admin ")}, " Pa ss\n");
        QCOMPARE(run.exitCode, 0);
        auto connection = tool.connect();
        const QString stored = storedAdminPassword(*connection, QStringLiteral("admin"));
        QVERIFY(isPasswordHash(stored));
        QCOMPARE(checkPassword(QStringLiteral(" Pa ss"), stored), PasswordCheck::Match);
        // The same password without its leading blank must fail, which would not be so if the line
        // had been trimmed before hashing.
        QCOMPARE(checkPassword(QStringLiteral("Pa ss"), stored), PasswordCheck::NoMatch);
    }

    // verify walks both chains with the configured key: whole, it says so
    // and exits 0; a row deleted, or a key other than the writer's, is
    // reported with the row's key and exit code 3; a database not yet
    // upgraded is refused.
    void verifyReportsTheFirstBreakOfEachChain()
    {
        ToolFixture tool;
        // The rows are written by this process and checked by the tool, so appendChained and the
        // configuration must be given the same bytes.
        const QByteArray key = QByteArrayLiteral("0123456789abcdef0123456789abcdef");
        const QString keyed =
            QStringLiteral("engine=sqlite\nserver=quorix.db\n[audit]\nkey=%1\n").arg(QString::fromLatin1(key));
        tool.writeConfig(keyed);
        QCOMPARE(tool.run({QStringLiteral("init")}).exitCode, 0);
        {
            auto connection = tool.connect();
            // Three rows go into the decision chain and none into the settings chain. The first
            // verify must therefore report 3 and 0 rows, an empty chain counting as whole.
            connection->transaction([&] {
                for (const QString &content :
                     {QStringLiteral("申请"), QStringLiteral("组长确认"), QStringLiteral("经理确认")})
                    appendChained(*connection, decisionChain(),
                                  {{QStringLiteral("事物id"), 1},
                                   {QStringLiteral("动作"), QStringLiteral("确认")},
                                   {QStringLiteral("内容"), content}},
                                  key);
            });
        }
        Run run = tool.run({QStringLiteral("verify")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(QStringLiteral("审批记录：记录链完整，共 3 行")), qPrintable(run.out));
        QVERIFY2(run.out.contains(QStringLiteral("设置记录：记录链完整，共 0 行")), qPrintable(run.out));

        // Without the [audit] section the hashes no longer fit from the first row on, although no
        // row was changed. So the report names id 1.
        tool.writeConfig(QStringLiteral("engine=sqlite\nserver=quorix.db\n"));
        run = tool.run({QStringLiteral("verify")});
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.out.contains(QStringLiteral("审批记录 id 1（序号 1）：内容与哈希不符")), qPrintable(run.out));

        // The right key is put back first, so that the deleted row is the only thing wrong. Rows 1
        // and 3 remain, and the break is reported at row 3, where number 2 is missed.
        tool.writeConfig(keyed);
        tool.connect()->database().exec(QStringLiteral("delete from 审批记录 where id = 2"));
        run = tool.run({QStringLiteral("verify")});
        QCOMPARE(run.exitCode, 3);
        QVERIFY2(run.out.contains(QStringLiteral("审批记录 id 3（序号 3）：序号 2 的行不见了")),
                 qPrintable(run.out));

        tool.connect()->database().exec(QStringLiteral("drop table 审计链"));
        run = tool.run({QStringLiteral("verify")});
        // Exit code 1 and a message on the error output mean that the chains could not be checked,
        // as against 3 and a report on the normal output for a break that was found.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("请先运行 upgrade")), qPrintable(run.err));
    }

    void addAdminRefusesBadInput_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        QTest::newRow("existing name") << QStringList{"add-admin", "system"} << QByteArray("other\n")
                                       << "已经存在";
        // Names that differ only in case count as one account, so "SYSTEM" is refused because
        // "system" exists.
        QTest::newRow("existing name in another case")
            << QStringList{"add-admin", "SYSTEM"} << QByteArray("other\n") << "已经存在";
        QTest::newRow("empty password line")
            << QStringList{"add-admin", "boss"} << QByteArray("\n") << "密码不能为空";
        // An empty line and no line at all are different inputs but must end with the same
        // message; the second also shows that the tool does not wait for more.
        QTest::newRow("no input at all") << QStringList{"add-admin", "boss"} << QByteArray() << "密码不能为空";
        QTest::newRow("blank name") << QStringList{"add-admin", "  "} << QByteArray("pw\n") << "用户名不能为空";
        QTest::newRow("name missing") << QStringList{"add-admin"} << QByteArray("pw\n") << "用法";
        QTest::newRow("two names") << QStringList{"add-admin", "a", "b"} << QByteArray("pw\n") << "用法";
    }
    void addAdminRefusesBadInput()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        ToolFixture tool;
        QCOMPARE(tool.run({QStringLiteral("init")}).exitCode, 0);
        // The account that the two "existing name" rows collide with. It is there in the other
        // rows too, so the same checks afterwards fit all of them.
        QCOMPARE(tool.run({QStringLiteral("add-admin"), QStringLiteral("system")}, "first\n").exitCode, 0);
        const Run run = tool.run(arguments, input);
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        auto connection = tool.connect();
        // One account means that the refused call added none, and the old password still matching
        // means that it did not overwrite the existing one either.
        QCOMPARE(scalar(*connection, QStringLiteral("select count(*) from yhklb")).toInt(), 1);
        QCOMPARE(
            checkPassword(QStringLiteral("first"), storedAdminPassword(*connection, QStringLiteral("system"))),
            PasswordCheck::Match);
    }

    void demoLoadsAConsistentDataSet()
    {
        ToolFixture tool;
        QCOMPARE(tool.run({QStringLiteral("init")}).exitCode, 0);
        // An administrator added first is no obstacle.
        QCOMPARE(tool.run({QStringLiteral("add-admin"), QStringLiteral("admin")}, "pw\n").exitCode, 0);
        const Run run = tool.run({QStringLiteral("demo")});
        QCOMPARE(run.exitCode, 0);
        // Anchored at both ends, so the login must be the only output. The two captures are then
        // used to look up the employee and to check the printed password against the stored hash.
        const QRegularExpression login(QStringLiteral("^员工登录：工号 (\\S+)，密码 (\\S+)\\n$"));
        const QRegularExpressionMatch match = login.match(run.out);
        QVERIFY2(match.hasMatch(), qPrintable(run.out));

        auto connection = tool.connect();
        QSqlQuery employee(connection->database());
        employee.prepare(QStringLiteral("select pswd from ygzlb where Ygh = :ygh"));
        employee.bindValue(QStringLiteral(":ygh"), match.captured(1));
        QVERIFY(employee.exec() && employee.next());
        QCOMPARE(checkPassword(match.captured(2), employee.value(QStringLiteral("pswd")).toString()),
                 PasswordCheck::Match);

        // The checks further down look up names in jbcsb by lx 2, 3 and 4. Each lx from 1 to 4
        // must have rows.
        for (int lx = 1; lx <= 4; ++lx)
            QVERIFY(scalar(*connection, QStringLiteral("select count(*) from jbcsb where lx = %1").arg(lx)).toInt()
                    > 0);
        // Counts the passwords that are not Argon2id hashes, so one employee stored with a plain
        // password is enough to fail.
        QCOMPARE(
            scalar(*connection, QStringLiteral("select count(*) from ygzlb where pswd not like '$argon2id$%'"))
                .toInt(),
            0);
        QVERIFY(scalar(*connection, QStringLiteral("select count(*) from Ygxjjgb")).toInt() > 0);
        // Exactly one row is filled up to t3 with t4 empty, and exactly one has t5 filled, so the
        // data shows workflows of different length.
        QCOMPARE(scalar(*connection, QStringLiteral("select count(*) from 工作流设置 where t3 <> '' and t4 = ''"))
                     .toInt(),
                 1);
        QCOMPARE(scalar(*connection, QStringLiteral("select count(*) from 工作流设置 where t5 <> ''")).toInt(), 1);
        QVERIFY(scalar(*connection, QStringLiteral("select count(distinct 环节) from 事物")).toInt() >= 3);
        // Every name the data refers to exists.
        QCOMPARE(scalar(*connection, QStringLiteral("select count(*) from viw事物 where t1 is null")).toInt(), 0);
        QCOMPARE(scalar(*connection,
                        QStringLiteral("select count(*) from 事物 where Ygh not in (select Ygh from ygzlb)"))
                     .toInt(),
                 0);
        // Each of the three columns is looked up under its own lx. The same name under another lx
        // does not count, so a row that mixes them up is found.
        QCOMPARE(
            scalar(*connection,
                   QStringLiteral("select count(*) from ygzlb where Zw not in (select mc from jbcsb where lx = 3) "
                                  "or Ssbm not in (select mc from jbcsb where lx = 2) "
                                  "or Zc not in (select mc from jbcsb where lx = 4)"))
                .toInt(),
            0);
        QCOMPARE(scalar(*connection,
                        QStringLiteral("select count(*) from Ygxjjgb where ygh not in (select Ygh from ygzlb)"))
                     .toInt(),
                 0);

        // Every request has its road: the submission and one row per decided
        // stage, by employees that exist, on different days, in order.
        QCOMPARE(scalar(*connection,
                        QStringLiteral("select count(*) from 事物 s where (select count(*) from 审批记录 r "
                                       "where r.事物id = s.id) <> s.环节"))
                     .toInt(),
                 0);
        // A decision is held twice, in the trail and in the zt column of its stage: a trail row
        // with 环节 2 must have the text of zt2. Rows with 环节 0 are submissions and have no such
        // column.
        QCOMPARE(scalar(*connection,
                        QStringLiteral("select count(*) from 审批记录 r join 事物 s on s.id = r.事物id "
                                       "where r.环节 > 0 and r.内容 <> case r.环节 when 1 then s.zt1 "
                                       "when 2 then s.zt2 when 3 then s.zt3 when 4 then s.zt4 else s.zt5 end"))
                     .toInt(),
                 0);
        QCOMPARE(
            scalar(*connection,
                   QStringLiteral("select count(*) from 审批记录 where 操作人 not in (select Ygh from ygzlb)"))
                .toInt(),
            0);
        QVERIFY(scalar(*connection, QStringLiteral("select count(distinct 操作人) from 审批记录 where 环节 > 0"))
                    .toInt()
                >= 4);
        QVERIFY(scalar(*connection, QStringLiteral("select count(distinct date(时间)) from 审批记录")).toInt()
                >= 5);
        // Pairs the rows of one request and counts those where an earlier stage is not strictly
        // earlier in time. Two stages at the same moment count as out of order too.
        QCOMPARE(scalar(*connection,
                        QStringLiteral("select count(*) from 审批记录 a join 审批记录 b on a.事物id = b.事物id "
                                       "and a.环节 < b.环节 and a.时间 >= b.时间"))
                     .toInt(),
                 0);
        QCOMPARE(scalar(*connection, QStringLiteral("select count(*) from 审批记录 where 时间 > datetime('now')"))
                     .toInt(),
                 0);
        // The employee whose login is printed finds requests waiting for him.
        QCOMPARE(pendingCount(*connection, {QStringLiteral("部门经理"), {}}), 2);
    }

    void demoRefusesADatabaseWithoutSchemaOrWithData_data()
    {
        QTest::addColumn<bool>("initFirst");
        QTest::addColumn<bool>("demoFirst");
        QTest::addColumn<QString>("message");
        // Without init there is not even a file. The message must send the user to init, and the
        // failed demo must not create the database on its way.
        QTest::newRow("no database file") << false << false << "请先运行 init";
        QTest::newRow("data already there") << true << true << "已经有数据";
    }
    void demoRefusesADatabaseWithoutSchemaOrWithData()
    {
        QFETCH(bool, initFirst);
        QFETCH(bool, demoFirst);
        QFETCH(QString, message);
        ToolFixture tool;
        if (initFirst)
            QCOMPARE(tool.run({QStringLiteral("init")}).exitCode, 0);
        if (demoFirst)
            QCOMPARE(tool.run({QStringLiteral("demo")}).exitCode, 0);
        const Run run = tool.run({QStringLiteral("demo")});
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // The file exists afterwards only if init made it, so this line covers both rows: no file
        // in the first, the old file still there in the second.
        QCOMPARE(QFile::exists(tool.databasePath()), initFirst);
        if (demoFirst) {
            auto connection = tool.connect();
            // The data set has 8 employees. The count is still 8 after the second demo, so the
            // refusal came before any row was added.
            QCOMPARE(scalar(*connection, QStringLiteral("select count(*) from ygzlb")).toInt(), 8);
        }
    }

    void demoRefusesAnEmptyFileWithoutTables()
    {
        ToolFixture tool;
        // SQLite takes an empty file for a valid database without tables. The tool can therefore
        // open it and must notice the missing tables itself, with another message than for a
        // missing file.
        QFile(tool.databasePath()).open(QIODevice::WriteOnly);
        const Run run = tool.run({QStringLiteral("demo")});
        QVERIFY(run.exitCode != 0);
        QVERIFY2(run.err.contains(QStringLiteral("还没有本系统的表")), qPrintable(run.err));
    }

    void badCommandLinesAndConfigurations_data()
    {
        // The directories exist only once a row's fixture is built, so the arguments hold {config}
        // and {dir} as placeholders, which the test replaces before it runs the tool.
        QTest::addColumn<QString>("config");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        const QString sqlite = QStringLiteral("engine=sqlite\nserver=quorix.db\n");
        // Exit code 2 stands for a command line that cannot be understood, 1 for a configuration
        // or database that cannot be used. The tool must keep the two apart, whatever the message
        // says.
        QTest::newRow("unknown command")
            << sqlite << QStringList{"--config", "{config}", "frobnicate"} << 2 << "未知的命令：frobnicate";
        QTest::newRow("no command") << sqlite << QStringList{"--config", "{config}"} << 2 << "缺少命令";
        QTest::newRow("unknown option") << sqlite << QStringList{"--force", "init"} << 2 << "未知的选项";
        QTest::newRow("--config without a file")
            << sqlite << QStringList{"init", "--config"} << 2 << "缺少配置文件";
        QTest::newRow("missing config file")
            << sqlite << QStringList{"--config", "{dir}/none.ini", "init"} << 1 << "找不到配置文件";
        QTest::newRow("config is a directory")
            << sqlite << QStringList{"--config", "{dir}", "init"} << 1 << "无法读取配置文件";
        QTest::newRow("no config beside the tool") << sqlite << QStringList{"init"} << 1 << "找不到配置文件";
        QTest::newRow("unknown engine") << "engine=oracle\nserver=x\n"
                                        << QStringList{"--config", "{config}", "init"} << 1 << "oracle";
        QTest::newRow("sqlite without a file name")
            << "engine=sqlite\n"
            << QStringList{"--config", "{config}", "init"} << 1 << "server";
        QTest::newRow("database directory missing")
            << "engine=sqlite\nserver=no/such/dir/q.db\n"
            << QStringList{"--config", "{config}", "init"} << 1 << "不存在";
        QTest::newRow("upgrade without database file")
            << sqlite << QStringList{"--config", "{config}", "upgrade"} << 1 << "请先运行 init";
        QTest::newRow("upgrade with an argument")
            << sqlite << QStringList{"--config", "{config}", "upgrade", "now"} << 2 << "upgrade [--print]";
        // The password line is supplied in every row, so this one fails for the missing database
        // and not for an empty password.
        QTest::newRow("add-admin without database file")
            << sqlite << QStringList{"--config", "{config}", "add-admin", "boss"} << 1 << "请先运行 init";
        QTest::newRow("postgresql unreachable")
            << "engine=postgresql\nserver=127.0.0.1,1\nuserid=nobody\n"
            << QStringList{"--config", "{config}", "init"} << 1 << "无法连接数据库";
        QTest::newRow("sql server unreachable")
            << "engine=mssql\nserver=127.0.0.1,1\nuserid=sa\npsw=x\n"
            << QStringList{"--config", "{config}", "init"} << 1 << "无法连接数据库";
    }
    void badCommandLinesAndConfigurations()
    {
        QFETCH(QString, config);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        ToolFixture tool(config);
        for (QString &argument : arguments) {
            argument.replace(QLatin1String("{config}"), tool.configPath());
            argument.replace(QLatin1String("{dir}"), tool.path(QStringLiteral("elsewhere")));
        }
        // withConfig is false because the rows place --config themselves or leave it out on
        // purpose.
        const Run run = tool.run(arguments, "pw\n", false);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        // Messages about errors belong on the error output alone, and none of these failures may
        // leave a database file behind, not even the rows whose configuration is valid.
        QVERIFY(run.out.isEmpty());
        QVERIFY(!QFile::exists(tool.databasePath()));
    }

    void fullSetUpOnPostgreSql()
    {
        if (!postgresAvailable())
            QSKIP("the PostgreSQL test cluster is not configured");
        const QString server = qEnvironmentVariable("QUORIX_TEST_PG_HOST") + QLatin1Char(',')
                               + qEnvironmentVariable("QUORIX_TEST_PG_PORT", QStringLiteral("5432"));
        ConnectionSettings cluster;
        cluster.engine = Engine::PostgreSql;
        cluster.server = server;
        cluster.userid = qEnvironmentVariable("QUORIX_TEST_PG_USER");
        cluster.catalog = QStringLiteral("postgres");
        Connection admin(QStringLiteral("admin_tool_cluster"));
        admin.setSettings(cluster);
        admin.open();
        QSqlQuery existing(admin.database());
        QVERIFY(existing.exec(QStringLiteral("select datname from pg_database where datname = 'quorix_Data'")));
        // Skips before the guard below exists, so that a database of this name made by someone
        // else is left alone.
        if (existing.next())
            QSKIP("the cluster already has a database quorix_Data");

        ToolFixture tool(QStringLiteral("engine=postgresql\nserver=%1\nuserid=%2\n").arg(server, cluster.userid));
        // Declared after the admin connection and so run before that one is destroyed. FORCE also
        // ends sessions left open when a check fails halfway.
        const auto dropCatalog = qScopeGuard([&] {
            QSqlQuery(admin.database())
                .exec(QStringLiteral("DROP DATABASE IF EXISTS \"quorix_Data\" WITH (FORCE)"));
        });
        const Run init = tool.run({QStringLiteral("init")});
        QVERIFY2(init.exitCode == 0, qPrintable(init.err));
        // The whole sequence a user goes through: init creates the database, add-admin stores an
        // account, and demo must accept a database that holds only that account.
        QCOMPARE(tool.run({QStringLiteral("add-admin"), QStringLiteral("admin")}, "pw\n").exitCode, 0);
        const Run demo = tool.run({QStringLiteral("demo")});
        QVERIFY2(demo.exitCode == 0, qPrintable(demo.err));
        QVERIFY(demo.out.startsWith(QStringLiteral("员工登录：工号 ")));
        const Run again = tool.run({QStringLiteral("init")});
        QVERIFY(again.err.contains(QStringLiteral("已经有本系统的表")));

        // The same server and user as the cluster connection; only the database differs, so what
        // the tool wrote is read independently of it.
        ConnectionSettings catalog = cluster;
        catalog.catalog = QStringLiteral("quorix_Data");
        Connection check(QStringLiteral("admin_tool_catalog"));
        check.setSettings(catalog);
        check.open();
        // The account was stored as "admin" and is looked up as "ADMIN": the case-insensitive
        // collation must be in force in the database that init made.
        QCOMPARE(checkPassword(QStringLiteral("pw"), storedAdminPassword(check, QStringLiteral("ADMIN"))),
                 PasswordCheck::Match);
        QCOMPARE(scalar(check, QStringLiteral("select count(*) from Ygzlb")).toInt(), 8);
        check.close();
    }
};

// No window system is needed: QProcess and the SQL classes work with a QCoreApplication, so the
// test also runs without a display.
QTEST_GUILESS_MAIN(TestAdminTool)
#include "test_admin_tool.moc"
