#pragma once

#include <vector>

#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlQuery;

/// A statement of a data set with its :name parameters and the values bound
/// to them, ready to run on any connection and any thread.
struct StatementWithValues {
    QString text;
    /// The parameters in the order they first appear in the text.
    QStringList names;
    /// One value per name; an invalid value is NULL.
    std::vector<QVariant> values;

    /// The value bound to a name (matched without regard to case).
    QVariant valueOf(const QString &name) const;
};

/// The :name parameters of a statement, in the order they first appear;
/// quoted texts and identifiers hold none, and "::" (a cast) is none.
QStringList placeholderNames(const QString &text);

/// The text with every :name written $1, $2, ... by its place in `names`
/// (PostgreSQL's own numbering).
QString numberedPlaceholders(const QString &text, const QStringList &names);

/// Runs the statement on a Qt query: directly when it has no parameters (the
/// PostgreSQL driver then streams the rows instead of buffering a prepared
/// statement's whole result), prepared and bound otherwise. False when it
/// failed; the query's lastError() tells why.
bool execWithValues(QSqlQuery &query, const StatementWithValues &statement);

/// A NULL that every driver can bind: typed as text rather than invalid.
QVariant bindableValue(const QVariant &value);
