#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include "core/connection.h"

// The trails (审批记录, 设置记录) are hash chains: each row carries its place
// in the chain (序号) and a hash (哈希) over its own fields, its time and the
// hash of the row before it. The chain's head (审计链: one row per trail with
// the last 序号 and 哈希) is locked by every writer first, so two
// workstations writing at once take their turns and cannot fork the chain.
// With [audit] key= set the hash is keyed: without the key nobody can make a
// changed chain whole again.

/// The table of the chains' heads.
inline const QString chainHeadTable = QStringLiteral("审计链");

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

/// Appends one row to the trail's chain inside the caller's transaction:
/// locks the head, stamps the row with the database's clock, the next 序号
/// and its hash, and moves the head on. `values` holds the trail's columns
/// by name (a missing one is written as null). Returns the row's id, or
/// nothing on SQL Server, whose driver does not tell it. On PostgreSQL the
/// locked read and the row with the head's move are two trips to the server.
QVariant appendChained(Connection &connection, const ChainedTrail &trail, const QVariantMap &values,
                       const QByteArray &key = auditKey());

/// The same row without chain, on a database upgraded before the chains:
/// only the columns `values` holds are written.
QVariant appendUnchained(Connection &connection, const ChainedTrail &trail, const QVariantMap &values);

/// Chains the rows that carry no hash yet, in the order of their id, when
/// the chain is still empty: the rows written before the chain existed form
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
};

/// What a walk of a chain found.
struct ChainCheck {
    /// The rows found whole, from the chain's start.
    qint64 wholeRows = 0;
    /// The hash of the last of them: noted down elsewhere, it shows later
    /// whether the newest rows were taken away together with the head.
    QString lastHash;
    /// The first break; nothing when the chain is whole.
    std::optional<ChainBreak> broken;
};

/// Walks the trail's chain from its start to its head and returns the first
/// break. A row beyond the head counts as one written outside the program
/// unless the head, read again, has reached it meanwhile.
ChainCheck checkChain(Connection &connection, const ChainedTrail &trail, const QByteArray &key = auditKey());

/// The break as one line: "审批记录 id 12（序号 12）：…".
QString describeChainBreak(const ChainBreak &found);
/// What a walk found, as verify and the trails' screens say it.
QString describeChainCheck(const ChainCheck &check);
/// The state of the trail's chain on this database, walked now: whole,
/// broken (where), or not there on a database not upgraded that far.
QString chainStateText(Connection &connection, const ChainedTrail &trail);
