#include "core/trail_chain.h"

#include <sodium.h>

#include <QMutex>
#include <QSqlQuery>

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

// The chain's name as a literal. The names come from the fixed trails below
// and hold no quote; the head's statements need no value bound then, so go
// without a prepared statement where none is kept.
QString chainLiteral(const ChainedTrail &trail) { return QStringLiteral("'%1'").arg(trail.table); }

// The head of a chain, locked until the transaction ends. SQLite's
// transactions hold the database's write lock from their start already.
QString lockedHeadStatement(Engine engine, const ChainedTrail &trail)
{
    const QString columns = QStringLiteral("select 序号, 哈希, %1 from 审计链").arg(clockText(engine));
    const QString chain = chainLiteral(trail);
    switch (engine) {
    case Engine::Sqlite: return columns + QStringLiteral(" where 链 = %1").arg(chain);
    case Engine::PostgreSql: return columns + QStringLiteral(" where 链 = %1 for update").arg(chain);
    default: return columns + QStringLiteral(" with (updlock, rowlock) where 链 = %1").arg(chain);
    }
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
QString rowHash(const ChainedTrail &trail, qint64 sequence, const QString &time, const QVariantMap &values,
                const QString &previousHash, const QByteArray &key)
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
    qint64 sequence = 0;
    QString hash;
};

QVariantMap chainName(const ChainedTrail &trail) { return {{QStringLiteral("chain"), trail.table}}; }

QuorixError missingHead(const ChainedTrail &trail)
{
    return QuorixError(
        QStringLiteral("审计链中没有“%1”的链头，记录无法写入；请管理员运行 quorix-admin verify").arg(trail.table));
}

// The head, locked, and the database's clock now.
std::pair<Head, QString> lockHead(Connection &connection, const ChainedTrail &trail)
{
    std::optional<std::pair<Head, QString>> locked;
    execKept(connection, lockedHeadStatement(connection.engine(), trail), {}, [&](QSqlQuery &head) {
        if (head.next())
            locked = {{head.value(0).toLongLong(), head.value(1).toString()}, head.value(2).toString()};
    });
    if (!locked)
        throw missingHead(trail);
    return *locked;
}

std::optional<Head> readHead(Connection &connection, const ChainedTrail &trail)
{
    QSqlQuery head =
        execBound(connection, QStringLiteral("select 序号, 哈希 from 审计链 where 链 = :chain"), chainName(trail));
    if (!head.next())
        return std::nullopt;
    return Head{head.value(0).toLongLong(), head.value(1).toString()};
}

// Runs a trail's insert and returns the new row's id (none on SQL Server).
// PostgreSQL runs `postgresql` instead, the insert in a statement that
// returns the id, kept prepared.
QVariant insertRow(Connection &connection, const QString &insert, const QString &postgresql,
                   const QVariantMap &bound)
{
    QVariant id;
    switch (connection.engine()) {
    case Engine::PostgreSql:
        execKept(connection, postgresql, bound, [&](QSqlQuery &added) {
            if (added.next())
                id = added.value(0);
        });
        break;
    case Engine::Sqlite: id = execBound(connection, insert, bound).lastInsertId(); break;
    default: execBound(connection, insert, bound); break;
    }
    return id;
}

void moveHead(Connection &connection, const ChainedTrail &trail, const Head &head)
{
    // A whole number and a hash in hex: nothing that needs binding.
    execBound(connection, QStringLiteral("update 审计链 set 序号 = %1, 哈希 = '%2' where 链 = %3")
                              .arg(head.sequence)
                              .arg(head.hash, chainLiteral(trail)));
}

void requireTransaction(Connection &connection, const ChainedTrail &trail)
{
    if (!connection.inTransaction())
        throw QuorixError(QStringLiteral("%1只能与它记录的修改在同一事务中写入").arg(trail.table));
}

// The statement that reads a trail's rows as they are hashed: id, 序号,
// 哈希, the time, then the chained columns. The names come from the fixed
// trails above, never from input.
QString chainedRowsStatement(Engine engine, const ChainedTrail &trail, const QString &condition)
{
    QStringList columns;
    for (const ChainedColumn &column : trail.columns)
        columns << column.name;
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

// Walks the rows up to the head read before; a row beyond it is kept in
// `beyond` for a second look at the head, as a workstation may have written
// it meanwhile.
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
                           QStringLiteral("序号在链头（%1）之后：这一行是在程序之外追加的").arg(m_head.sequence)};
            return false;
        }
        if (sequence > m_expected)
            return fail(id, sequence, missingRows(m_expected, sequence - 1, QStringLiteral("在这一行之前")));
        if (sequence < m_expected)
            return fail(id, sequence,
                        QStringLiteral("序号 %1 重复或倒退：这一行是在程序之外插入的").arg(sequence));
        const QString hash = rowHash(m_trail, sequence, row.value(3).toString(), chainedValues(m_trail, row),
                                     m_previousHash, m_key);
        if (hash != storedHash)
            return fail(id, sequence, QStringLiteral("内容与哈希不符：这一行被修改过，或是在程序之外写入的"));
        m_previousHash = storedHash;
        ++m_expected;
        return true;
    }

    // The end of the chain against its head.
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

    std::optional<ChainBreak> found() const { return m_break; }
    qint64 wholeRows() const { return m_expected - 1; }
    QString lastHash() const { return m_previousHash; }
    std::optional<ChainBreak> beyond() const { return m_beyond; }

private:
    bool fail(const QVariant &id, qint64 sequence, const QString &problem)
    {
        m_break = ChainBreak{m_trail.table, id, sequence, problem};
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
    QString m_previousHash;
    std::optional<ChainBreak> m_break;
    std::optional<ChainBreak> m_beyond;
};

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
    const auto [head, now] = lockHead(connection, trail);
    const qint64 sequence = head.sequence + 1;
    const QString hash = rowHash(trail, sequence, now, values, head.hash, key);

    QStringList columns;
    QStringList parameters;
    QVariantMap bound{
        {QStringLiteral("sequence"), sequence}, {QStringLiteral("time"), now}, {QStringLiteral("hash"), hash}};
    for (qsizetype i = 0; i < trail.columns.size(); ++i) {
        const ChainedColumn &column = trail.columns.at(i);
        const QString parameter = QStringLiteral("c%1").arg(i);
        columns << column.name;
        parameters << QLatin1Char(':') + parameter;
        bound.insert(parameter, normalized(column, values.value(column.name)));
    }
    // Table and column names come from the fixed trails, never from input.
    const QString insert =
        QStringLiteral("insert into %1 (%2, 序号, 时间, 哈希) values (%3, :sequence, %4, :hash)")
            .arg(trail.table, columns.join(QStringLiteral(", ")), parameters.join(QStringLiteral(", ")),
                 timeFromText(connection.engine(), QStringLiteral(":time")));
    if (connection.engine() == Engine::PostgreSql) {
        // The head moves in the statement of the row: one trip.
        return insertRow(connection, insert,
                         QStringLiteral("with added as (%1 returning id, 序号, 哈希), moved as (update 审计链 "
                                        "set 序号 = added.序号, 哈希 = added.哈希 from added where 链 = %2) "
                                        "select id from added")
                             .arg(insert, chainLiteral(trail)),
                         bound);
    }
    const QVariant id = insertRow(connection, insert, QString(), bound);
    moveHead(connection, trail, {sequence, hash});
    return id;
}

void chainEarlierRows(Connection &connection, const ChainedTrail &trail, const QByteArray &key)
{
    requireTransaction(connection, trail);
    Head head = lockHead(connection, trail).first;
    if (head.sequence > 0)
        return;
    QList<std::pair<QVariant, QString>> hashed;
    {
        QSqlQuery rows = execBound(
            connection, chainedRowsStatement(connection.engine(), trail, QStringLiteral("where 哈希 is null")));
        while (rows.next()) {
            ++head.sequence;
            head.hash = rowHash(trail, head.sequence, rows.value(3).toString(), chainedValues(trail, rows),
                                head.hash, key);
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

ChainCheck checkChain(Connection &connection, const ChainedTrail &trail, const QByteArray &key)
{
    const std::optional<Head> head = readHead(connection, trail);
    if (!head)
        return {0, {}, ChainBreak{trail.table, {}, 0, QStringLiteral("审计链中没有这条链的链头")}};
    ChainWalk walk(trail, *head, key);
    {
        QSqlQuery rows = execBound(connection, chainedRowsStatement(connection.engine(), trail, QString()));
        while (rows.next() && walk.step(rows)) {
        }
    }
    walk.finish();
    if (walk.found())
        return {walk.wholeRows(), walk.lastHash(), walk.found()};
    const std::optional<ChainBreak> beyond = walk.beyond();
    if (beyond) {
        const std::optional<Head> now = readHead(connection, trail);
        if (!now || beyond->sequence > now->sequence)
            return {walk.wholeRows(), walk.lastHash(), beyond};
    }
    return {walk.wholeRows(), walk.lastHash(), std::nullopt};
}

QString describeChainBreak(const ChainBreak &found)
{
    if (found.id.isNull())
        return QStringLiteral("%1：%2").arg(found.table, found.problem);
    return QStringLiteral("%1 id %2（序号 %3）：%4")
        .arg(found.table, found.id.toString())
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
