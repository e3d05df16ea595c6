/*
 * Hashes passwords with libsodium and checks typed ones against a stored value, which may be a
 * hash or plain text. checkPassword() tells the two apart by their prefix, and both libsodium
 * paths call ensureSodium() first.
 */
#include "core/password.h"

#include <sodium.h>

#include <QByteArray>

#include "core/errors.h"

namespace {

// libsodium must be initialised once before its first use.
void ensureSodium()
{
    // The static runs sodium_init() once even when threads arrive together; it returns 1 when the
    // library was already initialised, so only negative values are failures.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw QuorixError(QStringLiteral("密码加密组件初始化失败"));
}

bool verifyHash(const QString &typed, const QString &stored)
{
    ensureSodium();
    const QByteArray hash = stored.toUtf8();
    const QByteArray password = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), password.constData(),
                                    static_cast<unsigned long long>(password.size()))
           == 0;
}

} // namespace

QString hashPassword(const QString &password)
{
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw QuorixError(QStringLiteral("内存不足，无法加密密码"));
    return QString::fromLatin1(hash);
}

bool isPasswordHash(const QString &stored) { return stored.startsWith(QLatin1String("$argon2id$")); }

PasswordCheck checkPassword(const QString &typed, const QString &stored)
{
    if (stored.isEmpty())
        return PasswordCheck::NoMatch;
    // A stored hash never reaches the plain comparison below, so typing the hash text itself does
    // not match.
    if (isPasswordHash(stored))
        return verifyHash(typed, stored) ? PasswordCheck::Match : PasswordCheck::NoMatch;
    return typed == stored ? PasswordCheck::LegacyMatch : PasswordCheck::NoMatch;
}

QString passwordMask() { return QStringLiteral("******"); }
