/*
 * Prepares and inspects the database of a fault test, and pastes text into the screen under test.
 * A test seeds its rows, takes a snapshot with allRows, lets pasteIntoEveryBox fill the screen and
 * then compares a new snapshot or asks addedValues for what the screen stored. The result of seed
 * or storable tells the test which outcome to expect.
 */
#include "fault_support.h"

#include <algorithm>

#include <QAbstractSpinBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include "core/errors.h"

namespace faults {

const QStringList kTables{QStringLiteral("yhklb"),      QStringLiteral("ygzlb"), QStringLiteral("jbcsb"),
                          QStringLiteral("工作流设置"), QStringLiteral("事物"),  QStringLiteral("Ygxjjgb")};

bool Office::seed(const QString &sql, const QVariantMap &bindings)
{
    // Only DatabaseError counts as a refusal; another exception leaves seed and ends the test.
    try {
        db.exec(sql, bindings);
        return true;
    } catch (const DatabaseError &) {
        return false;
    }
}

bool Office::storable(const QString &table, const QString &column, const QString &text)
{
    if (db.engine() == TestEngine::Sqlite)
        return true;
    if (text.contains(QChar(u'\0')))
        return false;
    // Unquoted names fold to lower case; a length counts characters.
    const QVariant length =
        db.scalar(QStringLiteral("select character_maximum_length from information_schema.columns "
                                 "where table_name = :t and column_name = :c"),
                  {{QStringLiteral("t"), table.toLower()}, {QStringLiteral("c"), column.toLower()}});
    // Null means that the column has no length limit. toUcs4() counts code points as the database
    // does: 😀 is one there, but two in QString::size().
    return length.isNull() || text.toUcs4().size() <= length.toInt();
}

Tables allRows(TestDatabase &db)
{
    Tables tables;
    for (const QString &table : kTables) {
        QStringList rows = db.rows(QStringLiteral("select * from %1").arg(table));
        // A select without "order by" promises no order, so two snapshots could differ without
        // this.
        rows.sort();
        tables.insert(table, rows);
    }
    return tables;
}

QStringList columnValues(TestDatabase &db, const QString &table, const QString &column)
{
    return db.rows(QStringLiteral("select %1 from %2").arg(column, table));
}

QStringList addedValues(TestDatabase &db, const QString &table, const QString &column, const QStringList &before)
{
    QStringList added = columnValues(db, table, column);
    // One occurrence goes for each earlier value, so a duplicate still shows as added: before {a},
    // now {a, a} leaves {a}.
    for (const QString &value : before)
        added.removeOne(value);
    return added;
}

namespace {

// The box a user types into, with the name a test knows it by.
struct TextBox {
    QString name;
    QLineEdit *edit;
};

QList<TextBox> typableBoxes(QWidget &screen)
{
    QList<TextBox> boxes;
    for (QLineEdit *edit : screen.findChildren<QLineEdit *>()) {
        auto *combo = qobject_cast<QComboBox *>(edit->parentWidget());
        // A spin box's text is its inner line edit: named by the spin box.
        auto *spin = qobject_cast<QAbstractSpinBox *>(edit->parentWidget());
        const QWidget *box = combo ? static_cast<QWidget *>(combo) : spin ? static_cast<QWidget *>(spin) : edit;
        if (!box->isVisibleTo(&screen) || !box->isEnabled() || edit->isReadOnly())
            continue;
        if (combo && !combo->isEditable())
            continue;
        boxes.append({box->objectName(), edit});
    }
    return boxes;
}

} // namespace

QStringList pasteIntoEveryBox(QWidget &screen, const QString &text)
{
    QStringList names;
    // The list is complete before the first paste, so a box that a paste enables is not filled.
    for (const TextBox &box : typableBoxes(screen)) {
        QGuiApplication::clipboard()->setText(text);
        box.edit->setFocus();
        box.edit->selectAll();
        box.edit->paste();
        // Named even if a validator or length limit kept the text out.
        names.append(box.name);
    }
    names.sort();
    return names;
}

QList<std::pair<QString, QString>> hostileTexts()
{
    // The control characters case also holds a literal _x0041_, which a spreadsheet would read as
    // A unless the export escapes it.
    return {
        {QStringLiteral("quotes"), QStringLiteral("O'Brien \"引号\" ''x''")},
        {QStringLiteral("sql"), QStringLiteral("'; drop table yhklb; --")},
        {QStringLiteral("5000 characters"), QString(5000, u'长')},
        {QStringLiteral("control characters"), QStringLiteral("a\u0001b\tc\nd\re\u001bf\u007fg_x0041_h")},
        {QStringLiteral("nul character"), QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")},
        {QStringLiteral("emoji"), QStringLiteral("😀👍🏽🇨🇳👨‍👩‍👧")},
        {QStringLiteral("right-to-left"), QStringLiteral("שלום עולם مرحبا \u202Eabc\u202C")},
    };
}

void addHostileTexts()
{
    QTest::addColumn<QString>("text");
    for (const auto &[name, text] : hostileTexts())
        QTest::newRow(qPrintable(name)) << text;
}

} // namespace faults
