#include "core/connection.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include "core/errors.h"
#include "core/ini_file.h"

namespace {

QString driverName(Engine engine)
{
    switch (engine) {
    case Engine::MsSql: return QStringLiteral("QODBC");
    case Engine::Sqlite: return QStringLiteral("QSQLITE");
    case Engine::PostgreSql: return QStringLiteral("QPSQL");
    case Engine::Unknown: break;
    }
    return {};
}

// Between two attempts to reach a server that is not there yet.
constexpr std::chrono::milliseconds reconnectPause{250};

// Qt keeps one registry of connections per process: every Connection gets a
// name of its own there, whatever name the program gives it.
QString uniqueRegistryName(const QString &name)
{
    static std::atomic<int> serial{0};
    return QStringLiteral("%1#%2").arg(name).arg(++serial);
}

// --- server addresses --------------------------------------------------------

struct ServerAddress {
    QString host;
    QString port; // empty: the engine's default (or, for an instance, the browser)
};

// "host", "host,port" or "host\instance" as SQL Server clients write them.
ServerAddress splitServer(const QString &server)
{
    const qsizetype comma = server.lastIndexOf(u',');
    if (comma < 0)
        return {server.trimmed(), {}};
    return {server.left(comma).trimmed(), server.mid(comma + 1).trimmed()};
}

int portNumber(const ServerAddress &address, const QString &server)
{
    bool ok = false;
    const int port = address.port.toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        throw DatabaseError(
            QStringLiteral("服务器地址“%1”中的端口无效，请在 SysConfig.ini 中写成“服务器,端口”").arg(server));
    return port;
}

// The servers of a PostgreSQL cluster: "host,port;host,port;…", each entry
// written as a single server is, in libpq's list form. libpq tries them in
// turn and keeps the first that takes writes (target_session_attrs).
struct PostgresHosts {
    QString hosts; // host1,host2,…
    QString ports; // port1,port2,… (an empty item: the default); empty when none is given
};

PostgresHosts postgresHosts(const QString &server)
{
    QStringList hosts;
    QStringList ports;
    const QStringList entries = server.split(u';');
    for (const QString &entry : entries) {
        const ServerAddress address = splitServer(entry);
        if (address.host.isEmpty() && entries.size() > 1)
            throw DatabaseError(
                QStringLiteral("服务器地址“%1”中有空的服务器，多台服务器请写成“服务器,端口;服务器,端口”")
                    .arg(server));
        if (address.host.contains(u','))
            throw DatabaseError(
                QStringLiteral("服务器地址“%1”无效，多台服务器请写成“服务器,端口;服务器,端口”").arg(server));
        hosts.append(address.host);
        ports.append(address.port.isEmpty() ? QString() : QString::number(portNumber(address, server)));
    }
    const bool anyPort =
        std::any_of(ports.cbegin(), ports.cend(), [](const QString &port) { return !port.isEmpty(); });
    return {hosts.join(u','), anyPort ? ports.join(u',') : QString()};
}

// An empty server, "." and "(local)" mean the SQL Server on this computer,
// also in front of an instance name (".\SQLEXPRESS").
QString sqlServerHost(const QString &host)
{
    const qsizetype backslash = host.indexOf(u'\\');
    const QString machine = backslash < 0 ? host : host.left(backslash);
    const QString instance = backslash < 0 ? QString() : host.mid(backslash);
    const bool local =
        machine.isEmpty() || machine == u"." || machine.compare(u"(local)", Qt::CaseInsensitive) == 0;
    return (local ? QStringLiteral("localhost") : machine) + instance;
}

// --- the FreeTDS driver ------------------------------------------------------

QString odbcInstIniPath()
{
    return QDir(qEnvironmentVariable("ODBCSYSINI", QStringLiteral("/etc")))
        .filePath(QStringLiteral("odbcinst.ini"));
}

// The driver library where Debian-style systems and others put it, for
// systems where the package did not register the driver name.
QString freeTdsLibrary()
{
    QStringList candidates;
    const QDir lib(QStringLiteral("/usr/lib"));
    for (const QString &multiarch : lib.entryList({QStringLiteral("*-linux-*")}, QDir::Dirs))
        candidates.append(lib.filePath(multiarch + QStringLiteral("/odbc/libtdsodbc.so")));
    candidates << QStringLiteral("/usr/lib/odbc/libtdsodbc.so") << QStringLiteral("/usr/lib64/libtdsodbc.so")
               << QStringLiteral("/usr/local/lib/libtdsodbc.so");
    for (const QString &candidate : candidates) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

QString freeTdsDriver()
{
    const QString registered = QStringLiteral("FreeTDS");
    if (!readIniValue(odbcInstIniPath(), registered, QStringLiteral("Driver"), {}).isEmpty())
        return registered;
    const QString library = freeTdsLibrary();
    // Without either, the driver manager reports the missing driver by name.
    return library.isEmpty() ? registered : library;
}

// FreeTDS reads a braced value up to the first "};" and knows no escape; Qt
// reads any connection string containing ".dsn" as the name of a DSN file.
QString braced(const QString &value, const QString &what)
{
    if (value.contains(u"};"))
        throw DatabaseError(
            QStringLiteral("SysConfig.ini 中的%1含有“};”，连接 SQL Server 时无法传递，请修改后重试").arg(what));
    if (value.contains(u".dsn", Qt::CaseInsensitive))
        throw DatabaseError(
            QStringLiteral("SysConfig.ini 中的%1含有“.dsn”，连接 SQL Server 时无法传递，请修改后重试").arg(what));
    return u'{' + value + u'}';
}

QString odbcConnectOptions(int timeoutSeconds)
{
    return QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1;"
                          "SQL_ATTR_ODBC_VERSION=SQL_OV_ODBC3")
        .arg(timeoutSeconds);
}

DatabaseError connectFailure(const QSqlDatabase &database)
{
    return DatabaseError(QStringLiteral("无法连接数据库：%1").arg(database.lastError().text()));
}

} // namespace

QString odbcConnectionString(const ConnectionSettings &settings)
{
    const ServerAddress address = splitServer(settings.server);
    QString result = QStringLiteral("DRIVER=") + braced(freeTdsDriver(), QStringLiteral("驱动"))
                     + QStringLiteral(";SERVER=") + braced(sqlServerHost(address.host), QStringLiteral("服务器"));
    if (!address.port.isEmpty())
        result += QStringLiteral(";PORT=")
                  + braced(QString::number(portNumber(address, settings.server)), QStringLiteral("端口"));
    result += QStringLiteral(";DATABASE=") + braced(settings.catalog, QStringLiteral("数据库名"))
              + QStringLiteral(";UID=") + braced(settings.userid, QStringLiteral("登录名"))
              + QStringLiteral(";PWD=") + braced(settings.password, QStringLiteral("密码"))
              + QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8");
    return result;
}

// --- Connection --------------------------------------------------------------

Connection::Connection(const QString &name) : m_name(name), m_qtName(uniqueRegistryName(name)) {}

Connection::~Connection()
{
    close();
    QSqlDatabase::removeDatabase(m_qtName);
}

void Connection::setSettings(const ConnectionSettings &settings)
{
    close();
    QSqlDatabase::removeDatabase(m_qtName);
    m_settings = settings;
    const QString driver = driverName(settings.engine);
    if (!driver.isEmpty() && QSqlDatabase::isDriverAvailable(driver))
        QSqlDatabase::addDatabase(driver, m_qtName);
}

QSqlDatabase Connection::database() const { return QSqlDatabase::database(m_qtName, false); }

bool Connection::isConnected() const { return database().isOpen(); }

void Connection::open()
{
    close();
    if (m_settings.engine == Engine::Unknown)
        throw DatabaseError(QStringLiteral("SysConfig.ini 中的数据库类型“%1”无法识别，"
                                           "可用的有 mssql、sqlite、postgresql")
                                .arg(m_settings.engineName));
    const QString driver = driverName(m_settings.engine);
    if (!QSqlDatabase::isDriverAvailable(driver))
        throw DatabaseError(QStringLiteral("缺少数据库驱动 %1，请安装对应的 Qt SQL 驱动").arg(driver));
    if (!QSqlDatabase::contains(m_qtName))
        QSqlDatabase::addDatabase(driver, m_qtName);
    openDatabase();
}

void Connection::configure(QSqlDatabase &database) const
{
    const int timeout = m_settings.timeoutSeconds;
    switch (m_settings.engine) {
    case Engine::MsSql:
        // The login travels inside the string, brace-quoted: Qt would append
        // user name and password to it without quoting.
        database.setDatabaseName(odbcConnectionString(m_settings));
        database.setUserName({});
        database.setPassword({});
        database.setConnectOptions(odbcConnectOptions(timeout));
        break;
    case Engine::PostgreSql: {
        const PostgresHosts hosts = postgresHosts(m_settings.server);
        // The driver quotes the host list; the port list, digits and commas
        // only, travels among the options, which the driver passes unquoted.
        database.setHostName(hosts.hosts);
        database.setPort(-1);
        database.setUserName(m_settings.userid);
        database.setPassword(m_settings.password);
        database.setDatabaseName(m_settings.catalog);
        QString options = QStringLiteral("connect_timeout=%1;target_session_attrs=read-write").arg(timeout);
        if (!hosts.ports.isEmpty())
            options += QStringLiteral(";port=") + hosts.ports;
        database.setConnectOptions(options);
        break;
    }
    case Engine::Sqlite: {
        const QString &file = m_settings.server;
        if (file.isEmpty())
            throw DatabaseError(QStringLiteral("SysConfig.ini 中没有设置数据库文件（server）"));
        if (!m_settings.createIfMissing && !QFileInfo::exists(file))
            throw DatabaseError(QStringLiteral("数据库文件“%1”不存在").arg(QDir::toNativeSeparators(file)));
        database.setDatabaseName(file);
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(timeout * 1000));
        break;
    }
    case Engine::Unknown: break;
    }
}

void Connection::openDatabase()
{
    QSqlDatabase db = database();
    configure(db);
    if (!db.open())
        throw connectFailure(db);
    if (m_settings.engine == Engine::Sqlite) {
        // SQLite opens any file; reading its catalogue shows whether it is a database.
        QSqlQuery probe(db);
        if (!probe.exec(QStringLiteral("select count(*) from sqlite_master"))) {
            const QString error = probe.lastError().text();
            probe.finish();
            db.close();
            throw DatabaseError(QStringLiteral("无法打开数据库文件“%1”：%2")
                                    .arg(QDir::toNativeSeparators(m_settings.server), error));
        }
    }
}

void Connection::close()
{
    // A statement prepared on the server lives as long as the session; the
    // queries go first, while the driver can still free their statements.
    m_keptQueries.clear();
    m_catalogueSeen = {};
    m_notes.clear();
    // Also when the driver already counts the link as gone: that releases
    // the client library's handle of it.
    QSqlDatabase db = database();
    if (db.isValid())
        db.close();
    m_transactionDepth = 0;
}

QSqlQuery *Connection::keptQuery(const QString &sql) const
{
    const auto kept = m_keptQueries.find(sql);
    return kept == m_keptQueries.end() ? nullptr : kept->second.get();
}

QSqlQuery &Connection::keepQuery(const QString &sql, QSqlQuery &&prepared)
{
    std::unique_ptr<QSqlQuery> &kept = m_keptQueries[sql];
    kept = std::make_unique<QSqlQuery>(std::move(prepared));
    return *kept;
}

QVariant Connection::noted(const QString &name) const
{
    const auto found = m_notes.find(name);
    return found == m_notes.end() ? QVariant() : found->second;
}

void Connection::note(const QString &name, const QVariant &value) { m_notes[name] = value; }

void Connection::ensureOpen()
{
    if (!isConnected())
        open();
}

bool Connection::answersProbe() const
{
    QSqlQuery probe(database());
    return probe.exec(QStringLiteral("select 1"));
}

void Connection::checkAfterFailure()
{
    // A file cannot lose its link; inside a transaction the statement's error
    // stands until the rollback, which decides then.
    if (m_settings.engine == Engine::Sqlite || m_transactionDepth > 0)
        return;
    // The PostgreSQL driver notices a lost link itself; ODBC only reports the
    // failed statement, so a cheap statement tells.
    if (!isConnected() || !answersProbe())
        close();
}

QString Connection::beginTransaction()
{
    m_transactionBeganAt = QDateTime::currentMSecsSinceEpoch();
    QSqlDatabase db = database();
    if (m_settings.engine != Engine::Sqlite)
        return db.transaction() ? QString() : db.lastError().text();
    // A transaction that reads before it writes is refused at once, without
    // waiting, when another connection (the mail sender, another
    // workstation) writes meanwhile: the write lock is taken first, waiting
    // for it as long as the busy timeout allows.
    QSqlQuery begin(db);
    return begin.exec(QStringLiteral("BEGIN IMMEDIATE")) ? QString() : begin.lastError().text();
}

void Connection::transaction(const std::function<void()> &work)
{
    // A transaction inside another one is part of it.
    if (m_transactionDepth > 0) {
        work();
        return;
    }
    ensureOpen();
    QSqlDatabase db = database();
    if (QString error = beginTransaction(); !error.isNull()) {
        // Nothing was done yet: a link the server broke meanwhile (a restart,
        // a cluster's primary handed on) is made again and the begin retried,
        // so the action itself goes through.
        checkAfterFailure();
        if (isConnected())
            throw DatabaseError(error);
        open();
        db = database();
        if (error = beginTransaction(); !error.isNull()) {
            checkAfterFailure();
            throw DatabaseError(error);
        }
    }
    m_transactionDepth = 1;
    try {
        work();
    } catch (...) {
        m_transactionDepth = 0;
        m_catalogueSeen = {};
        if (!db.rollback())
            close();
        else
            checkAfterFailure();
        throw;
    }
    m_transactionDepth = 0;
    if (!db.commit()) {
        const QString error = db.lastError().text();
        m_catalogueSeen = {};
        if (!db.rollback())
            close();
        else
            checkAfterFailure();
        // A link lost while the commit was under way leaves it open whether
        // the server committed.
        if (!isConnected())
            throw CommitCutOff(error);
        throw DatabaseError(error);
    }
}

bool Connection::reconnectWithin(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        try {
            open();
            return true;
        } catch (const DatabaseError &) {
            // A cluster takes a moment to promote a standby.
        }
        if (std::chrono::steady_clock::now() + reconnectPause >= deadline)
            return false;
        std::this_thread::sleep_for(reconnectPause);
    }
}
