#pragma once

#include <exception>
#include <string>

#include <QString>

class QSqlError;

/// Base of every error the program raises itself. The toolkit's guard shows
/// its text in the error box.
class QuorixError : public std::exception {
public:
    explicit QuorixError(QString message);
    const char *what() const noexcept override;
    const QString &message() const { return m_message; }

private:
    QString m_message;
    std::string m_utf8;
};

/// A statement or connection failed; carries the server's own text.
class DatabaseError : public QuorixError {
public:
    using QuorixError::QuorixError;
};

/// The error for a failed statement. Where the failure comes from what the
/// user typed (a text longer than its column holds), a plain explanation
/// comes first and the server's own text follows; otherwise it is the
/// server's text.
DatabaseError databaseError(const QSqlError &error);

/// A post found no row to change: another workstation changed or deleted it
/// since it was read.
class RowChangedElsewhere : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

/// The link to the server was lost while a commit was under way: the work
/// may or may not have been committed.
class CommitCutOff : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

/// A field name that the current result does not have.
class FieldNotFound : public QuorixError {
public:
    explicit FieldNotFound(const QString &field);
    const QString &field() const { return m_field; }

private:
    QString m_field;
};

/// A field was written while the data set was neither editing nor inserting.
class NotInEditMode : public QuorixError {
public:
    NotInEditMode();
};

/// An operation needs a current row and the data set has none.
class NoCurrentRow : public QuorixError {
public:
    NoCurrentRow();
};

/// A data set operation that needs an open data set.
class DataSetClosed : public QuorixError {
public:
    DataSetClosed();
};
