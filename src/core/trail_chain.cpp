#include "core/trail_chain.h"

#include <algorithm>
#include <map>
#include <sodium.h>

#include <QDateTime>
#include <QMutex>
#include <QSqlQuery>
#include <QTimeZone>

#include "core/bound_statement.h"
#include "core/errors.h"
#include "core/schema.h"
#include "core/sys_config.h"

namespace {

// ---- the key ------------------------------------------------------------

struct KeyCache {
    QMutex mutex;
    std::optional<QByteArray> key;
};

KeyCache &keyCache()
{
    static KeyCache instance;
    return instance;
}

QByteArray readAuditKey()
{
    const QByteArray key = ReadSetting(QStringLiteral("audit"), QStringLiteral("key"), QString()).toUtf8();
    if (!key.isEmpty()
        && (key.size() < qsizetype(crypto_generichash_KEYBYTES_MIN)
            || key.size() > qsizetype(crypto_generichash_KEYBYTES_MAX)))
        throw QuorixError(QStringLiteral("SysConfig.ini 中 [audit] 的 key 须为 %1 到 %2 个字节")
                              .arg(crypto_generichash_KEYBYTES_MIN)
                              .arg(crypto_generichash_KEYBYTES_MAX));
    return key;
}

// ---- how each engine keeps the time -------------------------------------

// The database's clock as "yyyy-mm-dd hh:mm:ss", to the second, the form in
// which a row's time is hashed. PostgreSQL's in UTC, as it keeps the zone.
QString clockText(Engine engine)
{
    switch (engine) {
    case Engine::Sqlite: return QStringLiteral("datetime('now')");
    case Engine::PostgreSql: return QStringLiteral("to_char(now() at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS')");
    default: return QStringLiteral("convert(nvarchar(19), sysdatetime(), 120)");
    }
}

// A stored time in the form clockText() gives.
QString storedTimeText(Engine engine)
{
    switch (engine) {
    case Engine::Sqlite: return QStringLiteral("时间");
    case Engine::PostgreSql: return QStringLiteral("to_char(时间 at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS')");
    default: return QStringLiteral("convert(nvarchar(19), 时间, 120)");
    }
}

// The value to store for a time in the form clockText() gives.
QString timeFromText(Engine engine, const QString &parameter)
{
    switch (engine) {
    case Engine::Sqlite: return parameter;
    case Engine::PostgreSql: return QStringLiteral("cast(%1 as timestamp) at time zone 'UTC'").arg(parameter);
    default: return QStringLiteral("cast(%1 as datetime2(0))").arg(parameter);
    }
}

// A name from the fixed trails below as a literal: they hold no quote, and
// the head's statements need no value bound then. SQL Server reads a
// literal without N in the database's code page.
QString nameLiteral(Engine engine, const QString &name)
{
    return QStringLiteral("%1'%2'").arg(engine == Engine::MsSql ? QStringLiteral("N") : QString(), name);
}

// The head of lane 0 of a chain, locked until the transaction ends. SQLite's
// transactions hold the database's write lock from their start already.
QString lockedHeadStatement(Engine engine, const ChainedTrail &trail)
{
    const QString columns = QStringLiteral("select 序号, 哈希, %1 from 审计链").arg(clockText(engine));
    const QString chain = nameLiteral(engine, trail.table);
    switch (engine) {
    case Engine::Sqlite: return columns + QStringLiteral(" where 链 = %1").arg(chain);
    case Engine::PostgreSql: return columns + QStringLiteral(" where 链 = %1 for update").arg(chain);
    default: return columns + QStringLiteral(" with (updlock, rowlock) where 链 = %1").arg(chain);
    }
}

// ---- the lanes ------------------------------------------------------------

// The column of a trail's row that names its lane; null for lane 0, which
// is the chain as it was before it had lanes.
const QString laneColumn = QStringLiteral("道");

// The lane a head's name (链) stands for, or nothing for another chain's.
std::optional<int> laneOf(const ChainedTrail &trail, const QString &name)
{
    if (name == trail.table)
        return 0;
    if (!name.startsWith(trail.table + QLatin1Char('/')))
        return std::nullopt;
    bool number = false;
    const int lane = name.mid(trail.table.size() + 1).toInt(&number);
    if (!number || lane < 1 || lane >= chainLanes || name != chainLaneName(trail, lane))
        return std::nullopt;
    return lane;
}

// The names of every lane of a chain, as a list for "in".
QString lanesLiteral(Engine engine, const ChainedTrail &trail)
{
    QStringList names;
    for (int lane = 0; lane < chainLanes; ++lane)
        names << nameLiteral(engine, chainLaneName(trail, lane));
    return QLatin1Char('(') + names.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// ---- the hash -----------------------------------------------------------

// One field of the hashed message: its name, the length of its value in
// bytes and the value, so that no two rows give the same message.
void appendField(QByteArray &message, const QString &name, const QString &value)
{
    const QByteArray bytes = value.toUtf8();
    message += name.toUtf8() + '=' + QByteArray::number(bytes.size()) + ':' + bytes + '\n';
}

QVariant nullOf(const ChainedColumn &column)
{
    return column.number ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(QMetaType::fromType<QString>());
}

// A column's value as it is both stored and hashed: a null text (which the
// drivers store as NULL) or a missing value is null, a number a whole number.
QVariant normalized(const ChainedColumn &column, const QVariant &value)
{
    if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isNull()))
        return nullOf(column);
    return column.number ? QVariant(value.toLongLong()) : QVariant(value.toString());
}

// The hash of a row. A null column is left out of the message, so a column
// added to a trail later leaves the hashes of the older rows as they were.
QString rowHash(const ChainedTrail &trail, int lane, qint64 sequence, const QString &time,
                const QVariantMap &values, const QString &previousHash, const QByteArray &key)
{
    QByteArray message;
    appendField(message, QStringLiteral("链"), trail.table);
    appendField(message, QStringLiteral("序号"), QString::number(sequence));
    appendField(message, QStringLiteral("时间"), time);
    for (const ChainedColumn &column : trail.columns) {
        const QVariant value = normalized(column, values.value(column.name));
        if (!value.isNull())
            appendField(message, column.name, value.toString());
    }
    // Lane 0 is hashed as the rows were before the chain had lanes.
    if (lane != 0)
        appendField(message, laneColumn, QString::number(lane));
    appendField(message, QStringLiteral("前"), previousHash);
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw QuorixError(QStringLiteral("无法初始化 libsodium，记录的哈希无法计算"));
    QByteArray hash(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(hash.data()), size_t(hash.size()),
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()),
                       key.isEmpty() ? nullptr : reinterpret_cast<const unsigned char *>(key.constData()),
                       size_t(key.size()));
    return QString::fromLatin1(hash.toHex());
}

// ---- the head -----------------------------------------------------------

struct Head {
    int lane = 0;
    qint64 sequence = 0;
    QString hash;
};

QuorixError missingHead(const ChainedTrail &trail)
{
    return QuorixError(
        QStringLiteral("审计链中没有“%1”的链头，记录无法写入；请管理员运行 quorix-admin verify").arg(trail.table));
}

// The head of lane 0, locked, and the database's clock now.
std::pair<Head, QString> lockHead(Connection &connection, const ChainedTrail &trail)
{
    std::optional<std::pair<Head, QString>> locked;
    execKept(connection, lockedHeadStatement(connection.engine(), trail), {}, [&](QSqlQuery &head) {
        if (head.next())
            locked = {{0, head.value(0).toLongLong(), head.value(1).toString()}, head.value(2).toString()};
    });
    if (!locked)
        throw missingHead(trail);
    return *locked;
}

// The head of every lane there is, by lane.
std::map<int, Head> readHeads(Connection &connection, const ChainedTrail &trail)
{
    std::map<int, Head> heads;
    QSqlQuery rows = execBound(connection, QStringLiteral("select 链, 序号, 哈希 from 审计链 where 链 in %1")
                                               .arg(lanesLiteral(connection.engine(), trail)));
    while (rows.next()) {
        if (const std::optional<int> lane = laneOf(trail, rows.value(0).toString()))
            heads[*lane] = Head{*lane, rows.value(1).toLongLong(), rows.value(2).toString()};
    }
    return heads;
}

// Whether a lane other than the first has begun.
bool anotherLaneBegun(Connection &connection, const ChainedTrail &trail)
{
    const std::map<int, Head> heads = readHeads(connection, trail);
    return std::any_of(heads.cbegin(), heads.cend(),
                       [](const auto &lane) { return lane.first != 0 && lane.second.sequence > 0; });
}

// Runs a statement kept prepared that answers with the new row's id; nothing
// when it wrote no row.
std::optional<QVariant> keptInsertId(Connection &connection, const QString &statement, const QVariantMap &bound)
{
    std::optional<QVariant> id;
    execKept(connection, statement, bound, [&](QSqlQuery &added) {
        if (added.next())
            id = added.value(0);
    });
    return id;
}

// Runs a trail's insert and returns the new row's id (none on SQL Server).
// PostgreSQL runs `postgresql` instead, the insert in a statement that
// returns the id, kept prepared.
QVariant insertRow(Connection &connection, const QString &insert, const QString &postgresql,
                   const QVariantMap &bound)
{
    QVariant id;
    switch (connection.engine()) {
    case Engine::PostgreSql: id = keptInsertId(connection, postgresql, bound).value_or(QVariant()); break;
    case Engine::Sqlite:
        execKept(connection, insert, bound, [&](QSqlQuery &added) { id = added.lastInsertId(); });
        break;
    default: execBound(connection, insert, bound); break;
    }
    return id;
}

void moveHead(Connection &connection, const ChainedTrail &trail, const Head &head)
{
    execKept(connection,
             QStringLiteral("update 审计链 set 序号 = :sequence, 哈希 = :hash where 链 = %1")
                 .arg(nameLiteral(connection.engine(), trail.table)),
             {{QStringLiteral("sequence"), head.sequence}, {QStringLiteral("hash"), head.hash}});
}

void requireTransaction(Connection &connection, const ChainedTrail &trail)
{
    if (!connection.inTransaction())
        throw QuorixError(QStringLiteral("%1只能与它记录的修改在同一事务中写入").arg(trail.table));
}

// The head after a row of `values` written at `time` behind `head`.
Head followingHead(const ChainedTrail &trail, const Head &head, const QString &time, const QVariantMap &values,
                   const QByteArray &key)
{
    const qint64 sequence = head.sequence + 1;
    return {head.lane, sequence, rowHash(trail, head.lane, sequence, time, values, head.hash, key)};
}

// One chained row as an insert names it: its columns, the values to bind
// in the same order (as parameters), and the values bound.
struct ChainedRow {
    QString columns;
    QString parameters;
    QVariantMap bound;
};

ChainedRow chainedRow(Engine engine, const ChainedTrail &trail, const QVariantMap &values, const Head &row,
                      const QString &time)
{
    QStringList columns;
    QStringList parameters;
    QVariantMap bound{{QStringLiteral("sequence"), row.sequence},
                      {QStringLiteral("time"), time},
                      {QStringLiteral("hash"), row.hash}};
    for (qsizetype i = 0; i < trail.columns.size(); ++i) {
        const ChainedColumn &column = trail.columns.at(i);
        const QString parameter = QStringLiteral("c%1").arg(i);
        columns << column.name;
        parameters << QLatin1Char(':') + parameter;
        bound.insert(parameter, normalized(column, values.value(column.name)));
    }
    // Lane 0 leaves the column out: a database with the chain but not yet
    // its lanes has none.
    if (row.lane != 0) {
        columns << laneColumn;
        parameters << QStringLiteral(":lane");
        bound.insert(QStringLiteral("lane"), row.lane);
    }
    columns << QStringLiteral("序号") << QStringLiteral("时间") << QStringLiteral("哈希");
    parameters << QStringLiteral(":sequence") << timeFromText(engine, QStringLiteral(":time"))
               << QStringLiteral(":hash");
    return {columns.join(QStringLiteral(", ")), parameters.join(QStringLiteral(", ")), bound};
}

// ---- PostgreSQL's lanes ---------------------------------------------------

// A chain on PostgreSQL is written in lanes, each with a head of its own, so
// that the writers of several workstations need not wait for each other's
// commit. A writer takes the first lane nobody holds (skip locked) and
// remembers its head; while nobody else writes that lane, its next row
// goes in one statement that checks the remembered head, locks it and moves
// it. Its time must be known before that statement, as the hash covers it:
// the server's transaction time, foreseen from this machine's clock at the
// transaction's begin and the difference the server showed last time; the
// statement checks that too. What does not match falls back to the lock.

QString notedHeadName(const ChainedTrail &trail) { return QStringLiteral("chain head ") + trail.table; }
const QString notedClockName = QStringLiteral("chain clock");

std::optional<Head> notedHead(const Connection &connection, const ChainedTrail &trail)
{
    const QVariantList noted = connection.noted(notedHeadName(trail)).toList();
    if (noted.size() != 3)
        return std::nullopt;
    return Head{noted.at(0).toInt(), noted.at(1).toLongLong(), noted.at(2).toString()};
}

void noteHead(Connection &connection, const ChainedTrail &trail, const Head &head)
{
    connection.note(notedHeadName(trail), QVariantList{head.lane, head.sequence, head.hash});
}

// The server's transaction time to the second, foreseen; null before the
// server was seen once.
QString foreseenClock(const Connection &connection)
{
    const QVariant difference = connection.noted(notedClockName);
    if (difference.isNull())
        return {};
    return QDateTime::fromMSecsSinceEpoch(connection.transactionBeganAt() + difference.toLongLong(),
                                          QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The insert behind a head remembered: nothing is written, and no row is
// returned, unless the lane is free and its head still the one remembered,
// and the server's time the one foreseen.
// The end of a statement whose `added` inserted a row: the head of lane
// :movedLane moves to it, and the row's id is the answer.
const QString movingTheHead = QStringLiteral("moved as (update 审计链 set 序号 = added.序号, 哈希 = added.哈希 "
                                             "from added where 链 = :movedLane) select id from added");

QString insertBehindNotedHead(const ChainedTrail &trail, const ChainedRow &row)
{
    return QStringLiteral(
               "with head as materialized (select 链 from 审计链 where 链 = :headLane and 序号 = :previous "
               "and coalesce(哈希, '') = :previousHash and %1 = :clock for update skip locked), "
               "added as (insert into %2 (%3) select %4 from head returning id, 序号, 哈希), %5")
        .arg(clockText(Engine::PostgreSql), trail.table, row.columns, row.parameters, movingTheHead);
}

std::optional<QVariant> appendBehindNotedHead(Connection &connection, const ChainedTrail &trail,
                                              const QVariantMap &values, const QByteArray &key)
{
    const std::optional<Head> noted = notedHead(connection, trail);
    const QString clock = foreseenClock(connection);
    if (!noted || clock.isNull())
        return std::nullopt;
    const Head next = followingHead(trail, *noted, clock, values, key);
    ChainedRow row = chainedRow(Engine::PostgreSql, trail, values, next, clock);
    const QString lane = chainLaneName(trail, next.lane);
    row.bound.insert({{QStringLiteral("headLane"), lane},
                      {QStringLiteral("previous"), noted->sequence},
                      {QStringLiteral("previousHash"), noted->hash.isNull() ? QStringLiteral("") : noted->hash},
                      {QStringLiteral("clock"), clock},
                      {QStringLiteral("movedLane"), lane}});
    const std::optional<QVariant> id = keptInsertId(connection, insertBehindNotedHead(trail, row), row.bound);
    if (id)
        noteHead(connection, trail, next);
    return id;
}

// A lane's head locked, the server's time then, as the row keeps it and in
// milliseconds.
struct LockedLane {
    Head head;
    QString time;
    qint64 milliseconds = 0;
};

std::optional<LockedLane> lockedLane(Connection &connection, const ChainedTrail &trail, const QString &statement,
                                     const QVariantMap &bound)
{
    std::optional<LockedLane> locked;
    execKept(connection, statement, bound, [&](QSqlQuery &head) {
        if (!head.next())
            return;
        if (const std::optional<int> lane = laneOf(trail, head.value(0).toString()))
            locked = LockedLane{{*lane, head.value(1).toLongLong(), head.value(2).toString()},
                                head.value(3).toString(),
                                head.value(4).toLongLong()};
    });
    return locked;
}

// The first lane nobody holds; when every lane is held, the one this link
// wrote last, waited for.
LockedLane lockFreeLane(Connection &connection, const ChainedTrail &trail)
{
    const QString columns =
        QStringLiteral("select 链, 序号, 哈希, %1, cast(extract(epoch from now()) * 1000 as bigint) "
                       "from 审计链 where ")
            .arg(clockText(Engine::PostgreSql));
    const QString lanes = lanesLiteral(Engine::PostgreSql, trail);
    if (const std::optional<LockedLane> free = lockedLane(
            connection, trail,
            columns + QStringLiteral("链 in %1 order by 链 limit 1 for update skip locked").arg(lanes), {}))
        return *free;
    const int lane = notedHead(connection, trail).value_or(Head{}).lane;
    if (const std::optional<LockedLane> waited =
            lockedLane(connection, trail, columns + QStringLiteral("链 = :lane for update"),
                       {{QStringLiteral("lane"), chainLaneName(trail, lane)}}))
        return *waited;
    throw missingHead(trail);
}

QVariant appendInFreeLane(Connection &connection, const ChainedTrail &trail, const QVariantMap &values,
                          const QByteArray &key)
{
    if (const std::optional<QVariant> id = appendBehindNotedHead(connection, trail, values, key))
        return *id;
    const LockedLane locked = lockFreeLane(connection, trail);
    connection.note(notedClockName, locked.milliseconds - connection.transactionBeganAt());
    const Head next = followingHead(trail, locked.head, locked.time, values, key);
    ChainedRow row = chainedRow(Engine::PostgreSql, trail, values, next, locked.time);
    row.bound.insert(QStringLiteral("movedLane"), chainLaneName(trail, next.lane));
    // The head moves in the statement of the row: one trip.
    const std::optional<QVariant> id =
        keptInsertId(connection,
                     QStringLiteral("with added as (insert into %1 (%2) values (%3) returning id, 序号, 哈希), %4")
                         .arg(trail.table, row.columns, row.parameters, movingTheHead),
                     row.bound);
    noteHead(connection, trail, next);
    return id.value_or(QVariant());
}

// ---- the rows as read -----------------------------------------------------

// The statement that reads a trail's rows as they are hashed: id, 序号,
// 哈希, the time, then the chained columns and, with lanes, the lane. The
// names come from the fixed trails above, never from input.
QString chainedRowsStatement(Engine engine, const ChainedTrail &trail, const QString &condition, bool lanes)
{
    QStringList columns;
    for (const ChainedColumn &column : trail.columns)
        columns << column.name;
    if (lanes)
        columns << laneColumn;
    return QStringLiteral("select id, 序号, 哈希, %1, %2 from %3 %4 order by id")
        .arg(storedTimeText(engine), columns.join(QStringLiteral(", ")), trail.table, condition);
}

constexpr int firstColumnIndex = 4;

QVariantMap chainedValues(const ChainedTrail &trail, const QSqlQuery &row)
{
    QVariantMap values;
    for (qsizetype i = 0; i < trail.columns.size(); ++i)
        values.insert(trail.columns.at(i).name, row.value(int(firstColumnIndex + i)));
    return values;
}

// ---- the walk -----------------------------------------------------------

// Walks the rows of one lane up to its head read before; a row beyond it is
// kept in `beyond` for a second look at the head, as a workstation may have
// written it meanwhile.
class ChainWalk {
public:
    ChainWalk(const ChainedTrail &trail, const Head &head, const QByteArray &key)
        : m_trail(trail), m_head(head), m_key(key)
    {
    }

    // False once the walk has ended, at a break or beyond the head.
    bool step(const QSqlQuery &row)
    {
        const QVariant id = row.value(0);
        const QVariant storedSequence = row.value(1);
        const QString storedHash = row.value(2).toString();
        const qint64 sequence = storedSequence.toLongLong();
        if (storedSequence.isNull() || row.value(2).isNull())
            return fail(id, sequence, QStringLiteral("没有序号或哈希：这一行不是本程序写入的"));
        if (sequence > m_head.sequence) {
            m_beyond =
                ChainBreak{m_trail.table, id, sequence,
                           QStringLiteral("序号在链头（%1）之后：这一行是在程序之外追加的").arg(m_head.sequence),
                           m_head.lane};
            return false;
        }
        if (sequence > m_expected)
            return fail(id, sequence, missingRows(m_expected, sequence - 1, QStringLiteral("在这一行之前")));
        if (sequence < m_expected)
            return fail(id, sequence,
                        QStringLiteral("序号 %1 重复或倒退：这一行是在程序之外插入的").arg(sequence));
        const QString hash = rowHash(m_trail, m_head.lane, sequence, row.value(3).toString(),
                                     chainedValues(m_trail, row), m_previousHash, m_key);
        if (hash != storedHash)
            return fail(id, sequence, QStringLiteral("内容与哈希不符：这一行被修改过，或是在程序之外写入的"));
        m_previousHash = storedHash;
        m_lastId = id.toLongLong();
        ++m_expected;
        return true;
    }

    // The end of the lane against its head.
    void finish()
    {
        if (m_break)
            return;
        const qint64 last = m_expected - 1;
        if (last < m_head.sequence)
            fail({}, m_expected, missingRows(m_expected, m_head.sequence, QStringLiteral("在链的末尾")));
        else if (m_previousHash != m_head.hash)
            fail({}, last, QStringLiteral("链头的哈希与最后一行不符：审计链被改动过"));
    }

    bool ended() const { return m_break || m_beyond; }
    std::optional<ChainBreak> found() const { return m_break; }
    qint64 wholeRows() const { return m_expected - 1; }
    QString lastHash() const { return m_previousHash; }
    /// The id of the last whole row; 0 before the first.
    qint64 lastId() const { return m_lastId; }
    std::optional<ChainBreak> beyond() const { return m_beyond; }

private:
    bool fail(const QVariant &id, qint64 sequence, const QString &problem)
    {
        m_break = ChainBreak{m_trail.table, id, sequence, problem, m_head.lane};
        return false;
    }

    static QString missingRows(qint64 from, qint64 to, const QString &where)
    {
        if (from == to)
            return QStringLiteral("序号 %1 的行不见了：%2有一行被删除").arg(from).arg(where);
        return QStringLiteral("序号 %1 到 %2 的行不见了：%3有行被删除").arg(from).arg(to).arg(where);
    }

    const ChainedTrail &m_trail;
    const Head m_head;
    const QByteArray m_key;
    qint64 m_expected = 1;
    qint64 m_lastId = 0;
    QString m_previousHash;
    std::optional<ChainBreak> m_break;
    std::optional<ChainBreak> m_beyond;
};

// The walks of every lane over one read of the rows in the order of their
// id, which is the order in which each lane's rows were written.
class LaneWalks {
public:
    LaneWalks(const ChainedTrail &trail, const std::map<int, Head> &heads, const QByteArray &key)
    {
        for (const auto &[lane, head] : heads)
            m_walks.emplace(lane, ChainWalk(trail, head, key));
    }

    // False once a break was found.
    bool step(const ChainedTrail &trail, const QSqlQuery &row, bool lanes)
    {
        const QVariant lane = lanes ? row.value(int(firstColumnIndex + trail.columns.size())) : QVariant();
        const auto walk = m_walks.find(lane.isNull() ? 0 : lane.toInt());
        if (walk == m_walks.end()) {
            m_break = ChainBreak{trail.table, row.value(0), row.value(1).toLongLong(),
                                 QStringLiteral("没有第 %1 道：这一行是在程序之外写入的").arg(lane.toString())};
            return false;
        }
        if (!walk->second.ended() && !walk->second.step(row) && walk->second.found())
            m_break = walk->second.found();
        return !m_break;
    }

    // The first break, at a row or at the end of a lane.
    std::optional<ChainBreak> finish()
    {
        for (auto &[lane, walk] : m_walks) {
            if (m_break)
                break;
            if (!walk.ended())
                walk.finish();
            m_break = walk.found();
        }
        return m_break;
    }

    // A row beyond its lane's head that the head, read again, has not reached.
    std::optional<ChainBreak> beyondHeads(const std::map<int, Head> &heads) const
    {
        for (const auto &[lane, walk] : m_walks) {
            const std::optional<ChainBreak> beyond = walk.beyond();
            const auto head = heads.find(lane);
            if (beyond && (head == heads.end() || beyond->sequence > head->second.sequence))
                return beyond;
        }
        return std::nullopt;
    }

    qint64 wholeRows() const
    {
        qint64 rows = 0;
        for (const auto &[lane, walk] : m_walks)
            rows += walk.wholeRows();
        return rows;
    }

    // The hash of the newest whole row of any lane.
    QString lastHash() const
    {
        const auto newest = std::max_element(m_walks.cbegin(), m_walks.cend(), [](const auto &a, const auto &b) {
            return a.second.lastId() < b.second.lastId();
        });
        return newest == m_walks.cend() ? QString() : newest->second.lastHash();
    }

private:
    std::map<int, ChainWalk> m_walks;
    std::optional<ChainBreak> m_break;
};

// The lane whose head is missing: lane 0 always counts, the others once the
// trail has its lanes.
std::optional<ChainBreak> missingLane(const ChainedTrail &trail, const std::map<int, Head> &heads, bool lanes)
{
    for (int lane = 0; lane < (lanes ? chainLanes : 1); ++lane) {
        if (heads.count(lane) == 0)
            return ChainBreak{trail.table, {}, 0, QStringLiteral("审计链中没有这条链的链头"), lane};
    }
    return std::nullopt;
}

} // namespace

const ChainedTrail &decisionChain()
{
    static const ChainedTrail trail{QStringLiteral("审批记录"),
                                    {{QStringLiteral("事物id"), true},
                                     {QStringLiteral("工作流")},
                                     {QStringLiteral("Ygh")},
                                     {QStringLiteral("环节"), true},
                                     {QStringLiteral("动作")},
                                     {QStringLiteral("内容")},
                                     {QStringLiteral("原因")},
                                     {QStringLiteral("操作人")},
                                     {QStringLiteral("操作人类别")},
                                     {QStringLiteral("被代理人")}}};
    return trail;
}

const ChainedTrail &settingsChain()
{
    static const ChainedTrail trail{QStringLiteral("设置记录"),
                                    {{QStringLiteral("对象")},
                                     {QStringLiteral("键")},
                                     {QStringLiteral("动作")},
                                     {QStringLiteral("修改前")},
                                     {QStringLiteral("修改后")},
                                     {QStringLiteral("操作人")},
                                     {QStringLiteral("操作人类别")}}};
    return trail;
}

QByteArray auditKey()
{
    KeyCache &kept = keyCache();
    const QMutexLocker lock(&kept.mutex);
    if (!kept.key)
        kept.key = readAuditKey();
    return *kept.key;
}

void forgetAuditKey()
{
    KeyCache &kept = keyCache();
    const QMutexLocker lock(&kept.mutex);
    kept.key.reset();
}

bool hasChains(Connection &connection) { return hasTable(connection, chainHeadTable); }

QVariant appendUnchained(Connection &connection, const ChainedTrail &trail, const QVariantMap &values)
{
    QStringList columns;
    QStringList parameters;
    QVariantMap bound;
    // Only the columns given: an older database may lack a newer one.
    for (qsizetype i = 0; i < trail.columns.size(); ++i) {
        const ChainedColumn &column = trail.columns.at(i);
        if (!values.contains(column.name))
            continue;
        const QString parameter = QStringLiteral("c%1").arg(i);
        columns << column.name;
        parameters << QLatin1Char(':') + parameter;
        bound.insert(parameter, normalized(column, values.value(column.name)));
    }
    // Table and column names come from the fixed trails, never from input.
    const QString insert =
        QStringLiteral("insert into %1 (%2) values (%3)")
            .arg(trail.table, columns.join(QStringLiteral(", ")), parameters.join(QStringLiteral(", ")));
    return insertRow(connection, insert, insert + QStringLiteral(" returning id"), bound);
}

QVariant appendChained(Connection &connection, const ChainedTrail &trail, const QVariantMap &values,
                       const QByteArray &key)
{
    requireTransaction(connection, trail);
    if (connection.engine() == Engine::PostgreSql)
        return appendInFreeLane(connection, trail, values, key);
    // SQLite writes one transaction at a time anyway, and SQL Server keeps
    // to lane 0 as well.
    const auto [head, now] = lockHead(connection, trail);
    const Head next = followingHead(trail, head, now, values, key);
    const ChainedRow row = chainedRow(connection.engine(), trail, values, next, now);
    // Table and column names come from the fixed trails, never from input.
    const QVariant id =
        insertRow(connection,
                  QStringLiteral("insert into %1 (%2) values (%3)").arg(trail.table, row.columns, row.parameters),
                  QString(), row.bound);
    moveHead(connection, trail, next);
    return id;
}

void chainEarlierRows(Connection &connection, const ChainedTrail &trail, const QByteArray &key)
{
    requireTransaction(connection, trail);
    Head head = lockHead(connection, trail).first;
    if (head.sequence > 0 || anotherLaneBegun(connection, trail))
        return;
    QList<std::pair<QVariant, QString>> hashed;
    {
        QSqlQuery rows = execBound(connection, chainedRowsStatement(connection.engine(), trail,
                                                                    QStringLiteral("where 哈希 is null"), false));
        while (rows.next()) {
            head = followingHead(trail, head, rows.value(3).toString(), chainedValues(trail, rows), key);
            hashed.append({rows.value(0), head.hash});
        }
    }
    qint64 sequence = 0;
    for (const auto &[id, hash] : hashed)
        execBound(connection,
                  QStringLiteral("update %1 set 序号 = :sequence, 哈希 = :hash where id = :id").arg(trail.table),
                  {{QStringLiteral("sequence"), ++sequence},
                   {QStringLiteral("hash"), hash},
                   {QStringLiteral("id"), id}});
    if (sequence > 0)
        moveHead(connection, trail, head);
}

QString chainLaneName(const ChainedTrail &trail, int lane)
{
    return lane == 0 ? trail.table : QStringLiteral("%1/%2").arg(trail.table).arg(lane);
}

ChainCheck checkChain(Connection &connection, const ChainedTrail &trail, const QByteArray &key)
{
    const bool lanes = hasColumn(connection, trail.table, laneColumn);
    const std::map<int, Head> heads = readHeads(connection, trail);
    if (const std::optional<ChainBreak> missing = missingLane(trail, heads, lanes))
        return {0, {}, missing};
    LaneWalks walks(trail, heads, key);
    {
        QSqlQuery rows = execBound(connection, chainedRowsStatement(connection.engine(), trail, QString(), lanes));
        while (rows.next() && walks.step(trail, rows, lanes)) {
        }
    }
    std::optional<ChainBreak> found = walks.finish();
    if (!found)
        found = walks.beyondHeads(readHeads(connection, trail));
    return {walks.wholeRows(), walks.lastHash(), found};
}

QString describeChainBreak(const ChainBreak &found)
{
    const QString lane = found.lane == 0 ? QString() : QStringLiteral("第 %1 道").arg(found.lane);
    if (found.id.isNull())
        return QStringLiteral("%1%2：%3")
            .arg(found.table, lane.isEmpty() ? QString() : QLatin1Char(' ') + lane, found.problem);
    return QStringLiteral("%1 id %2（%3序号 %4）：%5")
        .arg(found.table, found.id.toString(), lane.isEmpty() ? QString() : lane + QStringLiteral("，"))
        .arg(found.sequence)
        .arg(found.problem);
}

QString describeChainCheck(const ChainCheck &check)
{
    if (!check.broken && check.wholeRows > 0)
        return QStringLiteral("记录链完整，共 %1 行，最后一行的哈希 %2").arg(check.wholeRows).arg(check.lastHash);
    if (!check.broken)
        return QStringLiteral("记录链完整，共 0 行");
    return QStringLiteral("记录链在完整的 %1 行之后断开：%2")
        .arg(check.wholeRows)
        .arg(describeChainBreak(*check.broken));
}

QString chainStateText(Connection &connection, const ChainedTrail &trail)
{
    if (!hasChains(connection))
        return QStringLiteral("数据库尚未升级，记录没有成链");
    return describeChainCheck(checkChain(connection, trail));
}
