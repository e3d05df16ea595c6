// The three schema scripts: split into statements and kept in step.

#include <QMap>
#include <QRegularExpression>
#include <QTest>

#include "core/schema.h"

// Compares the schema scripts of the three engines as text, without opening a database.
// schemaStatements delivers the statements of a script, and objectsOf turns each CREATE into an
// entry from object name to column names, using the helper for its kind. The SQLite script is the
// reference: the other two must give the same map, and its own object names are checked against a
// written list. Only names and their order are compared, so a differing type or default goes
// unnoticed. The metatype declaration lets Engine travel through the test data.
Q_DECLARE_METATYPE(Engine)

namespace {

using ObjectColumns = QMap<QString, QStringList>;

// Splits at commas that are not inside parentheses ("numeric(12,2)" stays whole).
QStringList splitTopLevel(const QString &text)
{
    QStringList items;
    // Number of parentheses open at the current character. Those inside quoted text are counted
    // too, so an unpaired one in a default value would upset the split.
    int depth = 0;
    QString current;
    for (const QChar c : text) {
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        // "a numeric(12,2), b integer" gives two items: the comma in (12,2) is met at depth 1 and
        // kept, the next one at depth 0 and dropped.
        if (c == QLatin1Char(',') && depth == 0) {
            items.append(current.trimmed());
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last item has no comma after it and is added here. Blank text gives an empty list.
    if (!current.trimmed().isEmpty())
        items.append(current.trimmed());
    return items;
}

// Column names of "CREATE TABLE name ( column type ..., ... )".
QStringList tableColumns(const QString &statement)
{
    // The first opening and the last closing parenthesis enclose the whole list, so pairs
    // belonging to types stay inside it.
    const qsizetype open = statement.indexOf(QLatin1Char('('));
    const qsizetype close = statement.lastIndexOf(QLatin1Char(')'));
    QStringList columns;
    const QStringList items = splitTopLevel(statement.mid(open + 1, close - open - 1));
    // The first word of an item is taken as the column name, and only a space ends it. A table
    // constraint on its own, such as PRIMARY KEY (a, b), would be listed as a column "primary".
    for (const QString &item : items)
        columns.append(item.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toLower());
    return columns;
}

// Column names of "CREATE VIEW name AS SELECT expr AS column, ... FROM ...".
QStringList viewColumns(const QString &statement)
{
    // The greedy match runs from the first SELECT to the last FROM, over line breaks. A second
    // FROM, as in a subquery after the list, would pull more text into it.
    static const QRegularExpression selectList(QStringLiteral(R"(\bSELECT\b(.*)\bFROM\b)"),
                                               QRegularExpression::CaseInsensitiveOption
                                                   | QRegularExpression::DotMatchesEverythingOption);
    // Tied to the end of the item, so in "CAST(x AS int) AS y" the name is y. An item without AS
    // gives an empty name, so each column of the view needs an alias.
    static const QRegularExpression alias(QStringLiteral(R"(\bAS\s+(\S+)\s*$)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList columns;
    const QStringList items = splitTopLevel(selectList.match(statement).captured(1));
    for (const QString &item : items)
        columns.append(alias.match(item).captured(1).toLower());
    return columns;
}

// The table and columns of "CREATE INDEX name ON table (column, ...)".
QStringList indexColumns(const QString &statement)
{
    // The table name runs up to the next blank: "ON 事物 (ygh)" gives 事物, while "ON 事物(ygh)" would
    // take the parenthesis along.
    static const QRegularExpression on(QStringLiteral(R"(\bON\s+(\S+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return QStringList{on.match(statement).captured(1).toLower()} + tableColumns(statement);
}

// Every table, view and index of a script with its columns (an index: its
// table first), names in lower case.
ObjectColumns objectsOf(Engine engine)
{
    // Matches only at the start of a statement. An INSERT is passed over, and so is CREATE UNIQUE
    // INDEX, which would then be missing from the comparison. IF NOT EXISTS would be read as an
    // object named "if".
    static const QRegularExpression create(QStringLiteral(R"(^CREATE\s+(TABLE|VIEW|INDEX)\s+(\S+))"),
                                           QRegularExpression::CaseInsensitiveOption);
    ObjectColumns objects;
    const QStringList statements = schemaStatements(engine);
    for (const QString &statement : statements) {
        const QRegularExpressionMatch match = create.match(statement);
        if (!match.hasMatch())
            continue;
        const QString kind = match.captured(1).toUpper();
        // Tables, views and indexes share one map, and a later object of the same name replaces
        // the earlier one.
        objects.insert(match.captured(2).toLower(), kind == u"VIEW"    ? viewColumns(statement)
                                                    : kind == u"INDEX" ? indexColumns(statement)
                                                                       : tableColumns(statement));
    }
    return objects;
}

// The column name and type must fit the QFETCH(Engine, engine) of the slots that use these rows.
void addScriptRows()
{
    QTest::addColumn<Engine>("engine");
    QTest::newRow("sqlite") << Engine::Sqlite;
    QTest::newRow("postgresql") << Engine::PostgreSql;
    QTest::newRow("mssql") << Engine::MsSql;
}

} // namespace

class TestSchemaScripts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void statementsAreSplitAtGoLines_data() { addScriptRows(); }
    void statementsAreSplitAtGoLines()
    {
        QFETCH(Engine, engine);
        const QStringList statements = schemaStatements(engine);
        QVERIFY(!statements.isEmpty());
        // With the m option ^ and $ match at each line, so a GO line left anywhere inside a
        // statement is found, in any letter case.
        static const QRegularExpression goLine(QStringLiteral(R"((?im)^\s*GO\s*$)"));
        for (const QString &statement : statements) {
            // A statement must begin with its keyword. A comment or blank line left in front by
            // the splitting fails here, and would also hide the object from objectsOf.
            const bool known = statement.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive)
                               || statement.startsWith(QLatin1String("INSERT INTO"), Qt::CaseInsensitive);
            QVERIFY2(known, qPrintable(statement));
            QVERIFY2(!goLine.match(statement).hasMatch(), qPrintable(statement));
        }
    }

    void scriptsDeclareTheSameObjectsAndColumns_data()
    {
        // SQLite has no row because it is the side compared against.
        QTest::addColumn<Engine>("engine");
        QTest::newRow("postgresql") << Engine::PostgreSql;
        QTest::newRow("mssql") << Engine::MsSql;
    }
    void scriptsDeclareTheSameObjectsAndColumns()
    {
        QFETCH(Engine, engine);
        const ObjectColumns reference = objectsOf(Engine::Sqlite);
        const ObjectColumns other = objectsOf(engine);
        // QMap returns its keys sorted, so scripts may create their objects in different orders.
        // Names are compared first, so a missing object is reported as such.
        QCOMPARE(other.keys(), reference.keys());
        // The lists are compared in order: the same columns in another sequence fail, for tables
        // as well as for indexes.
        for (auto object = reference.cbegin(); object != reference.cend(); ++object)
            QCOMPARE(other.value(object.key()), object.value());
    }

    void sqliteScriptHoldsTheProgramsObjects()
    {
        const ObjectColumns objects = objectsOf(Engine::Sqlite);
        const QStringList expected{QStringLiteral("jbcsb"),         QStringLiteral("ygxjjgb"),
                                   QStringLiteral("ygzlb"),         QStringLiteral("yhklb"),
                                   QStringLiteral("viw事物"),       QStringLiteral("事物"),
                                   QStringLiteral("工作流设置"),    QStringLiteral("审批记录"),
                                   QStringLiteral("审批记录_事物"), QStringLiteral("事物_工作流_环节"),
                                   QStringLiteral("ygzlb_ygh"),     QStringLiteral("邮件队列"),
                                   QStringLiteral("邮件队列_到期"), QStringLiteral("事物_ygh"),
                                   QStringLiteral("代理设置"),      QStringLiteral("代理设置_代理人"),
                                   QStringLiteral("代理设置_ygh"),  QStringLiteral("环节时限"),
                                   QStringLiteral("催办记录"),      QStringLiteral("网页会话"),
                                   QStringLiteral("网页会话_最近"), QStringLiteral("登录失败"),
                                   QStringLiteral("登录失败_账号"), QStringLiteral("登录失败_地址"),
                                   QStringLiteral("设置记录"),      QStringLiteral("设置记录_时间"),
                                   QStringLiteral("审计链")};
        QStringList names = objects.keys();
        QStringList sortedExpected = expected;
        names.sort();
        // The expected list is written in no particular order, so both sides are sorted alike. An
        // object added to the script has to be added here too, or the test fails.
        sortedExpected.sort();
        QCOMPARE(names, sortedExpected);
        // For an index the first entry is its table and the rest are its columns in key order.
        QCOMPARE(objects.value(QStringLiteral("事物_工作流_环节")),
                 (QStringList{"事物", "工作流", "环节", "ygh", "id"}));
        QCOMPARE(objects.value(QStringLiteral("viw事物")),
                 (QStringList{"id", "工作流", "ygh", "状态", "环节", "t1", "t2", "t3", "t4", "t5", "zt1", "zt2",
                              "zt3", "zt4", "zt5"}));
        QCOMPARE(objects.value(QStringLiteral("邮件队列")),
                 (QStringList{"id", "事物id", "工作流", "ygh", "环节", "收件人", "收件人工号", "主题", "正文",
                              "状态", "次数", "错误", "创建时间", "下次时间", "发送时间", "领取"}));
        QCOMPARE(objects.value(QStringLiteral("邮件队列_到期")), (QStringList{"邮件队列", "状态", "下次时间"}));
        QCOMPARE(objects.value(QStringLiteral("事物_ygh")), (QStringList{"事物", "ygh"}));
    }
};

QTEST_GUILESS_MAIN(TestSchemaScripts)
#include "test_schema_scripts.moc"
