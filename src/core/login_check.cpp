#include "core/login_check.h"

#include "core/connection.h"
#include "core/dataset.h"
#include "core/login_context.h"
#include "core/password.h"
#include "core/password_column.h"

namespace {

// Where a login looks its user up: the account table for administrators,
// the employee table (by employee number) for employees.
struct LoginTable {
    QString table;
    QStringList lookup; // :name is the trimmed typed name
    QString nameField;
    QStringList storeHash; // :hash replaces the plain :legacy value of the rows :name
};

const LoginTable administrators{
    QStringLiteral("yhklb"),
    {QStringLiteral("select * from yhklb"), QStringLiteral("where dlyh = :name")},
    QStringLiteral("dlyh"),
    {QStringLiteral("update yhklb set pswd = :hash"), QStringLiteral("where dlyh = :name and pswd = :legacy")},
};

const LoginTable employees{
    QStringLiteral("ygzlb"),
    {QStringLiteral("select * from ygzlb"), QStringLiteral("where Ygh = :name")},
    QStringLiteral("Ygh"),
    {QStringLiteral("update ygzlb set pswd = :hash"), QStringLiteral("where Ygh = :name and pswd = :legacy")},
};

const QString passwordField = QStringLiteral("pswd");

// A password stored in plain text by an older program is replaced by its hash
// once it has matched. The old value is part of the condition, so a password
// changed meanwhile on another workstation is left alone. A column too narrow
// for the hash keeps the plain text: the login goes on, and the set-up tool's
// upgrade widens the column.
void storeHashed(Connection &connection, const LoginTable &table, const QVariant &storedName,
                 const QString &password)
{
    const QString hash = hashPassword(password);
    if (!passwordColumnHolds(connection, table.table, hash))
        return;
    DataSet update(connection);
    update.setSql(table.storeHash);
    update.bind(QStringLiteral("hash"), hash);
    update.bind(QStringLiteral("name"), storedName);
    update.bind(QStringLiteral("legacy"), password);
    update.execute();
}

} // namespace

QString loginKindOf(bool employeeLogin) { return employeeLogin ? QStringLiteral("0") : QStringLiteral("1"); }

std::optional<LoginIdentity> checkLogin(Connection &connection, bool employeeLogin, const QString &typedName,
                                        const QString &password)
{
    const LoginTable &table = employeeLogin ? employees : administrators;
    DataSet user(connection);
    user.setSql(table.lookup);
    user.bind(QStringLiteral("name"), typedName.trimmed());
    user.open();

    // No row reads as an empty stored password, which never matches.
    const PasswordCheck check = checkPassword(password, user.text(passwordField));
    if (check == PasswordCheck::NoMatch)
        return std::nullopt;

    // Everything is read before anything changes, so a missing column
    // changes nothing.
    LoginIdentity identity{loginKindOf(employeeLogin), typedName, {}, {}};
    if (employeeLogin) {
        identity.position = user.text(QStringLiteral("Zw"));
        identity.employeeNumber = user.text(QStringLiteral("Ygh"));
    }
    if (check == PasswordCheck::LegacyMatch)
        storeHashed(connection, table, user.value(table.nameField), password);
    return identity;
}

void enterLoginContext(const LoginIdentity &identity)
{
    LoginKind = identity.kind;
    LoginName = identity.typedName;
    LoginPosition = identity.position;
    LoginEmployeeNumber = identity.employeeNumber;
}
