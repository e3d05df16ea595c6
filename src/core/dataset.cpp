/*
 * Runs a statement, keeps its rows in m_rows and writes edits of one row at a time back to a
 * table. open() reads on the shared connection or starts a BackgroundRead, whose rows enter
 * through takeRows(), called on its arrived signal or by pull() when a caller needs rows not there
 * yet. Edits live in m_buffer and m_changed until post() turns them into an update or insert, and
 * m_rows takes them only after the statement has succeeded. Moves go through checkBrowseMode(), so
 * leaving a changed row posts it first and a failed post stops the move.
 */
#include "core/dataset.h"

#include <limits>

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "core/background_read.h"
#include "core/connection.h"
#include "core/errors.h"
#include "core/statement.h"

namespace {

// The largest int, so that pull(kEveryRow) goes on until the reader is gone rather than until a
// count is reached.
constexpr int kEveryRow = std::numeric_limits<int>::max();

QString readFailureText(int rows, const QString &failure)
{
    // The database's text is inserted last, so a %1 inside it is not taken for a placeholder.
    return QStringLiteral("数据没有读完，只显示了已读到的 %1 条记录。\n\n数据库的信息：%2").arg(rows).arg(failure);
}

} // namespace

DataSet::DataSet(Connection &connection, QObject *parent) : QObject(parent), m_connection(connection)
{
    // currentValuesChanged is sent from these three connections alone, so code that moves or
    // changes a row need not send it. Opening a set sends it twice, once for reset and once for
    // currentChanged.
    connect(this, &DataSet::currentChanged, this, &DataSet::currentValuesChanged);
    connect(this, &DataSet::reset, this, &DataSet::currentValuesChanged);
    connect(this, &DataSet::rowChanged, this, [this](int row) {
        if (row == m_current)
            Q_EMIT currentValuesChanged();
    });
}

// Defined here, where BackgroundRead is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete m_read.
DataSet::~DataSet() = default;

// --- the statement ---------------------------------------------------------

void DataSet::setSql(const QStringList &lines)
{
    m_lines = lines;
    m_bindings.clear();
}

QString DataSet::sql() const { return m_lines.join(u'\n'); }

void DataSet::setTable(const QString &table)
{
    setSql({QStringLiteral("select * from ") + table});
    setUpdateTarget(table, QStringLiteral("id"));
}

QStringList DataSet::placeholders() const { return placeholderNames(sql()); }

// Names match without regard to case, and the statement's own spelling is stored. With :Id in the
// statement, binding "ID" and then "id" leaves one Binding, named Id, with the second value.
void DataSet::bind(const QString &name, const QVariant &value)
{
    const QStringList names = placeholders();
    auto found = std::find_if(names.begin(), names.end(),
                              [&](const QString &n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
    if (found == names.end())
        throw QuorixError(QStringLiteral("语句中没有参数“%1”").arg(name));
    for (Binding &binding : m_bindings) {
        if (binding.name.compare(name, Qt::CaseInsensitive) == 0) {
            binding.value = value;
            return;
        }
    }
    m_bindings.push_back({*found, value});
}

void DataSet::setUpdateTarget(const QString &table, const QString &keyField)
{
    m_table = table;
    m_keyField = keyField;
}

void DataSet::setConcurrencyFields(const QStringList &fields) { m_concurrencyFields = fields; }

// --- running ---------------------------------------------------------------

void DataSet::fail(const QSqlQuery &query) const
{
    // Copied first, because the check that follows may drop the link.
    const QSqlError error = query.lastError();
    m_connection.checkAfterFailure();
    throw databaseError(error);
}

void requireStorable(Engine engine, const QVariant &value)
{
    // PostgreSQL text holds no NUL character, and its driver would cut the
    // statement short at one.
    if (engine == Engine::PostgreSql && value.typeId() == QMetaType::QString
        && value.toString().contains(QChar(u'\0'))) {
        throw DatabaseError(QStringLiteral("输入的内容含有数据库不能保存的空字符（U+0000），没有执行。"
                                           "请删除这个字符后再试。"));
    }
}

void DataSet::requireStorable(const QVariant &value) const { ::requireStorable(m_connection.engine(), value); }

// Gives each name its value in the order of statement.names. A parameter nobody bound goes as a
// null QVariant. Values are checked here, before the statement runs or a background read is
// created.
StatementWithValues DataSet::boundStatement() const
{
    StatementWithValues statement{sql(), placeholders(), {}};
    for (const QString &name : statement.names) {
        QVariant value;
        for (const Binding &binding : m_bindings) {
            if (binding.name.compare(name, Qt::CaseInsensitive) == 0)
                value = binding.value;
        }
        requireStorable(value);
        statement.values.push_back(value);
    }
    return statement;
}

void DataSet::exec(QSqlQuery &query) const
{
    if (!execWithValues(query, boundStatement()))
        fail(query);
}

// Empties m_rows for the new column count and rebuilds the name lookup. When names repeat, the
// later column wins: for id, name, ID a lookup of "id" gives column 2.
void DataSet::setFields(const QStringList &fields)
{
    m_fieldNames = fields;
    m_fieldByName.clear();
    for (qsizetype i = 0; i < fields.size(); ++i)
        m_fieldByName.insert(fields[i].toLower(), int(i));
    m_rows.reset(int(fields.size()));
}

void DataSet::open()
{
    if (isActive())
        return;
    if (m_readsInBackground && !m_connection.inTransaction()) {
        openInBackground();
        return;
    }
    m_connection.ensureOpen();
    QSqlQuery query(m_connection.database());
    // Has to be set before the query is executed. The rows are read once, front to back, and
    // copied into m_rows, so the driver need not keep them for stepping back.
    query.setForwardOnly(true);
    exec(query);

    const QSqlRecord record = query.record();
    QStringList fields;
    for (int i = 0; i < record.count(); ++i)
        fields.append(record.fieldName(i));
    setFields(fields);
    while (query.next())
        m_rows.appendFrom(query);
    // next() returns false at the end and on an error alike; only lastError() tells them apart. On
    // an error the partial rows are dropped and the set stays Inactive.
    if (query.lastError().isValid()) {
        m_rows.reset(0);
        fail(query);
    }
    becomeOpen();
}

// Last step of both ways of opening. All members are set before the first signal, so slots see a
// finished state. A background read may get here with no rows yet: the current row is then -1
// until takeRows() places it.
void DataSet::becomeOpen()
{
    m_state = State::Browse;
    m_current = m_rows.rowCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = m_rows.rowCount() == 0;
    Q_EMIT reset();
    Q_EMIT stateChanged(m_state);
    Q_EMIT currentChanged(m_current);
}

// Waits only for the field names and the first batch. A failure up to that point raises an error
// and leaves the set Inactive, whereas a later one, met in takeRows(), keeps the rows already
// read.
void DataSet::openInBackground()
{
    auto read = std::make_unique<BackgroundRead>(m_connection.settings(), boundStatement());
    try {
        setFields(read->waitForStart());
    } catch (const DatabaseError &) {
        m_connection.checkAfterFailure();
        throw;
    }
    const BackgroundRead::Taken taken = read->take(m_rows);
    if (!taken.failure.isEmpty()) {
        m_rows.reset(0);
        m_connection.checkAfterFailure();
        throw DatabaseError(taken.failure);
    }
    // A result that ended with the first batch needs no reader, so m_read stays null and
    // isReading() is false from the start.
    if (!taken.ended) {
        m_read = std::move(read);
        connect(m_read.get(), &BackgroundRead::arrived, this, &DataSet::takeArrived);
    }
    becomeOpen();
    Q_EMIT readProgress(m_rows.rowCount());
}

bool DataSet::isReading() const { return m_read != nullptr; }

// The row being inserted lives in m_buffer, not in m_rows, hence the extra one: 5 stored rows
// count as 6 during an insert.
int DataSet::fetchedCount() const { return m_rows.rowCount() + (m_state == State::Insert ? 1 : 0); }

// Moves what the reader holds into m_rows and tells listeners. With 20 rows there and 30 arriving,
// rowsAppended carries 20 and 49. The reader is let go before the signals, so a slot that asks
// isReading() gets the new answer.
QString DataSet::takeRows()
{
    const int before = m_rows.rowCount();
    const BackgroundRead::Taken taken = m_read->take(m_rows);
    if (taken.ended)
        m_read.reset();
    if (taken.rows > 0) {
        Q_EMIT rowsAppended(before, before + taken.rows - 1);
        // The set was opened before its first row came, so that row becomes current now.
        if (m_current < 0)
            placeCurrent(before);
    }
    if (taken.rows > 0 || taken.ended)
        Q_EMIT readProgress(m_rows.rowCount());
    if (taken.failure.isEmpty())
        return {};
    m_connection.checkAfterFailure();
    return readFailureText(m_rows.rowCount(), taken.failure);
}

void DataSet::takeArrived()
{
    // close() or a pull() may have let go of the reader already.
    if (!m_read)
        return;
    const QString failure = takeRows();
    if (!failure.isEmpty())
        Q_EMIT readFailed(failure);
}

// Does nothing when no reader is left, so callers may ask for more rows than exist and must
// compare with fetchedCount() afterwards. A failure is thrown to the waiting caller instead of
// going out as readFailed.
void DataSet::pull(int rows)
{
    while (m_read && m_rows.rowCount() < rows) {
        m_read->waitForMore();
        const QString failure = takeRows();
        if (!failure.isEmpty())
            throw DatabaseError(failure);
    }
}

void DataSet::fetchAll() { pull(kEveryRow); }

// An edit in progress is dropped, not posted. Letting go of m_read first ends the set's interest
// in rows still to come. Signals go out last, when the set already reads as closed.
void DataSet::close()
{
    if (!isActive())
        return;
    m_read.reset();
    m_buffer.clear();
    m_changed.clear();
    m_rows.reset(0);
    m_fieldNames.clear();
    m_fieldByName.clear();
    m_state = State::Inactive;
    m_current = -1;
    m_bof = m_eof = true;
    Q_EMIT reset();
    Q_EMIT stateChanged(m_state);
    Q_EMIT currentChanged(m_current);
}

void DataSet::setActive(bool active)
{
    if (active)
        open();
    else
        close();
}

// Uses the same bindings as open() but leaves rows, state and current row alone, so it also works
// on a closed set.
int DataSet::execute()
{
    m_connection.ensureOpen();
    QSqlQuery query(m_connection.database());
    exec(query);
    return query.numRowsAffected();
}

// --- the current row -------------------------------------------------------

void DataSet::requireActive() const
{
    if (!isActive())
        throw DataSetClosed();
}

// For moves between existing rows: currentChanged is sent only when the number differs, while the
// bof and eof flags are updated regardless.
void DataSet::setCurrent(int row, bool bof, bool eof)
{
    const bool moved = row != m_current;
    m_current = row;
    m_bof = bof;
    m_eof = eof;
    if (moved)
        Q_EMIT currentChanged(m_current);
}

void DataSet::placeCurrent(int row)
{
    // After a row went away the same number may name another row: always tell.
    m_current = row;
    m_bof = false;
    m_eof = row < 0;
    Q_EMIT currentChanged(m_current);
}

void DataSet::first()
{
    requireActive();
    checkBrowseMode();
    setCurrent(isEmpty() ? -1 : 0, true, isEmpty());
}

void DataSet::last()
{
    requireActive();
    checkBrowseMode();
    // Waits for the whole result through recordCount(). An empty set gives row -1 with both flags
    // true.
    setCurrent(recordCount() - 1, isEmpty(), true);
}

void DataSet::next()
{
    requireActive();
    checkBrowseMode();
    // The following row has index m_current + 1, so m_current + 2 rows must be there. On row 2 of
    // a three-row set this asks for 4, waits for the end of the read, finds 3 and sets eof while
    // row 2 stays current.
    pull(m_current + 2);
    if (m_current + 1 < fetchedCount())
        setCurrent(m_current + 1, false, false);
    else
        m_eof = true;
}

void DataSet::prior()
{
    requireActive();
    checkBrowseMode();
    if (m_current > 0)
        setCurrent(m_current - 1, false, false);
    else
        m_bof = true;
}

void DataSet::moveTo(int row)
{
    requireActive();
    pull(row + 1);
    // Moving to the current row returns before checkBrowseMode(), so it does not post an edit in
    // progress. Numbers out of range are ignored.
    if (row == m_current || row < 0 || row >= fetchedCount())
        return;
    checkBrowseMode();
    if (row >= fetchedCount()) // posting or ending an insert may shrink the set
        row = fetchedCount() - 1;
    setCurrent(row, false, false);
}

// Const, yet it may wait for the first row, raise the read's failure and send signals through
// pull(); fetchedCount() does none of this.
bool DataSet::isEmpty() const
{
    pull(1);
    return fetchedCount() == 0;
}

int DataSet::recordCount() const
{
    pull(kEveryRow);
    return fetchedCount();
}

// --- fields ----------------------------------------------------------------

int DataSet::fieldIndex(const QString &field) const { return m_fieldByName.value(field.toLower(), -1); }

int DataSet::requireField(const QString &field) const
{
    const int column = fieldIndex(field);
    if (column < 0)
        throw FieldNotFound(field);
    return column;
}

QVariant DataSet::currentValue(int column) const
{
    if (m_current < 0)
        return {};
    return valueAt(m_current, column);
}

QVariant DataSet::valueAt(int row, int column) const
{
    // This has to come before the range check: a row being inserted has the number
    // m_rows.rowCount(), which m_rows does not hold.
    if (row == m_current && (m_state == State::Edit || m_state == State::Insert))
        return m_buffer[std::size_t(column)];
    if (row < 0 || row >= m_rows.rowCount())
        return {};
    return m_rows.value(row, column);
}

QString DataSet::textAt(int row, int column) const
{
    if (row == m_current && (m_state == State::Edit || m_state == State::Insert))
        return CellStore::displayText(m_buffer[std::size_t(column)]);
    if (row < 0 || row >= m_rows.rowCount())
        return {};
    return m_rows.text(row, column);
}

QString DataSet::text(const QString &field) const
{
    requireActive();
    const int column = requireField(field);
    return m_current < 0 ? QString() : textAt(m_current, column);
}

double DataSet::number(const QString &field) const
{
    requireActive();
    const QVariant v = currentValue(requireField(field));
    bool ok = false;
    const double result = v.toDouble(&ok);
    return ok ? result : 0.0;
}

QVariant DataSet::value(const QString &field) const
{
    requireActive();
    return currentValue(requireField(field));
}

QVariant DataSet::storedValue(const QString &field) const
{
    requireActive();
    const int column = requireField(field);
    // A row being inserted has nothing stored yet.
    if (m_state == State::Insert || m_current < 0 || m_current >= m_rows.rowCount())
        return {};
    return m_rows.value(m_current, column);
}

// --- editing ---------------------------------------------------------------

bool DataSet::isModified() const { return std::find(m_changed.begin(), m_changed.end(), true) != m_changed.end(); }

void DataSet::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(m_state);
}

// Starts with every flag unchanged. An edit copies the stored values into the buffer, while an
// insert starts with nulls. The state changes last, so stateChanged finds the buffer filled.
void DataSet::beginEdit(State state)
{
    const int columns = int(m_fieldNames.size());
    m_buffer.assign(std::size_t(columns), QVariant());
    m_changed.assign(std::size_t(columns), false);
    if (state == State::Edit) {
        for (int column = 0; column < columns; ++column)
            m_buffer[std::size_t(column)] = m_rows.value(m_current, column);
    }
    setState(state);
}

// Does not touch m_rows or the current row; callers store the buffer before this clears it and
// send the row signals after it.
void DataSet::endEdit()
{
    m_buffer.clear();
    m_changed.clear();
    setState(State::Browse);
}

void DataSet::edit()
{
    requireActive();
    if (m_state != State::Browse)
        return;
    if (isEmpty()) {
        append();
        return;
    }
    beginEdit(State::Edit);
}

void DataSet::append()
{
    requireActive();
    // The new row goes after the last one, so every row must be there.
    fetchAll();
    checkBrowseMode();
    // Remembered for cancel(), and only after checkBrowseMode(), which may itself have moved the
    // current row.
    m_rowBeforeInsert = m_current;
    beginEdit(State::Insert);
    // The new row takes the number after the last stored one: 5 with rows 0 to 4. The state is
    // already Insert, so fetchedCount() includes it when rowInserted goes out.
    const int row = m_rows.rowCount();
    Q_EMIT rowInserted(row);
    setCurrent(row, false, true);
}

void DataSet::setValue(const QString &field, const QVariant &value)
{
    if (m_state != State::Edit && m_state != State::Insert)
        throw NotInEditMode();
    const int column = requireField(field);
    m_buffer[std::size_t(column)] = value;
    // Marks the column even when the value equals the old one, so such an edit still counts as
    // modified and is written.
    m_changed[std::size_t(column)] = true;
    Q_EMIT rowChanged(m_current);
}

void DataSet::checkBrowseMode()
{
    if (m_state == State::Browse || m_state == State::Inactive)
        return;
    // A new row nobody filled in is dropped, not stored as an empty row.
    if (isModified())
        post();
    else
        cancel();
}

void DataSet::post()
{
    requireActive();
    if (m_state != State::Insert && m_state != State::Edit)
        throw NotInEditMode();
    // Without a hook there is a single statement, which needs no transaction around it.
    if (m_postHook)
        m_connection.transaction([this] { postRow(); });
    else
        postRow();
}

void DataSet::postRow()
{
    if (m_state == State::Insert)
        postInsert();
    else
        postUpdate();
}

QString DataSet::requireTarget() const
{
    if (m_table.isEmpty())
        throw QuorixError(QStringLiteral("此数据集是只读的，不能保存修改"));
    return m_table;
}

int DataSet::requireKeyColumn() const
{
    const int column = fieldIndex(m_keyField);
    if (column < 0)
        throw QuorixError(QStringLiteral("结果中没有主键字段“%1”，无法找到要修改的记录").arg(m_keyField));
    return column;
}

// Builds, for example, "update t set name = ?, qty = ? where id = ?" from the changed columns
// only. The values must be pushed in the order of the question marks: assignments, then key, then
// concurrency fields. An exception leaves before endEdit(), so the buffer and the Edit state
// survive for another try.
void DataSet::postUpdate()
{
    if (!isModified()) {
        endEdit();
        Q_EMIT rowChanged(m_current);
        return;
    }
    const QString table = requireTarget();
    const int keyColumn = requireKeyColumn();

    QStringList assignments;
    std::vector<QVariant> values;
    for (int column = 0; column < int(m_fieldNames.size()); ++column) {
        if (!m_changed[std::size_t(column)])
            continue;
        assignments.append(QStringLiteral("%1 = ?").arg(m_fieldNames[column]));
        values.push_back(m_buffer[std::size_t(column)]);
    }
    QString statement = QStringLiteral("update %1 set %2 where %3 = ?")
                            .arg(table, assignments.join(QStringLiteral(", ")), m_keyField);
    // The key as it was read, not the one in the buffer: an edit may have changed the key column,
    // and the table still holds the old key.
    values.push_back(m_rows.value(m_current, keyColumn));
    for (const QString &field : m_concurrencyFields) {
        const int column = requireField(field);
        const QVariant read = m_rows.value(m_current, column);
        // In SQL "= NULL" matches no row, so a field read as null is compared with "is null" and
        // adds no value.
        if (read.isNull()) {
            statement += QStringLiteral(" and %1 is null").arg(m_fieldNames[column]);
        } else {
            statement += QStringLiteral(" and %1 = ?").arg(m_fieldNames[column]);
            values.push_back(read);
        }
    }

    // Zero means that the key or a concurrency field no longer matches. A driver that reports -1
    // passes as success.
    if (runPositional(statement, values) == 0) {
        throw RowChangedElsewhere(QStringLiteral("这条记录已被其他用户修改或删除，没有保存。请重新读取后再试。"));
    }
    if (m_postHook)
        m_postHook(*this, State::Edit);
    // Only now does the snapshot take the new values; endEdit() would clear them.
    for (int column = 0; column < int(m_fieldNames.size()); ++column) {
        if (m_changed[std::size_t(column)])
            m_rows.setValue(m_current, column, m_buffer[std::size_t(column)]);
    }
    endEdit();
    Q_EMIT rowChanged(m_current);
}

// Writes the changed columns except the key, which the database assigns and which is read back
// into the buffer. A key set by the caller is not sent.
void DataSet::postInsert()
{
    const QString table = requireTarget();
    const int keyColumn = fieldIndex(m_keyField);

    QStringList columns;
    QStringList marks;
    std::vector<QVariant> values;
    for (int column = 0; column < int(m_fieldNames.size()); ++column) {
        if (!m_changed[std::size_t(column)] || column == keyColumn)
            continue;
        columns.append(m_fieldNames[column]);
        marks.append(QStringLiteral("?"));
        values.push_back(m_buffer[std::size_t(column)]);
    }
    const Engine engine = m_connection.engine();
    QString statement;
    if (columns.isEmpty()) {
        statement = QStringLiteral("insert into %1 default values").arg(table);
    } else {
        // The fourth argument lands between the column list and "values", where SQL Server wants
        // its output clause: "insert into t (name) output inserted.id values (?)". PostgreSQL gets
        // "returning id" at the end instead.
        statement = QStringLiteral("insert into %1 (%2)%4 values (%3)")
                        .arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")),
                             engine == Engine::MsSql && keyColumn >= 0
                                 ? QStringLiteral(" output inserted.%1").arg(m_keyField)
                                 : QString());
    }
    if (engine == Engine::MsSql && columns.isEmpty() && keyColumn >= 0)
        statement = QStringLiteral("insert into %1 output inserted.%2 default values").arg(table, m_keyField);
    if (engine == Engine::PostgreSql && keyColumn >= 0)
        statement += QStringLiteral(" returning %1").arg(m_keyField);

    const QVariant key = runInsert(statement, values, keyColumn >= 0);
    // Set before the hook runs, so that the hook can read the new key with value().
    if (keyColumn >= 0)
        m_buffer[std::size_t(keyColumn)] = key;
    if (m_postHook)
        m_postHook(*this, State::Insert);

    // append() waited for all rows, so the row keeps the number it had while being inserted, and
    // rowChanged is enough to announce it.
    const int row = m_rows.appendRow(m_buffer);
    endEdit();
    m_current = row;
    Q_EMIT rowChanged(row);
}

int DataSet::runPositional(const QString &statement, const std::vector<QVariant> &values)
{
    m_connection.ensureOpen();
    QSqlQuery query(m_connection.database());
    prepareAndRun(query, statement, values);
    return query.numRowsAffected();
}

QVariant DataSet::runInsert(const QString &statement, const std::vector<QVariant> &values, bool wantKey)
{
    m_connection.ensureOpen();
    QSqlQuery query(m_connection.database());
    prepareAndRun(query, statement, values);
    if (!wantKey)
        return {};
    // SQLite gives the key through the driver; the other engines return it as the first column of
    // a result row.
    if (m_connection.engine() == Engine::Sqlite)
        return query.lastInsertId();
    return query.next() ? query.value(0) : QVariant();
}

void DataSet::prepareAndRun(QSqlQuery &query, const QString &statement, const std::vector<QVariant> &values)
{
    // All values are checked before the statement is prepared, so a refused value means nothing
    // was sent.
    for (const QVariant &value : values)
        requireStorable(value);
    if (!query.prepare(statement))
        fail(query);
    for (const QVariant &value : values)
        query.addBindValue(bindableValue(value));
    if (!query.exec())
        fail(query);
}

// An edit only loses its buffer. An insert also takes back its row: endEdit() comes first, so
// fetchedCount() is already smaller when rowRemoved goes out, and the row current before append()
// becomes current again.
void DataSet::cancel()
{
    if (m_state == State::Edit) {
        endEdit();
        Q_EMIT rowChanged(m_current);
    } else if (m_state == State::Insert) {
        const int row = m_current;
        endEdit();
        Q_EMIT rowRemoved(row);
        placeCurrent(std::min(m_rowBeforeInsert, m_rows.rowCount() - 1));
    }
}

// During an insert there is nothing to delete in the database, so the new row is just cancelled.
// Otherwise the row leaves m_rows only after the delete has run without an error.
void DataSet::remove()
{
    requireActive();
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (isEmpty())
        throw NoCurrentRow();
    if (m_state == State::Edit)
        cancel();
    const QString table = requireTarget();
    const int keyColumn = requireKeyColumn();
    runPositional(QStringLiteral("delete from %1 where %2 = ?").arg(table, m_keyField),
                  {m_rows.value(m_current, keyColumn)});

    const int row = m_current;
    m_rows.removeRow(row);
    Q_EMIT rowRemoved(row);
    // The following row moves up into the same number. After removing row 4 of five, min(4, 3)
    // gives row 3; after removing the only row, -1.
    placeCurrent(std::min(row, m_rows.rowCount() - 1));
}
