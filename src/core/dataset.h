#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "core/cell_store.h"
#include "core/connection.h"

class BackgroundRead;
class QSqlQuery;
struct StatementWithValues;

/// Refuses, with a plain explanation, a value the engine cannot store as given.
void requireStorable(Engine engine, const QVariant &value);

/// A query or table on the shared connection: a statement of lines with
/// :name parameters, a fully fetched static snapshot with a current row, and
/// the row-editing state machine that writes changed columns back to one
/// declared base table by the row's key. A set may read its rows in the
/// background (setReadsInBackground): it is open with its first rows at once
/// and the rest follow while the event loop runs.
class DataSet : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    Q_ENUM(State)

    explicit DataSet(Connection &connection, QObject *parent = nullptr);
    ~DataSet() override;

    // --- the statement -----------------------------------------------------
    /// Replaces the statement; lines are joined with line breaks. Bindings go.
    void setSql(const QStringList &lines);
    QString sql() const;
    /// Opens the whole table instead of a statement; posts go to it by "id".
    void setTable(const QString &table);
    /// Binds :name (without the colon; names are ASCII). A null QVariant binds
    /// NULL. A name the statement does not have is an error.
    void bind(const QString &name, const QVariant &value);
    /// Where post and delete write: the table and its key field in the result.
    void setUpdateTarget(const QString &table, const QString &keyField = QStringLiteral("id"));
    /// Fields a post also requires to be unchanged since the row was read;
    /// when another workstation changed them, post raises RowChangedElsewhere.
    void setConcurrencyFields(const QStringList &fields);
    /// Writes that belong to every post of this set (a trail row): run in
    /// one transaction with the post's statement, after it and before the set
    /// takes the row's new values, so that storedValue still reads the row as
    /// it was and value as it is posted. `posting` is Edit or Insert. When
    /// the statement or the hook fails, neither stays and the row is still
    /// being edited.
    using PostHook = std::function<void(DataSet &rows, State posting)>;
    void setPostHook(PostHook hook) { m_postHook = std::move(hook); }
    Connection &connection() const { return m_connection; }

    // --- running -----------------------------------------------------------
    /// Runs the statement, fetches every row, makes the first current. When
    /// the set reads in the background it returns once the first rows are
    /// there.
    void open();
    /// Reads the rows of open() on a thread and a connection of their own.
    /// Whatever needs rows that have not arrived yet (recordCount, last,
    /// moving past the rows there, append) waits for them. Inside a
    /// transaction of the connection the set reads on the connection itself,
    /// so that it sees the transaction's own changes.
    void setReadsInBackground(bool background) { m_readsInBackground = background; }
    /// Rows are still arriving.
    bool isReading() const;
    /// Rows there now, a row being inserted included; never waits.
    int fetchedCount() const;
    /// Waits until every row is there.
    void fetchAll();
    void close();
    bool isActive() const { return m_state != State::Inactive; }
    /// false closes; true opens (re-running the statement).
    void setActive(bool active);
    /// Runs a statement that returns no rows; returns the rows affected, or
    /// -1 where the driver does not report them (see noRowAffected).
    int execute();

    // --- the current row ---------------------------------------------------
    void first();
    void last();
    void next();
    void prior();
    /// Makes a row current (posting a changed row first).
    void moveTo(int row);
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    bool isEmpty() const;
    /// Rows of the snapshot, a row being inserted included.
    int recordCount() const;
    /// -1 when there is no row.
    int currentRow() const { return m_current; }

    // --- fields ------------------------------------------------------------
    QStringList fieldNames() const { return m_fieldNames; }
    /// Case-insensitive; -1 when the result has no such field.
    int fieldIndex(const QString &field) const;
    bool hasField(const QString &field) const { return fieldIndex(field) >= 0; }
    /// Current row; NULL reads as empty text.
    QString text(const QString &field) const;
    /// Current row; NULL (or a text that is no number) reads as 0.
    double number(const QString &field) const;
    QVariant value(const QString &field) const;
    /// Current row as stored (read, or last posted), whatever an edit holds;
    /// null while a new row is inserted.
    QVariant storedValue(const QString &field) const;
    /// Any row, by column number of the result (grids, export, printing).
    QVariant valueAt(int row, int column) const;
    QString textAt(int row, int column) const;

    // --- editing -----------------------------------------------------------
    /// Edits the current row; on a set without rows, begins a new row.
    void edit();
    void append();
    /// Writes a field of the row being edited or inserted.
    void setValue(const QString &field, const QVariant &value);
    /// Writes the changed columns to the update target.
    void post();
    /// Drops the editing: the row keeps its stored values.
    void cancel();
    /// Deletes the current row from the database.
    void remove();
    State state() const { return m_state; }
    bool isModified() const;
    /// Posts a changed row, quietly ends an unchanged edit or insert.
    void checkBrowseMode();

Q_SIGNALS:
    /// Another row became current (or the same row after a reset).
    void currentChanged(int row);
    void stateChanged(DataSet::State state);
    /// The rows were replaced: opened, closed, re-read.
    void reset();
    /// A row was added at the end (append or a posted insert).
    void rowInserted(int row);
    /// Rows read in the background were added at the end.
    void rowsAppended(int first, int last);
    /// The rows there while a background read runs; once more, with
    /// isReading() false, when it has ended.
    void readProgress(int rows);
    /// A background read ended early, while the event loop ran (a failure
    /// met by a call that waited for rows raises DatabaseError instead); the
    /// rows that had arrived stay. `text` says how many and why, for the
    /// screen to show.
    void readFailed(const QString &text);
    /// A row was removed.
    void rowRemoved(int row);
    /// Values of a row changed (edit buffer or post).
    void rowChanged(int row);
    /// What the current row shows may have changed: another row became
    /// current, the rows were replaced, or the current row's values changed.
    /// Controls bound to a field follow this one signal.
    void currentValuesChanged();

private:
    struct Binding {
        QString name;
        QVariant value;
    };

    void requireActive() const;
    int requireField(const QString &field) const;
    QVariant currentValue(int column) const;
    void setState(State state);
    void beginEdit(State state);
    void endEdit();
    void postRow();
    void postInsert();
    void postUpdate();
    QStringList placeholders() const;
    StatementWithValues boundStatement() const;
    void exec(QSqlQuery &query) const;
    void setFields(const QStringList &fields);
    void becomeOpen();
    void openInBackground();
    /// Takes the rows that arrived; the read's failure text, once.
    QString takeRows();
    /// The notice of a background read: rows, the end, or a failure.
    void takeArrived();
    /// Waits until `rows` rows are there or the read has ended.
    void pull(int rows);
    /// The same for the const questions: the rows that arrive were part of
    /// the result all along.
    void pull(int rows) const { const_cast<DataSet *>(this)->pull(rows); }
    /// Drops a broken link and raises the statement's error.
    [[noreturn]] void fail(const QSqlQuery &query) const;
    /// Refuses a value the engine cannot store as given.
    void requireStorable(const QVariant &value) const;
    void setCurrent(int row, bool bof, bool eof);
    void placeCurrent(int row);
    QString requireTarget() const;
    int requireKeyColumn() const;
    int runPositional(const QString &statement, const std::vector<QVariant> &values);
    QVariant runInsert(const QString &statement, const std::vector<QVariant> &values, bool wantKey);
    void prepareAndRun(QSqlQuery &query, const QString &statement, const std::vector<QVariant> &values);

    Connection &m_connection;
    QStringList m_lines;
    std::vector<Binding> m_bindings;
    QString m_table;
    QString m_keyField;
    QStringList m_concurrencyFields;
    PostHook m_postHook;

    QStringList m_fieldNames;
    QHash<QString, int> m_fieldByName; // lower-case name -> column
    CellStore m_rows;
    bool m_readsInBackground = false;
    std::unique_ptr<BackgroundRead> m_read; // while rows still arrive

    State m_state = State::Inactive;
    int m_current = -1;
    int m_rowBeforeInsert = -1;
    bool m_eof = true;
    bool m_bof = true;
    std::vector<QVariant> m_buffer; // the row being edited or inserted
    std::vector<bool> m_changed;
};

/// Whether a count of affected rows from DataSet::execute says that the
/// statement matched no row. Only a reported zero does: a driver that does not
/// report the count (-1, as ODBC gives it for SQL Server under SET NOCOUNT ON)
/// says nothing about the rows.
constexpr bool noRowAffected(int affected) { return affected == 0; }
