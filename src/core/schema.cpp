#include "core/schema.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "core/errors.h"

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

QString scriptResource(Engine engine)
{
    switch (engine) {
    case Engine::Sqlite:
        return QStringLiteral(":/schema/sqlite.sql");
    case Engine::PostgreSql:
        return QStringLiteral(":/schema/postgresql.sql");
    case Engine::MsSql:
        return QStringLiteral(":/schema/mssql.sql");
    case Engine::Unknown:
        break;
    }
    throw QuorixError(QStringLiteral("不支持的数据库类型，没有对应的建库脚本"));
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
        QStringLiteral("yhklb"), QStringLiteral("ygzlb"),      QStringLiteral("jbcsb"),
        QStringLiteral("工作流设置"), QStringLiteral("事物"), QStringLiteral("Ygxjjgb"),
        QStringLiteral("viw事物"), QStringLiteral("审批记录"),
    };
    return names;
}

// A table name as the driver lists it, without a schema in front ("public.x").
QString bareName(const QString &listed)
{
    return listed.section(QLatin1Char('.'), -1);
}

void runStatement(const QSqlDatabase &database, const QString &statement)
{
    QSqlQuery query(database);
    if (!query.exec(statement))
        throw DatabaseError(QStringLiteral("建立数据库结构失败：%1").arg(query.lastError().text()));
}

} // namespace

QString schemaScript(Engine engine)
{
    registerSchemaResources();
    QFile file(scriptResource(engine));
    if (!file.open(QIODevice::ReadOnly))
        throw QuorixError(QStringLiteral("无法读取建库脚本 %1").arg(file.fileName()));
    return QString::fromUtf8(file.readAll());
}

QStringList schemaStatements(Engine engine)
{
    QStringList statements;
    QStringList lines;
    const auto flush = [&] {
        const QString statement = statementOf(lines);
        if (!statement.isEmpty())
            statements.append(statement);
        lines.clear();
    };
    const QStringList scriptLines = schemaScript(engine).split(QLatin1Char('\n'));
    for (const QString &line : scriptLines) {
        if (isSeparator(line))
            flush();
        else
            lines.append(line);
    }
    flush();
    return statements;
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
    const QStringList statements = schemaStatements(connection.engine());
    connection.ensureOpen();
    connection.transaction([&] {
        for (const QString &statement : statements)
            runStatement(connection.database(), statement);
    });
}
