#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

class QSqlQuery;

/// The database engines the program can work against.
enum class Engine { MsSql, Sqlite, PostgreSql, Unknown };

/// Everything needed to connect; built from SysConfig.ini.
struct ConnectionSettings {
    Engine engine = Engine::MsSql;
    QString engineName; ///< as configured; reported when it is unknown
    /// host, host,port, host\instance, or a SQLite file; for PostgreSQL also
    /// the servers of a cluster, "host,port;host,port;…", of which the
    /// connection takes the one that accepts writes (the primary).
    QString server;
    QString userid;
    QString password;
    QString catalog = QStringLiteral("quorix_Data");
    int timeoutSeconds = 15;
    /// SQLite only: create the file when it does not exist (the set-up tool).
    /// Otherwise a missing file is an error, so a mistyped path does not
    /// silently start an empty database.
    bool createIfMissing = false;
};

/// The ODBC connection string (FreeTDS) for SQL Server settings: every value
/// brace-quoted. This is the string the program connects with; the unquoted
/// BuildConnectionString() of sys_config.h only describes the same settings.
/// Throws DatabaseError for a value that cannot be quoted safely.
QString odbcConnectionString(const ConnectionSettings &settings);

/// The tables and columns a link found in the database's catalogue, by
/// their names in lower case (see hasTable in schema.h).
struct CatalogueSeen {
    QSet<QString> tables;
    QHash<QString, QSet<QString>> columnsOf;
};

/// A database connection (the data module holds the shared one). Opening a data set
/// on a closed connection connects it first with the same settings.
class Connection {
public:
    explicit Connection(const QString &name);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void setSettings(const ConnectionSettings &settings);
    const ConnectionSettings &settings() const { return m_settings; }
    Engine engine() const { return m_settings.engine; }

    /// Connects; throws DatabaseError with the driver's text on failure.
    void open();
    void close();
    bool isConnected() const;
    /// Connects unless connected; every data access calls it first.
    void ensureOpen();
    /// Called after a statement failed: drops a link the server has broken so
    /// the next action reconnects instead of failing for good.
    void checkAfterFailure();

    /// The Qt handle (valid once set up; open or not).
    QSqlDatabase database() const;
    QString name() const { return m_name; }

    /// Runs work inside one transaction: committed when it returns, rolled
    /// back when it throws. Throws CommitCutOff when the link was lost while
    /// the commit was under way, so that the caller can find out whether the
    /// work is in the database once it is connected again.
    void transaction(const std::function<void()> &work);
    /// Connects afresh, trying again until it succeeds or the time is up
    /// (while a cluster promotes a standby, say); whether it is connected.
    bool reconnectWithin(std::chrono::milliseconds limit);
    /// Whether a transaction of transaction() is running.
    bool inTransaction() const { return m_transactionDepth > 0; }
    /// This machine's clock (ms since the epoch) just before the running
    /// transaction was begun; the server's transaction time follows it by
    /// the time of one trip.
    qint64 transactionBeganAt() const { return m_transactionBeganAt; }

    /// What a part of the program noted about this link (the server's
    /// clock against ours, say); null when nothing was noted since the link
    /// was made, as everything noted goes with the link (close).
    QVariant noted(const QString &name) const;
    void note(const QString &name, const QVariant &value);

    /// The query kept prepared on this link for the statement `sql`, or null
    /// before keepQuery; every kept query goes with the link (close).
    QSqlQuery *keptQuery(const QString &sql) const;
    /// Keeps a query prepared on this link for the statement `sql`.
    QSqlQuery &keepQuery(const QString &sql, QSqlQuery &&prepared);

    /// What this link found in the catalogue. An upgrade only adds tables
    /// and columns, so what was found stays while the link lasts; it goes
    /// with the link (close) and with a transaction rolled back, which may
    /// take back a table it made.
    CatalogueSeen &catalogueSeen() { return m_catalogueSeen; }

private:
    void configure(QSqlDatabase &database) const;
    /// Starts a transaction; the driver's error, or a null text.
    QString beginTransaction();
    void openDatabase();
    bool answersProbe() const;

    QString m_name;
    QString m_qtName; // unique among every QSqlDatabase of the process
    ConnectionSettings m_settings;
    int m_transactionDepth = 0;
    qint64 m_transactionBeganAt = 0;
    std::map<QString, std::unique_ptr<QSqlQuery>> m_keptQueries;
    CatalogueSeen m_catalogueSeen;
    std::map<QString, QVariant> m_notes;
};
