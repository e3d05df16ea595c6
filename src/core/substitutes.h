#pragma once

#include <optional>

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include "core/decision_trail.h"

class Connection;

/// The table of the substitutes: who decides for an absent employee, from
/// which day to which.
inline const QString substitutesTable = QStringLiteral("代理设置");

/// The server's date today, by which substitutions begin and end.
QDate serverToday(Connection &connection);

/// Whether the connected database has the substitutes table.
bool hasSubstitutesTable(Connection &connection);

/// One substitution as 代理设置 keeps it.
struct Substitution {
    QVariant key;           ///< 代理设置.id
    QString absent;         ///< Ygh of the absent employee
    QString absentName;     ///< his Xm; empty when unknown
    QString substitute;     ///< 代理人: Ygh of the employee who decides for him
    QString substituteName; ///< the substitute's Xm
    QDate from;             ///< first day (the server's date)
    QDate to;               ///< last day
    QString setBy;          ///< 设置人
    QString setAt;          ///< 设置时间, local "yyyy-mm-dd hh:mm:ss"
    QString endedBy;        ///< 提前结束人; empty unless ended early
    QString endedAt;        ///< 提前结束时间
    /// 状态 as the screen shows it: 未开始, 进行中, 已结束 or 已提前结束.
    QString state;
};

/// The substitutions an actor may see, newest first: an administrator sees
/// everybody's; an employee those where he is the absent one or the substitute.
QList<Substitution> substitutionsFor(Connection &connection, const TrailActor &actor);

/// What the screen asks to store.
struct SubstitutionRequest {
    QString absent;     ///< the absent employee's number (an employee: his own)
    QString substitute; ///< the substitute's number
    QDate from;
    QDate to;
};

/// Stores the substitution for `actor`, who set it now. Nothing is stored
/// and the reason is returned ("代理人不是有效的员工。" and the like) when an
/// employee sets one for somebody else, the absent employee is unknown, the
/// substitute is no valid employee or the absent one himself, the dates are
/// missing, in the wrong order or already past, or the absent employee
/// already has a substitute on one of the days.
std::optional<QString> setSubstitution(Connection &connection, const SubstitutionRequest &request,
                                       const TrailActor &actor);

/// Ends a substitution that has not ended yet, from now on, and keeps who
/// ended it and when. Only the absent employee and an administrator may end
/// one; otherwise, or when it is already over, the reason is returned.
std::optional<QString> endSubstitutionEarly(Connection &connection, const QVariant &key, const TrailActor &actor);

/// An absent employee whose stages a substitute decides today.
struct StandIn {
    QString absent;     ///< his number
    QString absentName; ///< his name
    QString position;   ///< his 职务, compared exactly as the stage test compares it
};

/// The substitutions that let `substitute` decide today: in their dates, not
/// ended early, the absent employee valid (yxbz = 1), and the substitute not
/// away himself. Empty without the substitutes table.
QList<StandIn> runningStandIns(Connection &connection, const QString &substitute);

/// The stage test's answer for a substitute at a stage whose position is not
/// his own.
struct StandInStanding {
    /// Whether a substitution lets him decide it.
    bool holds = false;
    /// Holding: the employee he decides for.
    QString actedFor;
    /// Not holding although a substitution names the position: why not, in
    /// the words of the stage test's notice. Empty when no substitution of his
    /// names it.
    QString refusal;
};

/// Whether `substitute` decides, as a substitute, the request of
/// `requestEmployee` at a stage whose position is `position`, under the rules
/// of this run: self_approval=0 lets nobody decide his own request, nor the
/// request of the employee he stands in for.
StandInStanding standInStanding(Connection &connection, const QString &substitute, const QString &position,
                                const QString &requestEmployee);

/// The employees who may decide, as substitutes, the request of
/// `requestEmployee` at a stage of `position` today: the numbers of those for
/// whom standInStanding holds.
QStringList substitutesDeciding(Connection &connection, const QString &position, const QString &requestEmployee);
