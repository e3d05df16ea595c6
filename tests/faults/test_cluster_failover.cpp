// The program on a PostgreSQL cluster under Patroni, two nodes on loopback
// started by the test itself: connecting through a host list, a switchover
// while a screen is open, and a decision whose commit the loss of the
// primary cut off, reported as it ended.

#include <arpa/inet.h>
#include <csignal>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <QComboBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "core/connection.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "support/screen_driver.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "workflow/request_processing.h"

namespace {

const QString successText = QStringLiteral("确认成功,进入下一环节!");
const QString notSavedText = QStringLiteral("保存时与数据库的连接中断，这次没有保存。请重新操作。");

// Runs a program to its end; its output, or a failure of the running test.
QString runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(180'000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(u' ')),
                 process.readAllStandardError().constData());
        return QStringLiteral("<failed>");
    }
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The cluster of scripts/pg-ha-cluster.sh, stopped and removed when it goes.
class HaCluster {
public:
    HaCluster()
    {
        m_dir.setAutoRemove(false); // the script's stop removes it
        const QString exports = script(QStringLiteral("start"), {QStringLiteral("2")});
        const QRegularExpression server(QStringLiteral("QUORIX_HA_SERVER='([^']*)'"));
        const QRegularExpression user(QStringLiteral("QUORIX_HA_USER=(\\S+)"));
        m_server = server.match(exports).captured(1);
        m_user = user.match(exports).captured(1);
    }
    ~HaCluster() { script(QStringLiteral("stop")); }

    bool isUp() const { return !m_server.isEmpty(); }
    QString server() const { return m_server; }
    QString user() const { return m_user; }

    int primaryPort() { return script(QStringLiteral("primary")).toInt(); }
    // The node that is not the primary.
    int standbyPort()
    {
        const int primary = primaryPort();
        for (const QString &entry : m_server.split(u';')) {
            const int port = entry.section(u',', 1).toInt();
            if (port != primary)
                return port;
        }
        return 0;
    }

    QString script(const QString &command, const QStringList &more = {})
    {
        return runProgram(QStringLiteral(QUORIX_HA_CLUSTER_SCRIPT), QStringList{command, m_dir.path()} + more);
    }

    // A query of a node's own, primary or standby; the first row's first column.
    QString query(int port, const QString &sql) const
    {
        return runProgram(QStringLiteral("/usr/lib/postgresql/15/bin/psql"),
                          {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                           QString::number(port), QStringLiteral("-U"), m_user, QStringLiteral("-d"),
                           QStringLiteral("postgres"), QStringLiteral("-Atqc"), sql});
    }

private:
    QTemporaryDir m_dir{QStringLiteral("/tmp/quorix-ha.XXXXXX")};
    QString m_server;
    QString m_user;
};

// A port on loopback that nothing listens on.
int closedPort()
{
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr *>(&address), length);
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

ConnectionSettings clusterSettings(const QString &server, const QString &user)
{
    ConnectionSettings settings;
    settings.engine = Engine::PostgreSql;
    settings.engineName = QStringLiteral("postgresql");
    settings.server = server;
    settings.userid = user;
    settings.catalog = QStringLiteral("postgres");
    return settings;
}

// A request at its first stage, the screen open on it for the first
// stage's position, with the decision chosen.
struct OpenDecision {
    explicit OpenDecision(TestDatabase &db) : module(db)
    {
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2) values ('请假', '组长', '主任')"));
        db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('请假', 'E01', '申请', 1)"));
        id = db.scalar(QStringLiteral("select max(id) from 事物")).toInt();
        LoginPosition = QStringLiteral("组长");
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto *grid = control<DataGrid>(form, QStringLiteral("requestGrid"));
        clickCell(grid, 0, 1);
        control<QPushButton>(form, QStringLiteral("confirmButton"))->click();
        control<QComboBox>(form, QStringLiteral("decisionBox"))->setEditText(QStringLiteral("组长确认"));
    }

    void save() { control<QPushButton>(form, QStringLiteral("saveButton"))->click(); }

    TestDataModule module;
    RequestProcessingDialog form;
    int id = 0;
};

// What the database holds of the request, asked on a connection made now:
// its stage and first decision, and its trail rows of decisions.
QString storedDecision(const TestDatabase &db, int id)
{
    auto connection = db.newConnection(QStringLiteral("check"));
    QSqlQuery query(connection->database());
    query.exec(QStringLiteral("select 环节, coalesce(zt1, '-'), (select count(*) from 审批记录 r "
                              "where r.事物id = 事物.id and r.动作 = '确认') from 事物 where id = %1")
                   .arg(id));
    if (!query.next())
        return QStringLiteral("<gone>");
    return QStringLiteral("%1|%2|%3")
        .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString());
}

// How the primary is lost while a commit waits for the standby's answer.
enum class Loss {
    AfterTheStandbyGotIt, // the standby has the commit, only its answer is lost
    BeforeTheStandbyGotIt // the commit never left the primary
};

// Waits until a session on the primary waits for the standby, then kills
// the primary as the loss says, on a thread of its own while the test's
// thread is inside the save.
class PrimaryKiller {
public:
    PrimaryKiller(HaCluster &cluster, Loss loss) : m_cluster(cluster), m_loss(loss)
    {
        m_primary = cluster.primaryPort();
        const int standby = cluster.standbyPort();
        m_sender = cluster.query(m_primary, QStringLiteral("select pid from pg_stat_replication")).toInt();
        m_receiver = cluster.query(standby, QStringLiteral("select pid from pg_stat_wal_receiver")).toInt();
        // The commit can reach the standby but not be answered, or not leave.
        ::kill(loss == Loss::AfterTheStandbyGotIt ? m_receiver : m_sender, SIGSTOP);
        m_thread = std::thread([this] { run(); });
    }
    ~PrimaryKiller() { m_thread.join(); }

    bool killed() const { return m_killed; }

private:
    void run()
    {
        const QString waiting = QStringLiteral("select pid from pg_stat_activity where wait_event = 'SyncRep'");
        const QString sent =
            QStringLiteral("select bool_and(sent_lsn >= pg_current_wal_flush_lsn()) from pg_stat_replication");
        int session = 0;
        for (int attempt = 0; attempt < 600 && session == 0; ++attempt) {
            session = m_cluster.query(m_primary, waiting).toInt();
            if (session != 0 && m_loss == Loss::AfterTheStandbyGotIt && m_cluster.query(m_primary, sent) != u"t")
                session = 0;
            if (session == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        m_cluster.script(QStringLiteral("kill-primary"));
        if (m_loss == Loss::BeforeTheStandbyGotIt) {
            ::kill(m_sender, SIGKILL);
        } else {
            // Only once the waiting session is gone may the standby answer.
            while (session != 0 && ::kill(session, 0) == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ::kill(m_receiver, SIGCONT);
        }
        m_killed = session != 0;
    }

    HaCluster &m_cluster;
    Loss m_loss;
    int m_primary = 0;
    int m_sender = 0;
    int m_receiver = 0;
    bool m_killed = false;
    std::thread m_thread;
};

} // namespace

Q_DECLARE_METATYPE(Loss)

class TestClusterFailover : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_cluster = std::make_unique<HaCluster>();
        QVERIFY2(m_cluster->isUp(), "the cluster did not start");
        // The test databases are made on the cluster, through its host list.
        qputenv("QUORIX_TEST_PG_HOST", m_cluster->server().toUtf8());
        qunsetenv("QUORIX_TEST_PG_PORT");
        qputenv("QUORIX_TEST_PG_USER", m_cluster->user().toUtf8());
    }
    void cleanupTestCase() { m_cluster.reset(); }

    void init() { QCOMPARE(m_cluster->script(QStringLiteral("wait")), QString()); }

    void connectsToTheWritablePrimary_data()
    {
        QTest::addColumn<QString>("order");
        QTest::newRow("first host down") << "down;primary";
        QTest::newRow("first host a standby") << "standby;primary";
        QTest::newRow("down, standby, then primary") << "down;standby;primary";
        QTest::newRow("primary first") << "primary;standby";
        QTest::newRow("blanks around the entries") << " standby ; primary ";
    }
    void connectsToTheWritablePrimary()
    {
        QFETCH(QString, order);
        const int primary = m_cluster->primaryPort();
        const QString server = hostList(order);

        Connection connection(QStringLiteral("listed"));
        connection.setSettings(clusterSettings(server, m_cluster->user()));
        connection.open();
        QSqlQuery query(connection.database());
        QVERIFY(query.exec(QStringLiteral("select inet_server_port(), pg_is_in_recovery()")));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), primary);
        QCOMPARE(query.value(1).toBool(), false);
    }

    void refusesAListWithoutAPrimary_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("message");
        QTest::newRow("a standby alone") << "standby"
                                         << "无法连接数据库";
        QTest::newRow("standby and a host down") << "standby;down"
                                                 << "无法连接数据库";
        QTest::newRow("an empty entry") << "primary;;standby"
                                        << "中有空的服务器";
        QTest::newRow("a port that is no number") << "primary;127.0.0.1,x"
                                                  << "中的端口无效";
    }
    void refusesAListWithoutAPrimary()
    {
        QFETCH(QString, order);
        QFETCH(QString, message);
        Connection connection(QStringLiteral("listed"));
        connection.setSettings(clusterSettings(hostList(order), m_cluster->user()));
        try {
            connection.open();
            QFAIL("connected");
        } catch (const DatabaseError &error) {
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
        }
        QVERIFY(!connection.isConnected());
    }

    void saveAfterASwitchoverLandsOnTheNewPrimary()
    {
        TestDatabase db(TestEngine::PostgreSql);
        OpenDecision screen(db);
        const int before = m_cluster->primaryPort();

        m_cluster->script(QStringLiteral("switchover"));
        QVERIFY(m_cluster->primaryPort() != before);
        screen.save();

        QCOMPARE(screen.module.toolkit.texts(), QStringList{successText});
        QCOMPARE(storedDecision(db, screen.id), QStringLiteral("2|组长确认|1"));
        QCOMPARE(m_cluster->query(m_cluster->primaryPort(), QStringLiteral("select pg_is_in_recovery()")),
                 QStringLiteral("f"));
    }

    void commitCutOffByTheLossOfThePrimary_data()
    {
        QTest::addColumn<Loss>("loss");
        QTest::addColumn<QStringList>("told");
        QTest::addColumn<QString>("stored");
        QTest::newRow("after the standby got it")
            << Loss::AfterTheStandbyGotIt << QStringList{successText} << "2|组长确认|1";
        QTest::newRow("before the standby got it")
            << Loss::BeforeTheStandbyGotIt << QStringList{notSavedText} << "1|-|0";
    }
    void commitCutOffByTheLossOfThePrimary()
    {
        QFETCH(Loss, loss);
        QFETCH(QStringList, told);
        QFETCH(QString, stored);
        TestDatabase db(TestEngine::PostgreSql);
        OpenDecision screen(db);
        const int before = m_cluster->primaryPort();
        {
            PrimaryKiller killer(*m_cluster, loss);
            screen.save();
            // The save's own reconnection waited for the standby's promotion.
            QVERIFY(killer.killed());
        }
        QCOMPARE(screen.module.toolkit.texts(), told);
        QCOMPARE(storedDecision(db, screen.id), stored);
        QVERIFY(m_cluster->primaryPort() != before);
    }

private:
    // "primary", "standby" and "down" in a host list, each as host,port.
    QString hostList(QString order)
    {
        order.replace(QStringLiteral("primary"), QStringLiteral("127.0.0.1,%1").arg(m_cluster->primaryPort()));
        order.replace(QStringLiteral("standby"), QStringLiteral("127.0.0.1,%1").arg(m_cluster->standbyPort()));
        order.replace(QStringLiteral("down"), QStringLiteral("127.0.0.1,%1").arg(closedPort()));
        return order;
    }

    std::unique_ptr<HaCluster> m_cluster;
};

QTEST_MAIN(TestClusterFailover)
#include "test_cluster_failover.moc"
