#pragma once

#include <QString>

/// Result of checking a typed password against a stored value.
enum class PasswordCheck {
    NoMatch,
    Match,      ///< stored hash verified
    LegacyMatch ///< stored plain text matched exactly: the caller re-stores it hashed
};

/// Argon2id hash string (libsodium crypto_pwhash_str) of the exact text.
QString hashPassword(const QString &password);
/// Whether a stored value is a hash made by hashPassword.
bool isPasswordHash(const QString &stored);
/// Compares exactly (case and blanks count). An empty stored value never matches.
PasswordCheck checkPassword(const QString &typed, const QString &stored);
/// The fixed mask shown instead of a stored password.
QString passwordMask();
