// Password hashing and the exact comparison of typed and stored passwords.

#include <QTest>

#include "core/password.h"

// Pins the password rules down to the last character: a hash verifies only the text it was made
// from, and case and blanks count. Qt Test runs a slot once for each row its _data slot adds, and
// QFETCH reads the columns back by name. A stored value can take two ways through checkPassword: a
// hash ends in Match, plain text in LegacyMatch, and a difference on either way in NoMatch. The
// slots share no state, so they can run alone or in any order.
Q_DECLARE_METATYPE(PasswordCheck)

class TestPassword : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hashVerifiesItsOwnPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("latin") << "Secret1";
        QTest::newRow("chinese") << "密码很长";
        // Trimming on only one side, hashing or checking, breaks this row; trimming on both sides
        // would pass here and is caught by comparisonIsExact.
        QTest::newRow("blanks inside and around") << " a b ";
        QTest::newRow("quote and semicolon") << "a';--\"b";
    }
    void hashVerifiesItsOwnPassword()
    {
        QFETCH(QString, password);
        const QString hash = hashPassword(password);
        QVERIFY(hash.startsWith(QLatin1String("$argon2id$")));
        QVERIFY(isPasswordHash(hash));
        QVERIFY(!hash.contains(password));
        QCOMPARE(checkPassword(password, hash), PasswordCheck::Match);
        // Two hashes of one password differ because each call takes a new salt, so a stored hash
        // can be tested only through checkPassword, not by comparing strings.
        QVERIFY(hashPassword(password) != hash);
    }

    void comparisonIsExact_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("matches");
        QTest::newRow("same text") << "Secret"
                                   << "Secret" << true;
        QTest::newRow("same chinese text") << "口令"
                                           << "口令" << true;
        QTest::newRow("letter case differs") << "Secret"
                                             << "secret" << false;
        QTest::newRow("typed with trailing blank") << "Secret"
                                                   << "Secret " << false;
        QTest::newRow("stored with trailing blank") << "Secret "
                                                    << "Secret" << false;
        QTest::newRow("stored with leading blank") << " Secret"
                                                   << "Secret" << false;
        QTest::newRow("typed is a prefix") << "Secret"
                                           << "Secre" << false;
        QTest::newRow("typed empty") << "Secret"
                                     << "" << false;
    }
    void comparisonIsExact()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, matches);
        QCOMPARE(checkPassword(typed, hashPassword(stored)),
                 matches ? PasswordCheck::Match : PasswordCheck::NoMatch);
        // The same pair again with the stored text left unhashed. Equal text gives LegacyMatch,
        // which lets a caller tell it from a hash; "Secret " against "Secret" stays NoMatch on
        // both ways.
        QCOMPARE(checkPassword(typed, stored), matches ? PasswordCheck::LegacyMatch : PasswordCheck::NoMatch);
    }

    void emptyStoredPasswordNeverMatches_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty typed") << "";
        QTest::newRow("blank typed") << " ";
        QTest::newRow("text typed") << "Secret";
    }
    void emptyStoredPasswordNeverMatches()
    {
        QFETCH(QString, typed);
        QCOMPARE(checkPassword(typed, QString()), PasswordCheck::NoMatch);
        // QString() is null and "" is empty but not null, yet Qt compares them as equal. Both must
        // be refused even when the typed text is empty too.
        QCOMPARE(checkPassword(typed, QStringLiteral("")), PasswordCheck::NoMatch);
    }

    void onlyArgon2idStringsCountAsHashes_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("isHash");
        QTest::newRow("argon2id") << "$argon2id$v=19$m=65536,t=2,p=1$c2FsdA$aGFzaA" << true;
        QTest::newRow("argon2i") << "$argon2i$v=19$m=4096,t=3,p=1$c2FsdA$aGFzaA" << false;
        QTest::newRow("bcrypt") << "$2y$10$abcdefghijklmnopqrstuv" << false;
        QTest::newRow("plain text") << "argon2id" << false;
        QTest::newRow("prefix after a blank") << " $argon2id$v=19" << false;
    }
    void onlyArgon2idStringsCountAsHashes()
    {
        QFETCH(QString, stored);
        QFETCH(bool, isHash);
        QCOMPARE(isPasswordHash(stored), isHash);
    }

    void brokenHashNeverMatches()
    {
        const QString hash = hashPassword(QStringLiteral("Secret"));
        // The cut hash still begins with $argon2id$ but no longer verifies.
        QCOMPARE(checkPassword(QStringLiteral("Secret"), hash.left(hash.size() - 4)), PasswordCheck::NoMatch);
        // Typing the stored hash itself would give LegacyMatch if hashes were also compared as
        // plain text.
        QCOMPARE(checkPassword(hash, hash), PasswordCheck::NoMatch);
    }
};

QTEST_GUILESS_MAIN(TestPassword)
#include "test_password.moc"
