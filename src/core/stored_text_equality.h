#pragma once

#include <QCollator>
#include <QString>

#include "core/connection.h"

/// Whether two texts are one value to the database: equality as the text
/// columns of the engine compare them, by the collations the schema scripts
/// give them. A value the database joins or looks up by such a column is
/// matched in the program's own code through this.
///   SQLite (NOCASE): the ASCII letters without regard to case, the rest
///     exactly; trailing blanks count.
///   PostgreSQL (ci, ICU at secondary strength): without regard to case and
///     character width; trailing blanks count.
///   SQL Server (Chinese_PRC_CI_AS): the same, and trailing blanks are
///     ignored, as "=" pads the shorter text with blanks.
class StoredTextEquality {
public:
    explicit StoredTextEquality(Engine engine);

    bool operator()(const QString &a, const QString &b) const;
    /// The first of texts that equals text; -1 when none does.
    qsizetype indexIn(const QStringList &texts, const QString &text) const;

private:
    Engine m_engine;
    QCollator m_collator;
};
