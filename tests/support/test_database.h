#pragma once

#include <memory>

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include "core/connection.h"
#include "recording/recording_toolkit.h"

class DataModule;

/// The engines the database tests run on. PostgreSQL is the cluster test.sh
/// starts; its address reaches the tests through QUORIX_TEST_PG_HOST,
/// QUORIX_TEST_PG_PORT and QUORIX_TEST_PG_USER (test environment only).
enum class TestEngine { Sqlite, PostgreSql };
Q_DECLARE_METATYPE(TestEngine)

/// Whether the PostgreSQL test cluster is configured for this run.
bool postgresAvailable();
/// Adds the column "engine" (TestEngine) to the current QtTest data table and
/// one row per engine. The PostgreSQL row is added only when the cluster is
/// available.
void addEngineRows();

/// A fresh, empty database made from the real schema script: a SQLite file
/// in a temporary directory, or a new database on the PostgreSQL test cluster
/// (dropped again when the object goes).
class TestDatabase {
public:
    explicit TestDatabase(TestEngine engine, bool withSchema = true);
    ~TestDatabase();

    TestEngine engine() const { return m_engine; }
    /// Settings that reach this database (as SysConfig.ini would give them).
    const ConnectionSettings &settings() const { return m_settings; }
    /// A connection of the test's own (not con1), opened.
    Connection &connection() { return *m_connection; }
    /// A second, independent connection, as another workstation would have.
    std::unique_ptr<Connection> newConnection(const QString &name) const;

    /// Runs a statement with bound parameters; throws on failure.
    void exec(const QString &sql, const QVariantMap &bindings = {});
    /// First column of the first row of a query (null when no row).
    QVariant scalar(const QString &sql, const QVariantMap &bindings = {});
    /// All rows of a query, each row's columns joined with '|' (NULL as "<null>").
    QStringList rows(const QString &sql, const QVariantMap &bindings = {});

    /// As in a database made by an older program: yhklb.pswd and ygzlb.pswd
    /// declared as varchar(width), too narrow for a password hash. Rows stay.
    void narrowPasswordColumns(int width = 20);

private:
    TestEngine m_engine;
    QTemporaryDir m_dir;
    QString m_pgDatabase;
    ConnectionSettings m_settings;
    std::unique_ptr<Connection> m_connection;
};

/// For screen tests: the program's data module on a test database, with a
/// recording toolkit installed; the login context is emptied. Undone when it goes.
class TestDataModule {
public:
    explicit TestDataModule(const TestDatabase &database);
    ~TestDataModule();
    TestDataModule(const TestDataModule &) = delete;
    TestDataModule &operator=(const TestDataModule &) = delete;
    RecordingToolkit toolkit;
    DataModule *module;

private:
    void undo();
};
