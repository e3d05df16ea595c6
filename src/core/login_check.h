#pragma once

#include <optional>

#include <QString>

class Connection;

/// Who a login found: what the login context holds for him.
struct LoginIdentity {
    /// "0" employee, "1" administrator (LoginKind).
    QString kind;
    /// The name as typed (LoginName).
    QString typedName;
    /// The employee's position and number as stored; empty for an administrator.
    QString position;
    QString employeeNumber;
};

/// The login kind of an employee ("0") or an administrator ("1").
QString loginKindOf(bool employeeLogin);

/// The login check of every front end: the typed name, trimmed, looked up by
/// employee number in ygzlb or by user name in yhklb, and the password
/// compared with the stored hash (case and blanks count; an empty stored
/// value never matches). A password an older program stored in plain text is
/// replaced by its hash once it has matched, when the column holds a hash.
/// Nothing when name or password is wrong.
std::optional<LoginIdentity> checkLogin(Connection &connection, bool employeeLogin, const QString &typedName,
                                        const QString &password);

/// Fills the login context with the identity.
void enterLoginContext(const LoginIdentity &identity);
