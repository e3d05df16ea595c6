#pragma once

#include <utility>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include "support/test_database.h"

class QWidget;

// What the fault tests share: a database with the program's data module on
// it, the state of every table, and typing into a screen's text boxes as a
// user pasting text does.
namespace faults {

/// The tables of the schema.
extern const QStringList kTables;

/// A fresh database of the engine with the data module on it.
struct Office {
    explicit Office(TestEngine engine) : db(engine), module(db) {}

    /// Runs a statement; false when the engine refuses it (a value longer
    /// than its column, say), so a case can tell what could be stored.
    bool seed(const QString &sql, const QVariantMap &bindings = {});
    /// Whether a text can be stored in a column as it is: any text on
    /// SQLite; on PostgreSQL one that fits the column and holds no NUL.
    bool storable(const QString &table, const QString &column, const QString &text);

    TestDatabase db;
    TestDataModule module;
};

/// Every row of every table, each table's rows sorted.
using Tables = QMap<QString, QStringList>;
Tables allRows(TestDatabase &db);

/// The values of one column over the rows that `after` has and `before`
/// has not (rows keep their order of the query).
QStringList addedValues(TestDatabase &db, const QString &table, const QString &column, const QStringList &before);
/// Every value of a column, NULL as "<null>".
QStringList columnValues(TestDatabase &db, const QString &table, const QString &column);

/// Puts the text into every box of the screen that a user can type into
/// (enabled, shown, not read-only; combo boxes only when editable), as a
/// paste over the whole box. Returns the object names of the boxes filled,
/// sorted (a combo box by its own name).
QStringList pasteIntoEveryBox(QWidget &screen, const QString &text);

/// The hostile texts, each with the name of its case.
QList<std::pair<QString, QString>> hostileTexts();
/// The column "text" and one row for each hostile text.
void addHostileTexts();

} // namespace faults
