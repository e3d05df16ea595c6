#include "core/schema.h"

#include <algorithm>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "core/errors.h"
#include "core/trail_chain.h"

// Resources compiled into a static library are registered only on request.
static void registerSchemaResources()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(schema);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace {

// The script of an engine: the schema itself ("") or its upgrade ("-upgrade").
QString scriptResource(Engine engine, const QString &suffix)
{
    switch (engine) {
    case Engine::Sqlite: return QStringLiteral(":/schema/sqlite%1.sql").arg(suffix);
    case Engine::PostgreSql: return QStringLiteral(":/schema/postgresql%1.sql").arg(suffix);
    case Engine::MsSql: return QStringLiteral(":/schema/mssql%1.sql").arg(suffix);
    case Engine::Unknown: break;
    }
    throw QuorixError(QStringLiteral("不支持的数据库类型，没有对应的建库脚本"));
}

QString readScript(const QString &resource)
{
    registerSchemaResources();
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw QuorixError(QStringLiteral("无法读取建库脚本 %1").arg(file.fileName()));
    return QString::fromUtf8(file.readAll());
}

bool isSeparator(const QString &line)
{
    return line.trimmed().compare(QLatin1String("GO"), Qt::CaseInsensitive) == 0;
}

bool isCommentOrBlank(const QString &line)
{
    const QString text = line.trimmed();
    return text.isEmpty() || text.startsWith(QLatin1String("--"));
}

// One statement from the lines between two separators, without the comment
// lines in front of it; empty when the lines hold nothing but comments.
QString statementOf(const QStringList &lines)
{
    qsizetype first = 0;
    while (first < lines.size() && isCommentOrBlank(lines.at(first)))
        ++first;
    return lines.mid(first).join(QLatin1Char('\n')).trimmed();
}

// The names of every table and view the scripts create.
const QStringList &programObjects()
{
    static const QStringList names{
        QStringLiteral("yhklb"),      QStringLiteral("ygzlb"),    QStringLiteral("jbcsb"),
        QStringLiteral("工作流设置"), QStringLiteral("事物"),     QStringLiteral("Ygxjjgb"),
        QStringLiteral("viw事物"),    QStringLiteral("审批记录"), QStringLiteral("邮件队列"),
        QStringLiteral("代理设置"),   QStringLiteral("环节时限"), QStringLiteral("催办记录"),
        QStringLiteral("网页会话"),   QStringLiteral("登录失败"), QStringLiteral("设置记录"),
        QStringLiteral("审计链"),
    };
    return names;
}

// A table name as the driver lists it, without a schema in front ("public.x").
QString bareName(const QString &listed) { return listed.section(QLatin1Char('.'), -1); }

QStringList statementsOf(const QString &script)
{
    QStringList statements;
    QStringList lines;
    const auto flush = [&] {
        const QString statement = statementOf(lines);
        if (!statement.isEmpty())
            statements.append(statement);
        lines.clear();
    };
    const QStringList scriptLines = script.split(QLatin1Char('\n'));
    for (const QString &line : scriptLines) {
        if (isSeparator(line))
            flush();
        else
            lines.append(line);
    }
    flush();
    return statements;
}

void runStatement(const QSqlDatabase &database, const QString &statement, const QString &failure)
{
    QSqlQuery query(database);
    if (!query.exec(statement))
        throw DatabaseError(failure.arg(query.lastError().text()));
}

// Runs statements in order inside one transaction.
void runStatements(Connection &connection, const QStringList &statements, const QString &failure)
{
    connection.ensureOpen();
    connection.transaction([&] {
        for (const QString &statement : statements)
            runStatement(connection.database(), statement, failure);
    });
}

// A column that SQLite's upgrade adds where it is missing: SQLite has no
// "ADD COLUMN IF NOT EXISTS", so the check is made here.
struct AddedColumn {
    QString table;
    QString column;
    QString definition;
};

const QList<AddedColumn> &sqliteAddedColumns()
{
    static const QList<AddedColumn> columns{
        {QStringLiteral("审批记录"), QStringLiteral("被代理人"), QStringLiteral("TEXT COLLATE NOCASE")},
        {QStringLiteral("审批记录"), QStringLiteral("序号"), QStringLiteral("INTEGER")},
        {QStringLiteral("审批记录"), QStringLiteral("哈希"), QStringLiteral("TEXT")},
        {QStringLiteral("审批记录"), QStringLiteral("道"), QStringLiteral("INTEGER")},
        {QStringLiteral("设置记录"), QStringLiteral("道"), QStringLiteral("INTEGER")},
    };
    return columns;
}

// What SQLite's upgrade adds after the columns: the chains' heads and
// those of their lanes, as sqlite.sql creates them.
const QStringList &sqliteChainHeads()
{
    static const QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS 审计链 (\n"
                       "    链 TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,\n"
                       "    序号 INTEGER NOT NULL DEFAULT 0,\n"
                       "    哈希 TEXT\n"
                       ")"),
        QStringLiteral("INSERT INTO 审计链 (链, 序号) SELECT '审批记录', 0 "
                       "WHERE NOT EXISTS (SELECT 1 FROM 审计链 WHERE 链 = '审批记录')"),
        QStringLiteral("INSERT INTO 审计链 (链, 序号) SELECT '设置记录', 0 "
                       "WHERE NOT EXISTS (SELECT 1 FROM 审计链 WHERE 链 = '设置记录')"),
        QStringLiteral("INSERT INTO 审计链 (链, 序号) SELECT t.链 || '/' || n.i, 0\n"
                       "FROM (SELECT '审批记录' AS 链 UNION ALL SELECT '设置记录') AS t,\n"
                       "    (SELECT column1 AS i FROM (VALUES (1), (2), (3), (4), (5), (6), (7), (8), (9), (10), "
                       "(11), (12), (13), (14), (15))) AS n\n"
                       "WHERE NOT EXISTS (SELECT 1 FROM 审计链 h WHERE h.链 = t.链 || '/' || n.i)"),
    };
    return statements;
}

void addMissingSqliteColumns(Connection &connection)
{
    for (const AddedColumn &added : sqliteAddedColumns()) {
        if (hasTable(connection, added.table) && !hasColumn(connection, added.table, added.column)) {
            // Table and column come from the fixed list above, never from input.
            runStatement(
                connection.database(),
                QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(added.table, added.column, added.definition),
                QStringLiteral("升级数据库结构失败：%1"));
        }
    }
}

} // namespace

QString schemaScript(Engine engine) { return readScript(scriptResource(engine, QString())); }

QStringList schemaStatements(Engine engine) { return statementsOf(schemaScript(engine)); }

QString upgradeScript(Engine engine) { return readScript(scriptResource(engine, QStringLiteral("-upgrade"))); }

QStringList upgradeStatements(Engine engine) { return statementsOf(upgradeScript(engine)); }

bool hasTable(Connection &connection, const QString &table) { return hasTables(connection, {table}).constFirst(); }

QList<bool> hasTables(Connection &connection, const QStringList &tables)
{
    // The catalogue is asked only for a table not found before: on an
    // upgraded database a page asks it nothing, and a table an upgrade adds
    // meanwhile (the chains' heads, say) is found at its next look.
    QSet<QString> &seen = connection.catalogueSeen().tables;
    const auto allSeen = [&] {
        return std::all_of(tables.cbegin(), tables.cend(),
                           [&](const QString &table) { return seen.contains(table.toLower()); });
    };
    if (!allSeen()) {
        connection.ensureOpen();
        for (const QString &name : connection.database().tables(QSql::Tables))
            seen.insert(bareName(name).toLower());
    }
    QList<bool> found;
    for (const QString &table : tables)
        found.append(seen.contains(table.toLower()));
    return found;
}

bool hasColumn(Connection &connection, const QString &table, const QString &column)
{
    QSet<QString> &seen = connection.catalogueSeen().columnsOf[table.toLower()];
    if (!seen.contains(column.toLower())) {
        connection.ensureOpen();
        const QSqlRecord record = connection.database().record(table);
        for (int i = 0; i < record.count(); ++i)
            seen.insert(record.fieldName(i).toLower());
    }
    return seen.contains(column.toLower());
}

bool schemaExists(Connection &connection)
{
    connection.ensureOpen();
    const QSqlDatabase database = connection.database();
    const QStringList listed = database.tables(QSql::Tables) + database.tables(QSql::Views);
    for (const QString &table : listed) {
        if (programObjects().contains(bareName(table), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

void createSchema(Connection &connection)
{
    runStatements(connection, schemaStatements(connection.engine()), QStringLiteral("建立数据库结构失败：%1"));
}

void upgradeSchema(Connection &connection)
{
    const QString failure = QStringLiteral("升级数据库结构失败：%1");
    connection.ensureOpen();
    connection.transaction([&] {
        for (const QString &statement : upgradeStatements(connection.engine()))
            runStatement(connection.database(), statement, failure);
        if (connection.engine() == Engine::Sqlite) {
            addMissingSqliteColumns(connection);
            for (const QString &statement : sqliteChainHeads())
                runStatement(connection.database(), statement, failure);
        }
        chainEarlierRows(connection, decisionChain());
        chainEarlierRows(connection, settingsChain());
    });
}
