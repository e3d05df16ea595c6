#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <QVariant>

class Connection;

/// The table that keeps who did what to which request, and when.
inline const QString trailTable = QStringLiteral("审批记录");

/// What was done to a request.
enum class TrailAction { Submission, Change, Deletion, Confirmation, Rejection };

/// The trail's word for it: 提交, 修改, 删除, 确认 or 驳回.
QString trailActionText(TrailAction action);
/// The action of a decision text: one ending in "驳回" rejects, any other
/// (the offered "…确认" and whatever was typed) confirms.
TrailAction decisionAction(const QString &decision);

/// One event of a request's road, as the screen that caused it knows it.
struct TrailEvent {
    QVariant requestKey;    ///< 事物.id
    QString workflow;       ///< 工作流 of the request
    QString employeeNumber; ///< Ygh of the request
    /// The stage acted on: the stage decided; for a change or a delete the
    /// stage the request stood at; 0 for a submission.
    int stage = 0;
    TrailAction action = TrailAction::Submission;
    /// The text stored: the decision as it went into zt<N>; the status (状态)
    /// for a submission, change or delete.
    QString content;
    QString reason;
    /// A substitute's decision: the number of the employee he decided for
    /// (被代理人); empty otherwise.
    QString actedFor;
};

/// Who acted.
struct TrailActor {
    /// The employee number the login found, or the administrator's name.
    QString name;
    /// The login kind: "0" employee, "1" administrator; on a web page the
    /// same after "网页" ("网页0", "网页1").
    QString kind;
};

/// The actor kind of a login kind through quorix-web.
QString webActorKind(const QString &loginKind);
/// Whether an actor kind (操作人类别) is an employee's, on the desktop or the web.
bool isEmployeeActorKind(const QString &actorKind);

/// The person logged in to this run.
TrailActor loggedInActor();

/// The decision trail on one connection. Events are written inside the
/// caller's transaction, so they stand or fall with the change they record.
/// On a database without the trail table (one that was not upgraded) nothing
/// is written and nothing fails; on one with the trail's chain (审计链) each
/// row is chained (trail_chain.h).
class DecisionTrail {
public:
    explicit DecisionTrail(Connection &connection);

    /// Whether the database has the trail table; asked once, then kept.
    bool isAvailable();
    /// Writes the event, stamped with the database's clock. Must run inside a
    /// transaction of the connection; throws DatabaseError when the write fails.
    /// A trail without the column 被代理人 keeps the rest of the event.
    void record(const TrailEvent &event, const TrailActor &actor = loggedInActor());

    /// After a commit that was cut off, on the connection made again:
    /// whether the event recorded last is in the database, so whether the
    /// transaction that wrote it was committed. Nothing when no event was
    /// recorded (a database without the trail table) or the engine does not
    /// tell the row's number (SQL Server).
    std::optional<bool> holdsLastRecorded();

private:
    struct RecordedEvent {
        QVariant id;
        TrailEvent event;
        TrailActor actor;
    };

    Connection &m_connection;
    std::optional<bool> m_available;
    std::optional<bool> m_keepsActedFor;
    std::optional<bool> m_chained;
    std::optional<RecordedEvent> m_lastRecorded;
};

/// Whether the connected database has the trail table.
bool hasTrailTable(Connection &connection);
