// The cost of the decision trail's hash chain on one decision: 保存 as the
// processing screen stores it (the post of the request, its trail row and
// its notices, in one transaction), on a database with the chain beside the
// same database with the chain's head table set aside, which the trail then
// writes without a chain, each decision asking the catalogue afresh. The two
// take turns, eight requests each: renaming
// the head table makes PostgreSQL plan again every kept statement that names
// it, which at work happens once a session, so a turn does not end with
// every request.
//
//   chained_decision --engine sqlite --server FILE
//   chained_decision --engine postgresql --server HOST,PORT --user NAME --database NAME

#include <vector>

#include <QCoreApplication>
#include <QSqlQuery>

#include "bench_support.h"
#include "core/bound_statement.h"
#include "core/dataset.h"
#include "core/login_context.h"
#include "core/request_road.h"
#include "core/trail_chain.h"
#include "screen_opening.h"

namespace {

constexpr double kTargetRatio = 1.1;
constexpr int kDecisionsEach = 40;
constexpr int kDecisionsPerTurn = 8;
const QString kSetAside = QStringLiteral("审计链_暂停");

// Requests waiting at stage 1 with a deciding position, the first ones by key.
QList<QVariant> requestsToDecide(Connection &connection, int count)
{
    QList<QVariant> keys;
    QSqlQuery rows = execBound(
        connection,
        QStringLiteral("select id from viw事物 where 环节 = 1 and t1 <> '' order by id limit %1").arg(count));
    while (rows.next())
        keys.append(rows.value(0));
    return keys;
}

// Sets the chain's head table aside, or brings it back.
void useChain(Connection &connection, bool chained)
{
    const QString from = chained ? kSetAside : chainHeadTable;
    const QString to = chained ? chainHeadTable : kSetAside;
    execBound(connection, QStringLiteral("alter table %1 rename to %2").arg(from, to));
}

// 保存 of "<position>确认" at stage 1 of one request; the seconds it took.
// The link forgets the tables it found before each: without the head table
// the trail asks the catalogue for it at every save (an upgrade may add it
// meanwhile), so both sides ask, and differ by the chain alone.
double decide(Connection &connection, const QVariant &key)
{
    connection.catalogueSeen() = {};
    DataSet requests(connection);
    requests.setSql({QStringLiteral("select * from viw事物 where id = :id")});
    requests.bind(QStringLiteral("id"), key);
    decideThroughRequestTable(requests);
    requests.open();
    LoginPosition = requests.text(QStringLiteral("t1"));
    requests.edit();
    return secondsOf(
        [&] { postDecision(requests, RequestStage::first(), LoginPosition + QStringLiteral("确认"), QString()); });
}

QString millisecondsText(double seconds) { return QStringLiteral("%1 ms").arg(seconds * 1000, 0, 'f', 2); }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const BenchDatabase target = parseBenchDatabase(app);
    ScreenBench bench(target);
    Connection &connection = bench.connection();
    if (!hasChains(connection))
        qFatal("the database has no chain: generate it again");

    const QList<QVariant> keys = requestsToDecide(connection, 2 * kDecisionsEach);
    if (keys.size() < 2 * kDecisionsEach)
        qFatal("not enough requests waiting at stage 1");
    std::vector<double> chained;
    std::vector<double> unchained;
    qsizetype next = 0;
    for (int turn = 0; turn < kDecisionsEach / kDecisionsPerTurn; ++turn) {
        for (int i = 0; i < kDecisionsPerTurn; ++i)
            chained.push_back(decide(connection, keys.at(next++)));
        useChain(connection, false);
        for (int i = 0; i < kDecisionsPerTurn; ++i)
            unchained.push_back(decide(connection, keys.at(next++)));
        useChain(connection, true);
    }
    bench.requireNoMessage();

    const double with = median(chained);
    const double without = median(unchained);
    const double ratio = with / without;
    printFigure(target.engineLabel, QStringLiteral("one decision saved, its trail row chained"),
                millisecondsText(with),
                QStringLiteral("the same without the chain %1").arg(millisecondsText(without)), ratioText(ratio),
                QStringLiteral("≤ 1.1 ×"), ratio <= kTargetRatio);
    return 0;
}
