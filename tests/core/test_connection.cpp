// The connection on the engines that run here: reconnecting, transactions
// (one waiting for another connection's write), a link the server breaks,
// and what SQLite refuses to open.

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "core/connection.h"
#include "core/dataset.h"
#include "core/errors.h"
#include "support/test_database.h"

namespace {

// Tests connections against a real database of the engine that the current global data row names.
// A test makes a TestDatabase first and opens its own connections from that database's settings.
// Data then goes through short-lived DataSet objects on those connections, and results are read
// back there or through the database object. Tests that depend on one kind of engine skip
// themselves elsewhere.
std::unique_ptr<TestDatabase> makeDatabase()
{
    QFETCH_GLOBAL(TestEngine, engine);
    return std::make_unique<TestDatabase>(engine);
}

// The settings have to be in place before open(). The caller owns the result and declares it after
// the database, so it is destroyed first.
std::unique_ptr<Connection> openConnection(const TestDatabase &db, const QString &name)
{
    auto connection = std::make_unique<Connection>(name);
    connection->setSettings(db.settings());
    connection->open();
    return connection;
}

// Opening the query brings a closed connection back, so callers also use this count to trigger a
// reconnect. The alias n gives the count a field name to read it by.
int accounts(Connection &connection)
{
    DataSet query(connection);
    query.setSql({QStringLiteral("select count(*) as n from yhklb")});
    query.open();
    return int(query.number(QStringLiteral("n")));
}

void addAccount(Connection &connection, const QString &name)
{
    DataSet insert(connection);
    insert.setSql({QStringLiteral("insert into yhklb (dlyh, pswd) values (:name, 'x')")});
    insert.bind(QStringLiteral("name"), name);
    insert.execute();
}

bool onSqlite()
{
    QFETCH_GLOBAL(TestEngine, engine);
    return engine == TestEngine::Sqlite;
}

} // namespace

class TestConnection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }

    void dataAccessReconnectsAClosedConnection()
    {
        auto db = makeDatabase();
        auto con1 = openConnection(*db, QStringLiteral("con1"));
        con1->close();
        QVERIFY(!con1->isConnected());

        QCOMPARE(accounts(*con1), 0);
        QVERIFY(con1->isConnected());
    }

    void connectionsOfOneNameStandApart()
    {
        auto db = makeDatabase();
        auto first = openConnection(*db, QStringLiteral("con1"));
        auto second = openConnection(*db, QStringLiteral("con1"));
        first->close();
        QVERIFY(second->isConnected());
        QCOMPARE(accounts(*second), 0);
    }

    void transaction_data()
    {
        QTest::addColumn<bool>("workFails");
        QTest::addColumn<int>("accountsAfter");
        // Two inserts give 2 when the work commits and 0 when it is undone; a count of 1 would
        // mean that half of it was kept.
        QTest::newRow("work returns: committed") << false << 2;
        QTest::newRow("work throws: rolled back") << true << 0;
    }

    void transaction()
    {
        QFETCH(bool, workFails);
        QFETCH(int, accountsAfter);

        auto db = makeDatabase();
        auto con1 = openConnection(*db, QStringLiteral("con1"));
        auto work = [&] {
            addAccount(*con1, QStringLiteral("甲"));
            addAccount(*con1, QStringLiteral("乙"));
            if (workFails)
                throw QuorixError(QStringLiteral("中止"));
        };
        if (workFails)
            QVERIFY_THROWS_EXCEPTION(QuorixError, con1->transaction(work));
        else
            con1->transaction(work);

        QCOMPARE(db->scalar(QStringLiteral("select count(*) from yhklb")).toInt(), accountsAfter);
        // The connection goes on outside any transaction.
        addAccount(*con1, QStringLiteral("丙"));
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from yhklb")).toInt(), accountsAfter + 1);
    }

    void failedStatementInsideATransactionUndoesTheWholeWork()
    {
        auto db = makeDatabase();
        auto con1 = openConnection(*db, QStringLiteral("con1"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, con1->transaction([&] {
            addAccount(*con1, QStringLiteral("甲"));
            DataSet broken(*con1);
            broken.setSql({QStringLiteral("insert into no_such_table (x) values (1)")});
            broken.execute();
        }));
        // A statement error is no lost link: the connection stays open here, unlike after a break
        // by the server.
        QVERIFY(con1->isConnected());
        QCOMPARE(accounts(*con1), 0);
    }

    // Another workstation, or the mail sender, writes while this one saves
    // something it reads first: the save waits for the other write instead
    // of being refused.
    void aTransactionThatReadsFirstWaitsForAnotherWrite()
    {
        auto db = makeDatabase();
        auto con1 = openConnection(*db, QStringLiteral("con1"));
        // Set once the writer has inserted but not yet committed, which fixes the order of the two
        // transactions.
        std::promise<void> writing;
        std::thread other([&writing, settings = db->settings()] {
            auto writer = std::make_unique<Connection>(QStringLiteral("writer"));
            writer->setSettings(settings);
            writer->open();
            writer->transaction([&] {
                addAccount(*writer, QStringLiteral("甲"));
                writing.set_value();
                // Keeps the write uncommitted for 300 ms, so that the other transaction can start
                // and run into it.
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            });
        });
        writing.get_future().wait();
        // The error is kept as text and compared after join(): leaving the function with the
        // thread still joinable would end the program through std::terminate.
        QString failure;
        try {
            con1->transaction([&] {
                // On SQLite a transaction that began by reading needs a stronger lock to write,
                // and that step can be refused at once while another writer is active.
                accounts(*con1);
                addAccount(*con1, QStringLiteral("乙"));
            });
        } catch (const DatabaseError &error) {
            failure = error.message();
        }
        other.join();
        QCOMPARE(failure, QString());
        QCOMPARE(accounts(*con1), 2);
    }

    void linkBrokenByTheServerIsDroppedAndMadeAgain()
    {
        if (onSqlite())
            QSKIP("a SQLite file has no link to lose");
        auto db = makeDatabase();
        auto con1 = openConnection(*db, QStringLiteral("con1"));
        // Asked on con1 itself, so the process ended below is the one serving con1.
        DataSet backend(*con1);
        backend.setSql({QStringLiteral("select pg_backend_pid() as pid")});
        backend.open();
        // Waits until the server process has ended.
        QVERIFY(db->scalar(QStringLiteral("select pg_terminate_backend(:pid, 10000)"),
                           {{QStringLiteral("pid"), backend.value(QStringLiteral("pid"))}})
                    .toBool());

        // The first access after the break raises instead of reconnecting silently, and leaves the
        // connection closed; the next access makes the link again.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, accounts(*con1));
        QVERIFY(!con1->isConnected());
        QCOMPARE(accounts(*con1), 0);
    }

    void missingSqliteFileIsNotCreated()
    {
        if (!onSqlite())
            QSKIP("a SQLite file only");
        auto db = makeDatabase();
        ConnectionSettings settings = db->settings();
        settings.server = QFileInfo(settings.server).absolutePath() + QStringLiteral("/quorx.db");
        settings.createIfMissing = false;

        Connection con1(QStringLiteral("con1"));
        con1.setSettings(settings);
        try {
            con1.open();
            QFAIL("a missing file was opened");
        } catch (const DatabaseError &error) {
            QVERIFY2(error.message().contains(QStringLiteral("quorx.db")), qPrintable(error.message()));
        }
        // SQLite creates a missing file by default, so a refused open must also leave none behind.
        QVERIFY(!QFile::exists(settings.server));

        settings.createIfMissing = true;
        con1.setSettings(settings);
        con1.open();
        QVERIFY(QFile::exists(settings.server));
    }

    void sqliteFileThatIsNoDatabaseIsRefused()
    {
        if (!onSqlite())
            QSKIP("a SQLite file only");
        auto db = makeDatabase();
        ConnectionSettings settings = db->settings();
        settings.server = QFileInfo(settings.server).absolutePath() + QStringLiteral("/notes.txt");
        QFile notes(settings.server);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        // 11 bytes 200 times make 2200, so the file is not empty, which SQLite would take as a new
        // database, and it does not start with SQLite's header.
        notes.write(QByteArray("server=db1\n").repeated(200));
        notes.close();

        Connection con1(QStringLiteral("con1"));
        con1.setSettings(settings);
        // SQLite itself may notice a foreign file only at the first read, so it matters that
        // open() fails here and not a later query.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, con1.open());
        QVERIFY(!con1.isConnected());
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "test_connection.moc"
