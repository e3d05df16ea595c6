#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QList>
#include <QString>

#include "core/decision_trail.h"

class Connection;
class DataSet;

/// The table that keeps who changed what decides who approves what.
inline const QString settingsTrailTable = QStringLiteral("设置记录");

/// What was changed: 工作流 (a workflow definition, by name), 职务 (a
/// position, by name), 管理员 (an administrator account, by name) or 员工
/// (an employee's position or validity, by number).
enum class SettingObject { Workflow, Position, Administrator, Employee };
enum class SettingAction { Addition, Change, Deletion };

/// The trail's words: 工作流, 职务, 管理员, 员工; 增加, 修改, 删除.
QString settingObjectText(SettingObject object);
QString settingActionText(SettingAction action);

/// The values of a setting as the trail keeps them, field by field in
/// order: "名称=请假；t1=组长；t2=经理".
using SettingValues = QList<std::pair<QString, QString>>;
QString settingValuesText(const SettingValues &values);

/// One change of a setting: the values before (empty for an addition) and
/// after (empty for a deletion).
struct SettingChange {
    SettingObject object = SettingObject::Workflow;
    QString key;
    SettingAction action = SettingAction::Change;
    SettingValues before;
    SettingValues after;
};

/// Writes the change to 设置记录, stamped with the database's clock and
/// chained, inside the caller's transaction; a change whose values stayed as
/// they were is not written. On a database without 设置记录 nothing is
/// written.
void recordSettingChange(Connection &connection, const SettingChange &change,
                         const TrailActor &actor = loggedInActor());

/// What a change wrote: nothing when it found nothing to change.
using SettingWrite = std::function<std::optional<SettingChange>()>;

/// Runs the change and its trail row in one transaction of the connection:
/// `change` writes and returns what it changed; when it throws, or the trail
/// row cannot be written, neither stays.
void changeAndRecord(Connection &connection, const SettingWrite &change);
/// The same for a change posted through a data set: when the transaction
/// fails after the post went through, the set is read again, so that it
/// does not show what the database does not hold.
void postAndRecord(Connection &connection, DataSet &rows, const SettingWrite &change);

/// Records every post of the set's rows in 设置记录, in the post's own
/// transaction (DataSet::setPostHook): a row edited as a change of `object`
/// keyed by `keyField` as it was read, a row inserted as an addition keyed
/// by its new value, each with `fields` before and after. A post that fails
/// records nothing, and one whose trail row fails does not stay.
void recordPostsOf(DataSet &rows, SettingObject object, const QString &keyField, const QStringList &fields);

/// The fields of the data set's current row as they were read (before any
/// edit), and as they are now (in the edit buffer).
SettingValues storedSettingValues(const DataSet &rows, const QStringList &fields);
SettingValues currentSettingValues(const DataSet &rows, const QStringList &fields);
