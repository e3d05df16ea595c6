// Opens the processing list of a large organisation and prints the time and
// peak memory next to a bare QSqlQuery loop and the sqlite3 shell reading the
// same statement.
//
//   dataset_open [rows] [database-file]
//
// The database is generated on the first run (工作流设置 with 200 workflows,
// 事物 with `rows` requests, default 1,000,000) and reused afterwards.

#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>

#include "core/connection.h"
#include "core/dataset.h"
#include "core/schema.h"

namespace {

const QString kStatement = QStringLiteral("select * from viw事物");

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void exec(QSqlQuery &query, const QString &sql)
{
    if (!query.exec(sql))
        qFatal("%s", qPrintable(sql));
}

void generate(Connection &connection, int rows)
{
    createSchema(connection);
    QSqlQuery query(connection.database());
    connection.transaction([&] {
        query.prepare(QStringLiteral("insert into 工作流设置 (名称, t1, t2, t3) values (?, ?, ?, ?)"));
        for (int w = 0; w < 200; ++w) {
            query.addBindValue(QStringLiteral("流程%1").arg(w));
            query.addBindValue(QStringLiteral("部门经理"));
            query.addBindValue(QStringLiteral("财务主管"));
            query.addBindValue(QStringLiteral("总经理"));
            if (!query.exec())
                qFatal("insert workflow");
        }
        query.prepare(QStringLiteral(
            "insert into 事物 (工作流, Ygh, 状态, 环节, zt1, zt2) values (?, ?, '申请', ?, ?, ?)"));
        for (int r = 0; r < rows; ++r) {
            const int stage = r % 6 + 1;
            query.addBindValue(QStringLiteral("流程%1").arg(r % 200));
            query.addBindValue(QString::number(100000 + r % 100000));
            query.addBindValue(stage);
            query.addBindValue(stage > 1 ? QStringLiteral("部门经理确认") : QString());
            query.addBindValue(stage > 2 ? QStringLiteral("财务主管驳回") : QString());
            if (!query.exec())
                qFatal("insert request");
        }
    });
}

double bareLoopSeconds(Connection &connection, qint64 &cells)
{
    QElapsedTimer timer;
    timer.start();
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    exec(query, kStatement);
    const int columns = query.record().count();
    cells = 0;
    while (query.next()) {
        for (int c = 0; c < columns; ++c)
            cells += query.value(c).isNull() ? 0 : 1;
    }
    return timer.nsecsElapsed() / 1e9;
}

double sqliteShellSeconds(const QString &file)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        return -1;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(shell, {file, kStatement + u';'});
    process.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const QString file = argc > 2 ? QString::fromLocal8Bit(argv[2])
                                  : QStringLiteral("dataset_open_%1.db").arg(rows);
    QTextStream out(stdout);

    ConnectionSettings settings;
    settings.engine = Engine::Sqlite;
    settings.server = QFileInfo(file).absoluteFilePath();
    settings.createIfMissing = true;
    Connection connection(QStringLiteral("bench"));
    connection.setSettings(settings);
    const bool fresh = !QFileInfo::exists(file);
    connection.open();
    if (fresh) {
        out << "generating " << rows << " requests in " << file << "\n" << Qt::flush;
        generate(connection, rows);
    }

    qint64 cells = 0;
    const double bare = bareLoopSeconds(connection, cells);
    const long bareMemory = peakMegabytes();

    QElapsedTimer timer;
    timer.start();
    DataSet list(connection);
    list.setSql({kStatement});
    list.open();
    const double opened = timer.nsecsElapsed() / 1e9;
    timer.restart();
    for (list.first(); !list.eof(); list.next())
        list.text(QStringLiteral("zt2"));
    const double walked = timer.nsecsElapsed() / 1e9;
    const long memory = peakMegabytes();

    const double shell = sqliteShellSeconds(file);
    out << "rows                      " << list.recordCount() << "\n"
        << "bare QSqlQuery loop       " << bare << " s (peak " << bareMemory << " MB)\n"
        << "DataSet open              " << opened << " s (" << opened / bare << " x bare)\n"
        << "walk every row (zt2)      " << walked << " s\n"
        << "peak memory               " << memory << " MB\n";
    if (shell >= 0)
        out << "sqlite3 shell, same query " << shell << " s\n";
    return 0;
}
