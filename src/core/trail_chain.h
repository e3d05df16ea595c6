#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include "core/connection.h"

// The trails (审批记录, 设置记录) are hash chains: each row carries its place
// in the chain (序号) and a hash (哈希) over its own fields, its time and the
// hash of the row before it in its lane. A chain runs in lanes (道), each with
// a head in 审计链 (the last 序号 and 哈希 of the lane): a writer locks the
// head of the lane it writes, so two workstations writing one lane at once
// take their turns and cannot fork it, while those writing other lanes need
// not wait. Lane 0 is the chain as it was before it had lanes; SQLite and SQL
// Server write lane 0 alone.
// With [audit] key= set the hash is keyed: without the key nobody can make a
// changed chain whole again.

/// The table of the chains' heads.
inline const QString chainHeadTable = QStringLiteral("审计链");

/// How many lanes each chain has.
constexpr int chainLanes = 16;

/// One column a row's hash covers.
struct ChainedColumn {
    QString name;
    /// Whole numbers are hashed as decimal text, whatever type a driver reads.
    bool number = false;
};

/// A hash-chained trail: its table, which is also the chain's name in
/// 审计链, and the columns each row's hash covers besides 序号 and 时间.
struct ChainedTrail {
    QString table;
    QList<ChainedColumn> columns;
};

/// The decision trail 审批记录.
const ChainedTrail &decisionChain();
/// The settings trail 设置记录.
const ChainedTrail &settingsChain();

/// The key of [audit] key= as bytes: empty when not set. Read from
/// SysConfig.ini at the first call, then kept; throws QuorixError when the
/// key is not 16 to 64 bytes long.
QByteArray auditKey();
/// Reads [audit] again at the next call of auditKey() (tests that write
/// another SysConfig.ini).
void forgetAuditKey();

/// Whether the database has the chains (upgraded that far).
bool hasChains(Connection &connection);

/// A lane's name in 审计链: the trail's table for lane 0, "审批记录/3" for lane 3.
QString chainLaneName(const ChainedTrail &trail, int lane);

/// Appends one row to the trail's chain inside the caller's transaction:
/// locks the head of a lane, stamps the row with the database's clock, the
/// lane's next 序号 and its hash, and moves the head on. `values` holds the
/// trail's columns by name (a missing one is written as null). Returns the
/// row's id, or nothing on SQL Server, whose driver does not tell it. On
/// PostgreSQL a link that writes the lane it wrote last, while nobody else
/// does, writes the row in one trip; otherwise the lane's locked read comes
/// first.
QVariant appendChained(Connection &connection, const ChainedTrail &trail, const QVariantMap &values,
                       const QByteArray &key = auditKey());

/// The same row without chain, on a database upgraded before the chains:
/// only the columns `values` holds are written.
QVariant appendUnchained(Connection &connection, const ChainedTrail &trail, const QVariantMap &values);

/// Chains the rows that carry no hash yet, in the order of their id, into
/// lane 0 when every lane of the chain is still empty: the rows written before the chain existed form
/// its start. Once the chain has begun, a row without hash is one written
/// outside the program and stays as it is, for verify to find.
void chainEarlierRows(Connection &connection, const ChainedTrail &trail, const QByteArray &key = auditKey());

/// The first place where a chain is no longer what the program wrote.
struct ChainBreak {
    QString table;
    /// The row's key (id); null when rows are missing at the chain's end.
    QVariant id;
    /// The row's 序号 as stored; without a row, the first one missing or the last one.
    qint64 sequence = 0;
    /// What no longer matches, in Chinese.
    QString problem;
    /// The lane (道) of the break.
    int lane = 0;
};

/// What a walk of a chain found.
struct ChainCheck {
    /// The rows found whole, from the chain's start.
    qint64 wholeRows = 0;
    /// The hash of the newest of them: noted down elsewhere, it shows later
    /// whether the newest rows were taken away together with their head.
    QString lastHash;
    /// The first break; nothing when the chain is whole.
    std::optional<ChainBreak> broken;
};

/// Walks every lane of the trail's chain from its start to its head and
/// returns the first break. A row beyond its lane's head counts as one
/// written outside the program unless the head, read again, has reached it
/// meanwhile.
ChainCheck checkChain(Connection &connection, const ChainedTrail &trail, const QByteArray &key = auditKey());

/// The break as one line: "审批记录 id 12（序号 12）：…", with the lane
/// after the first: "审批记录 id 12（第 3 道，序号 4）：…".
QString describeChainBreak(const ChainBreak &found);
/// What a walk found, as verify and the trails' screens say it.
QString describeChainCheck(const ChainCheck &check);
/// The state of the trail's chain on this database, walked now: whole,
/// broken (where), or not there on a database not upgraded that far.
QString chainStateText(Connection &connection, const ChainedTrail &trail);
