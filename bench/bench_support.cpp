#include "bench_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>

BenchDatabase parseBenchDatabase(const QCoreApplication &app, QStringList *rest)
{
    QCommandLineParser parser;
    const QCommandLineOption engine(QStringLiteral("engine"), QStringLiteral("sqlite or postgresql"),
                                    QStringLiteral("engine"));
    const QCommandLineOption server(QStringLiteral("server"),
                                    QStringLiteral("SQLite file, or PostgreSQL host,port"),
                                    QStringLiteral("server"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("PostgreSQL login"),
                                  QStringLiteral("user"));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("PostgreSQL database"),
                                      QStringLiteral("database"));
    parser.addOptions({engine, server, user, database});
    parser.addPositionalArgument(QStringLiteral("args"), QStringLiteral("the program's own arguments"));
    parser.process(app);

    BenchDatabase result;
    const QString name = parser.value(engine);
    result.settings.engineName = name;
    if (name == u"sqlite") {
        result.settings.engine = Engine::Sqlite;
        result.settings.server = QFileInfo(parser.value(server)).absoluteFilePath();
        result.settings.createIfMissing = true;
        result.engineLabel = QStringLiteral("SQLite");
    } else if (name == u"postgresql") {
        result.settings.engine = Engine::PostgreSql;
        result.settings.server = parser.value(server);
        result.settings.userid = parser.value(user);
        result.settings.catalog = parser.value(database);
        result.engineLabel = QStringLiteral("PostgreSQL");
    }
    if (result.engineLabel.isEmpty() || parser.value(server).isEmpty()
        || (result.settings.engine == Engine::PostgreSql && parser.value(database).isEmpty())) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        std::exit(2);
    }
    if (rest)
        *rest = parser.positionalArguments();
    return result;
}

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

double secondsOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double medianSecondsOf(int runs, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run)
        times.push_back(secondsOf(work));
    return median(times);
}

qint64 bareRead(Connection &connection, const QString &statement)
{
    connection.ensureOpen();
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    if (!query.exec(statement))
        qFatal("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
    const int columns = query.record().count();
    qint64 cells = 0;
    while (query.next()) {
        for (int column = 0; column < columns; ++column)
            cells += query.value(column).isNull() ? 0 : 1;
    }
    return cells;
}

void printFigure(const QString &engine, const QString &figure, const QString &measured, const QString &reference,
                 const QString &ratio, const QString &target, bool met)
{
    QTextStream out(stdout);
    out << "| " << engine << " | " << figure << " | " << measured << " | " << reference << " | " << ratio << " | "
        << target << " | " << (met ? "met" : "MISSED") << " |\n"
        << Qt::flush;
}

QString secondsText(double seconds) { return QStringLiteral("%1 s").arg(seconds, 0, 'f', 3); }

QString ratioText(double ratio) { return QStringLiteral("%1 ×").arg(ratio, 0, 'f', 2); }
