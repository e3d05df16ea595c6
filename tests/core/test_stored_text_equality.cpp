// Texts matched in the program's own code the way the database's text
// columns compare them: checked against the real engines' own verdict.

#include <utility>

#include <QTest>

#include "core/stored_text_equality.h"
#include "support/test_database.h"

// Checks StoredTextEquality against what a database answers: one text is stored, the other is
// sought with "=", and whether one row is counted is the verdict the class has to repeat. Results
// for SQLite and PostgreSQL are therefore measured in each run and not written in the table, while
// the SQL Server rows carry a fixed expected value.
class TestStoredTextEquality : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void agreesWithTheDatabase_data()
    {
        QTest::addColumn<TestEngine>("engine");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("sought");
        // The first text of a pair is stored, the second sought.
        const QList<std::pair<const char *, QStringList>> pairs{
            {"same text", {QStringLiteral("请假"), QStringLiteral("请假")}},
            {"letter case", {QStringLiteral("Leave"), QStringLiteral("LEAVE")}},
            {"letter case, number", {QStringLiteral("e01"), QStringLiteral("E01")}},
            {"accented capital", {QStringLiteral("É01"), QStringLiteral("é01")}},
            {"accent", {QStringLiteral("e01"), QStringLiteral("é01")}},
            {"full-width letter", {QStringLiteral("Ａ01"), QStringLiteral("a01")}},
            {"trailing blank", {QStringLiteral("请假"), QStringLiteral("请假 ")}},
            {"leading blank", {QStringLiteral("请假"), QStringLiteral(" 请假")}},
            {"traditional character", {QStringLiteral("请假"), QStringLiteral("請假")}},
            {"other text", {QStringLiteral("请假"), QStringLiteral("报销")}},
            {"empty and blank", {QStringLiteral(""), QStringLiteral(" ")}},
        };
        QList<std::pair<const char *, TestEngine>> engines{{"SQLite", TestEngine::Sqlite}};
        // Without a PostgreSQL server its rows are left out and not failed: 11 rows instead of 22.
        if (postgresAvailable())
            engines.append({"PostgreSQL", TestEngine::PostgreSql});
        for (const auto &[engineName, engine] : engines) {
            for (const auto &[name, texts] : pairs)
                QTest::addRow("%s: %s", engineName, name) << engine << texts[0] << texts[1];
        }
    }
    void agreesWithTheDatabase()
    {
        QFETCH(TestEngine, engine);
        QFETCH(QString, stored);
        QFETCH(QString, sought);
        // A new database for each row, so that texts stored by earlier rows cannot be counted.
        TestDatabase db(engine);
        db.exec(QStringLiteral("insert into 工作流设置 (名称) values (:name)"),
                {{QStringLiteral("name"), stored}});
        const bool databaseEqual = db.scalar(QStringLiteral("select count(*) from 工作流设置 where 名称 = :name"),
                                             {{QStringLiteral("name"), sought}})
                                       .toInt()
                                   == 1;
        const StoredTextEquality equal(db.connection().engine());
        QCOMPARE(equal(stored, sought), databaseEqual);
        // Equality has to hold in both directions, whichever text was the stored one.
        QCOMPARE(equal(sought, stored), databaseEqual);
        // The other text stands first, so a match gives 1; 0 would mean that the wrong entry
        // matched.
        QCOMPARE(equal.indexIn({QStringLiteral("其他"), stored}, sought), databaseEqual ? 1 : -1);
    }

    // No server here: what Chinese_PRC_CI_AS and the padding of "=" give.
    void sqlServerIgnoresCaseAndTrailingBlanks_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("sought");
        QTest::addColumn<bool>("equal");
        QTest::newRow("letter case") << QStringLiteral("Leave") << QStringLiteral("LEAVE") << true;
        // One blank against two: "=" pads the shorter text with blanks, so the number at the end
        // does not count.
        QTest::newRow("trailing blanks") << QStringLiteral("请假 ") << QStringLiteral("请假  ") << true;
        QTest::newRow("leading blank") << QStringLiteral("请假") << QStringLiteral(" 请假") << false;
        // Padding uses blanks, so a tab at the end still makes a difference.
        QTest::newRow("trailing tab") << QStringLiteral("请假") << QStringLiteral("请假\t") << false;
        // CI in the collation's name ignores case, AS keeps accents apart.
        QTest::newRow("accent") << QStringLiteral("e01") << QStringLiteral("é01") << false;
    }
    void sqlServerIgnoresCaseAndTrailingBlanks()
    {
        QFETCH(QString, stored);
        QFETCH(QString, sought);
        QFETCH(bool, equal);
        QCOMPARE(StoredTextEquality(Engine::MsSql)(stored, sought), equal);
    }
};

QTEST_MAIN(TestStoredTextEquality)
#include "test_stored_text_equality.moc"
