/*
 * Writes trail rows for changed settings so that a change and its row stand or fall together. A
 * change reaches recordSettingChange by two ways: changeAndRecord and postAndRecord open the
 * transaction and record what the callback returns, while recordPostsOf hangs the recording on the
 * data set's own post. Both need the values from before the change, which the data set still holds
 * as stored values while the post hook runs.
 */
#include "core/settings_trail.h"

#include "core/connection.h"
#include "core/dataset.h"
#include "core/errors.h"
#include "core/schema.h"
#include "core/trail_chain.h"

namespace {

// An empty text becomes a typed null, so an addition has NULL in 修改前 and a deletion NULL in 修改后.
QVariant textOrNull(const QString &text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

} // namespace

QString settingObjectText(SettingObject object)
{
    switch (object) {
    case SettingObject::Workflow: return QStringLiteral("工作流");
    case SettingObject::Position: return QStringLiteral("职务");
    case SettingObject::Administrator: return QStringLiteral("管理员");
    case SettingObject::Employee: return QStringLiteral("员工");
    }
    return {};
}

QString settingActionText(SettingAction action)
{
    switch (action) {
    case SettingAction::Addition: return QStringLiteral("增加");
    case SettingAction::Change: return QStringLiteral("修改");
    case SettingAction::Deletion: return QStringLiteral("删除");
    }
    return {};
}

QString settingValuesText(const SettingValues &values)
{
    QStringList fields;
    for (const auto &[name, value] : values)
        fields << name + QLatin1Char('=') + value;
    return fields.join(QStringLiteral("；"));
}

void recordSettingChange(Connection &connection, const SettingChange &change, const TrailActor &actor)
{
    // Outside a transaction the row could stay while the change is rolled back, or the other way
    // round, so the call is refused before anything is written.
    if (!connection.inTransaction())
        throw QuorixError(QStringLiteral("设置记录只能与它记录的修改在同一事务中写入"));
    // Only a Change is compared; an addition or a deletion is recorded even when both value lists
    // are empty.
    if (change.action == SettingAction::Change && change.before == change.after)
        return;
    const QList<bool> found = hasTables(connection, {settingsTrailTable, chainHeadTable});
    if (!found.at(0))
        return;
    const QVariantMap values{{QStringLiteral("对象"), settingObjectText(change.object)},
                             {QStringLiteral("键"), change.key},
                             {QStringLiteral("动作"), settingActionText(change.action)},
                             {QStringLiteral("修改前"), textOrNull(settingValuesText(change.before))},
                             {QStringLiteral("修改后"), textOrNull(settingValuesText(change.after))},
                             {QStringLiteral("操作人"), actor.name},
                             {QStringLiteral("操作人类别"), actor.kind}};
    // Without the table of chain heads the row is still written, but unchained.
    if (found.at(1))
        appendChained(connection, settingsChain(), values);
    else
        appendUnchained(connection, settingsChain(), values);
}

void changeAndRecord(Connection &connection, const SettingWrite &change)
{
    connection.transaction([&] {
        // An empty result writes no row and is no failure: the transaction ends normally.
        if (const std::optional<SettingChange> written = change())
            recordSettingChange(connection, *written);
    });
}

void postAndRecord(Connection &connection, DataSet &rows, const SettingWrite &change)
{
    // Set only after the callback returned. If the callback itself throws, it stays false and the
    // rows are not read again, which leaves an edit in progress alone.
    bool posted = false;
    try {
        changeAndRecord(connection, [&] {
            std::optional<SettingChange> written = change();
            posted = true;
            return written;
        });
    } catch (...) {
        // Only a post the rollback took back leaves the set showing what
        // the database does not hold.
        if (posted && rows.state() == DataSet::State::Browse) {
            rows.close();
            rows.open();
        }
        throw;
    }
}

void recordPostsOf(DataSet &rows, SettingObject object, const QString &keyField, const QStringList &fields)
{
    // The lambda copies its captures because the hook runs at later posts, after this call has
    // returned.
    rows.setPostHook([object, keyField, fields](DataSet &posted, DataSet::State posting) {
        SettingChange change{
            object, posted.text(keyField), SettingAction::Addition, {}, currentSettingValues(posted, fields)};
        if (posting == DataSet::State::Edit) {
            // An edited row is keyed by its stored value: renaming 组长 to 主管 is recorded under 组长,
            // and the new name shows in the values after if keyField is among the fields.
            change.key = posted.storedValue(keyField).toString();
            change.action = SettingAction::Change;
            change.before = storedSettingValues(posted, fields);
        }
        recordSettingChange(posted.connection(), change);
    });
}

SettingValues storedSettingValues(const DataSet &rows, const QStringList &fields)
{
    SettingValues values;
    for (const QString &field : fields)
        values.append({field, rows.storedValue(field).toString()});
    return values;
}

SettingValues currentSettingValues(const DataSet &rows, const QStringList &fields)
{
    SettingValues values;
    for (const QString &field : fields)
        values.append({field, rows.text(field)});
    return values;
}
