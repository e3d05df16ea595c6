// SysConfig.ini: where it is looked for, the INI reader, the SQL Server
// connection string, the settings of each engine and the ODBC string they
// map to, the rules of [workflow].

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "config_fixtures.h"
#include "core/connection.h"
#include "core/errors.h"
#include "core/ini_file.h"
#include "core/sys_config.h"
#include "core/workflow_rules.h"

namespace {

// What comes out when no value can be read: the login falls back to (local), while password and
// server stay empty. Tests compare the whole text, so the order of the parts counts too.
const QString defaultConnectionString =
    QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=(local);Password=;"
                   "Initial Catalog=quorix_Data;Data Source=");

// The part of an ODBC string after the driver, which depends on the machine.
QString afterDriver(const QString &odbc) { return odbc.mid(odbc.indexOf(QStringLiteral(";SERVER="))); }

// Sets only what the ODBC tests vary. The other fields keep the defaults of ConnectionSettings,
// which is where the quorix_Data in the expected strings comes from.
ConnectionSettings sqlServer(const QString &server, const QString &userid, const QString &password)
{
    ConnectionSettings settings;
    settings.server = server;
    settings.userid = userid;
    settings.password = password;
    return settings;
}

} // namespace

// Most tests are tables of file contents and expected results. BuildConnectionString(),
// ReadConnectionSettings() and readWorkflowRules() take no path, so a ConfigFile has to exist
// before they are called; where a test wants no file, it simply writes none. Tests that change
// state shared by the whole run, the file path and the remembered workflow rules, put it back at
// their end.
class TestConfig : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void iniValues_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("defaultValue");
        QTest::addColumn<QString>("expected");

        // Passed as the default and expected back, so a result of <default> shows that the key was
        // not found, which an empty text could not tell apart from an empty value.
        const QString none = QStringLiteral("<default>");
        QTest::newRow("plain") << true << QByteArray("[sql]\nserver=db1\n") << "server" << none << "db1";
        // Section and key are both in capitals in the file, while the test asks for section sql
        // and key Server.
        QTest::newRow("names ignore case")
            << true << QByteArray("[SQL]\nSERVER=db1\n") << "Server" << none << "db1";
        // Only the blanks at the ends go; the two inside the section brackets are dropped as well,
        // but the one within "my db" stays.
        QTest::newRow("blanks around names and values dropped")
            << true << QByteArray("[ sql ]\n \t server \t=  my db  \n") << "server" << none << "my db";
        // A line is a comment when ; or # is its first character after any blanks. Were either
        // line read as a key, its value would win, since the first of duplicate keys counts.
        QTest::newRow("comment lines") << true << QByteArray("[sql]\n;server=old\n  # server=older\nserver=new\n")
                                       << "server" << none << "new";
        // The value asked for stands at the end of a line, so a carriage return left behind would
        // show up in it.
        QTest::newRow("CRLF line ends")
            << true << QByteArray("[sql]\r\nserver=db1\r\npsw=secret\r\n") << "psw" << none << "secret";
        // The three bytes stand before the bracket; unless they are skipped, the first line is not
        // recognised as a section and its keys are lost.
        QTest::newRow("UTF-8 BOM before the first section")
            << true << QByteArray("\xEF\xBB\xBF[sql]\nserver=db1\n") << "server" << none << "db1";
        QTest::newRow("UTF-8 value") << true << QByteArray("[sql]\nuserid=管理员\n") << "userid" << none
                                     << "管理员";
        // Quotes are the way to keep blanks at the ends of a value: they are taken off after the
        // outer blanks, and what is between them stays as it is.
        QTest::newRow("matching double quotes removed")
            << true << QByteArray("[sql]\npsw=\"  a b \"\n") << "psw" << none << "  a b ";
        QTest::newRow("a lone quote kept") << true << QByteArray("[sql]\npsw=\"abc\n") << "psw" << none << "\"abc";
        // The split is at the first equals sign only, and a semicolon within a value starts no
        // comment, so a,b;c=d comes back whole.
        QTest::newRow("first equals sign splits, the rest is literal")
            << true << QByteArray("[sql]\npsw=a,b;c=d\n") << "psw" << none << "a,b;c=d";
        // The C++ literal puts a backslash and the letter n into the file, not a line break.
        // Neither that nor %41 is decoded, and the comma does not make a list.
        QTest::newRow("percent signs and backslashes literal")
            << true << QByteArray("[sql]\npsw=%41\\n,x\n") << "psw" << none << "%41\\n,x";
        QTest::newRow("first of duplicate keys")
            << true << QByteArray("[sql]\nserver=first\nserver=second\n") << "server" << none << "first";
        // The second [sql] is not merged into the first: psw stands only there, so the default
        // comes back.
        QTest::newRow("only the first section of a name")
            << true << QByteArray("[sql]\nserver=a\n[other]\n[sql]\npsw=late\n") << "psw" << none << none;
        QTest::newRow("key of another section")
            << true << QByteArray("[other]\nserver=a\n[sql]\npsw=p\n") << "server" << none << none;
        QTest::newRow("key before any section")
            << true << QByteArray("server=a\n[sql]\n") << "server" << none << none;
        // The first line has the right name but no value; it must not count as the first of two
        // duplicates and hide db1.
        QTest::newRow("line without equals sign ignored")
            << true << QByteArray("[sql]\nserver\nserver=db1\n") << "server" << none << "db1";
        QTest::newRow("missing section") << true << QByteArray("[other]\n") << "server" << none << none;
        QTest::newRow("missing key") << true << QByteArray("[sql]\npsw=p\n") << "server" << none << none;
        // The default differs from <default> here to show the real case: a missing userid becomes
        // (local), one that is present but empty stays empty.
        QTest::newRow("empty value is empty text, not the default")
            << true << QByteArray("[sql]\nuserid=\n") << "userid"
            << "(local)"
            << "";
        QTest::newRow("empty file") << true << QByteArray() << "server" << none << none;
        QTest::newRow("missing file") << false << QByteArray() << "server" << none << none;
    }

    void iniValues()
    {
        QFETCH(bool, fileExists);
        QFETCH(QByteArray, content);
        QFETCH(QString, key);
        QFETCH(QString, defaultValue);
        QFETCH(QString, expected);

        ConfigFile config;
        // Without a write there is no file at the path, which is a different case from the empty
        // file above.
        if (fileExists)
            config.write(content);
        QCOMPARE(readIniValue(config.path(), QStringLiteral("sql"), key, defaultValue), expected);
    }

    void connectionString_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no SysConfig.ini") << false << QByteArray() << defaultConnectionString;
        QTest::newRow("no sql section") << true << QByteArray("[other]\nserver=db1\n") << defaultConnectionString;
        // The key is present, so its empty value is used and User ID= stays empty instead of
        // falling back to (local).
        QTest::newRow("empty userid") << true << QByteArray("[sql]\nuserid=\n")
                                      << QStringLiteral(
                                             "Provider=SQLOLEDB.1;Persist Security Info=False;User ID=;Password=;"
                                             "Initial Catalog=quorix_Data;Data Source=");
        // Values go in as they were read, without quotes or escapes. The server keeps its comma
        // and port as db1,1433 here; the ODBC string splits them.
        QTest::newRow("values joined raw")
            << true << QByteArray("[sql]\nserver=db1,1433\npsw=a,b;c=d\nuserid=sa\n")
            << QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;"
                              "Password=a,b;c=d;Initial Catalog=quorix_Data;Data Source=db1,1433");
    }

    void connectionString()
    {
        QFETCH(bool, fileExists);
        QFETCH(QByteArray, content);
        QFETCH(QString, expected);

        ConfigFile config;
        if (fileExists)
            config.write(content);
        QCOMPARE(BuildConnectionString(), expected);
    }

    void eachReadingOpensTheFileAfresh()
    {
        ConfigFile config;
        config.write("[sql]\nserver=first\n");
        // Data Source is the last part of the string, so endsWith() checks the complete server
        // value.
        QVERIFY(BuildConnectionString().endsWith(QStringLiteral("Data Source=first")));
        QCOMPARE(ReadConnectionSettings().server, QStringLiteral("first"));

        // The same path gets new content. A value remembered from the first reading would still
        // give first in both calls below.
        config.write("[sql]\nserver=second\n");
        QVERIFY(BuildConnectionString().endsWith(QStringLiteral("Data Source=second")));
        QCOMPARE(ReadConnectionSettings().server, QStringLiteral("second"));

        // With the file gone, the string falls back to the defaults and keeps nothing from the
        // last reading.
        config.remove();
        QCOMPARE(BuildConnectionString(), defaultConnectionString);
    }

    void unnamedConfigFileIsLookedUpBesideTheExecutableFirst()
    {
        // An empty path means that none is named, so the following calls have to search for the
        // file.
        setConfigFilePath({});
        const QString executableDirectory = QCoreApplication::applicationDirPath();
        const QString found = findConfigFile(executableDirectory, systemConfigDirectory());
        // The expected path is worked out from what is on the machine, so the test holds with or
        // without an installed SysConfig.ini. When neither place has the file, the path beside the
        // executable is given, though nothing is there.
        QCOMPARE(configFilePath(),
                 found.isEmpty() ? QDir(executableDirectory).filePath(QStringLiteral("SysConfig.ini")) : found);
        QCOMPARE(configDirectory(), QFileInfo(configFilePath()).absolutePath());
        QCOMPARE(systemConfigDirectory(), QStringLiteral("/etc/quorix"));
    }

    void configFileLookup_data()
    {
        QTest::addColumn<bool>("besideExecutable");
        QTest::addColumn<bool>("inSystemDirectory");
        QTest::addColumn<QString>("found"); // "bin", "etc" or none

        QTest::newRow("beside the executable wins") << true << true << "bin";
        QTest::newRow("only beside the executable") << true << false << "bin";
        QTest::newRow("only in the system directory") << false << true << "etc";
        QTest::newRow("neither") << false << false << "";
    }

    void configFileLookup()
    {
        QFETCH(bool, besideExecutable);
        QFETCH(bool, inSystemDirectory);
        QFETCH(QString, found);

        // bin/ stands for the executable's directory, etc/quorix/ for /etc/quorix.
        QTemporaryDir root;
        // Both directories exist in each case, so only the presence of the file decides the
        // outcome.
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("bin")));
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("etc/quorix")));
        const QString bin = root.filePath(QStringLiteral("bin"));
        const QString etc = root.filePath(QStringLiteral("etc/quorix"));
        // A QVERIFY that fails in here leaves only the lambda. The file is closed, and its content
        // written out, when the local QFile goes at the end of the call.
        const auto writeConfig = [](const QString &directory) {
            QFile file(QDir(directory).filePath(QStringLiteral("SysConfig.ini")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[sql]\nengine=sqlite\nserver=quorix.db\n");
        };
        if (besideExecutable)
            writeConfig(bin);
        if (inSystemDirectory)
            writeConfig(etc);

        // When neither directory has the file, an empty text is expected; falling back to a path
        // beside the executable is the job of configFilePath(), not of the search itself.
        const QString expected = found.isEmpty()
                                     ? QString()
                                     : QDir(found == u"bin" ? bin : etc).filePath(QStringLiteral("SysConfig.ini"));
        // The search takes both directories as arguments, so the test does not depend on the real
        // executable or system directory.
        QCOMPARE(findConfigFile(bin, etc), expected);
    }

    void relativeSqliteFileFollowsTheFileThatWasRead_data()
    {
        QTest::addColumn<bool>("besideExecutable");
        QTest::newRow("read beside the executable") << true;
        QTest::newRow("read from the system directory") << false;
    }

    // A relative database file belongs to the directory of the SysConfig.ini that was read, not to
    // the working directory or the executable's.
    void relativeSqliteFileFollowsTheFileThatWasRead()
    {
        QFETCH(bool, besideExecutable);

        QTemporaryDir root;
        const QString bin = root.filePath(QStringLiteral("bin"));
        const QString etc = root.filePath(QStringLiteral("etc/quorix"));
        QVERIFY(QDir().mkpath(bin) && QDir().mkpath(etc));
        const QString readDirectory = besideExecutable ? bin : etc;
        QFile file(QDir(readDirectory).filePath(QStringLiteral("SysConfig.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The detour through data/.. has to be resolved: the expected path is the directory plus
        // quorix.db. The directory data is not created, so this can only be done on the text of
        // the path.
        file.write("[sql]\nengine=sqlite\nserver=data/../quorix.db\n");
        // QFile buffers what it writes; closing makes sure the content is on disk before it is
        // read back through another file object.
        file.close();

        setConfigFilePath(findConfigFile(bin, etc));
        // The path is shared by the whole run. The guard clears it even when a QCOMPARE below
        // fails and returns early, so later tests do not look into the deleted temporary
        // directory.
        const auto restore = qScopeGuard([] { setConfigFilePath({}); });
        QCOMPARE(configDirectory(), readDirectory);
        QCOMPARE(ReadConnectionSettings().server, QDir(readDirectory).filePath(QStringLiteral("quorix.db")));
    }

    void settingsOfEachEngine_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Engine>("engine");
        QTest::addColumn<QString>("server"); // "@/" stands for the config directory
        QTest::addColumn<QString>("userid");
        QTest::addColumn<QString>("password");

        // A file without an engine key still means SQL Server, and only for that engine does a
        // missing userid become (local). The semicolon in the password is kept.
        QTest::newRow("no engine key: SQL Server")
            << QByteArray("[sql]\nserver=db1\npsw=p;w\n") << Engine::MsSql << "db1"
            << "(local)"
            << "p;w";
        QTest::newRow("mssql in capitals")
            << QByteArray("[sql]\nengine=MSSQL\nserver=db1\nuserid=sa\n") << Engine::MsSql << "db1"
            << "sa"
            << "";
        // The server value is a file name for SQLite. A relative one is joined to the directory of
        // the configuration file; the absolute one in the next row stays untouched.
        QTest::newRow("sqlite file relative to SysConfig.ini")
            << QByteArray("[sql]\nengine=sqlite\nserver=data/quorix.db\n") << Engine::Sqlite << "@/data/quorix.db"
            << ""
            << "";
        QTest::newRow("sqlite absolute file")
            << QByteArray("[sql]\nengine=sqlite\nserver=/srv/quorix.db\n") << Engine::Sqlite << "/srv/quorix.db"
            << ""
            << "";
        // The login stays empty instead of becoming (local), and host and port stay together in
        // one text at this stage.
        QTest::newRow("postgresql host,port, no login: the client's default user")
            << QByteArray("[sql]\nengine=postgresql\nserver=pg.example,5433\npsw=x\n") << Engine::PostgreSql
            << "pg.example,5433"
            << ""
            << "x";
        QTest::newRow("postgresql with login")
            << QByteArray("[sql]\nengine=postgresql\nserver=pg\nuserid=quorix\n") << Engine::PostgreSql << "pg"
            << "quorix"
            << "";
        // An unknown name raises no error while the settings are read; it gives Engine::Unknown,
        // and the server is passed on unchanged.
        QTest::newRow("unknown engine")
            << QByteArray("[sql]\nengine=oracle\nserver=db1\n") << Engine::Unknown << "db1"
            << ""
            << "";
    }

    void settingsOfEachEngine()
    {
        QFETCH(QByteArray, content);
        QFETCH(Engine, engine);
        QFETCH(QString, server);
        QFETCH(QString, userid);
        QFETCH(QString, password);

        ConfigFile config;
        config.write(content);
        const ConnectionSettings settings = ReadConnectionSettings();
        QCOMPARE(settings.engine, engine);
        // Only the fetched copy of the expected value is changed: @/data/quorix.db becomes the
        // config directory followed by /data/quorix.db. Values without the marker pass through as
        // they are.
        QCOMPARE(settings.server, server.replace(QStringLiteral("@/"), config.directory() + u'/'));
        QCOMPARE(settings.userid, userid);
        QCOMPARE(settings.password, password);
        // These three values hold for each engine in the table; none of the file contents sets
        // them.
        QCOMPARE(settings.catalog, QStringLiteral("quorix_Data"));
        QCOMPARE(settings.timeoutSeconds, 15);
        QVERIFY(!settings.createIfMissing);
    }

    void unknownEngineKeepsItsNameForTheMessage()
    {
        ConfigFile config;
        // The name is kept with its capital O as typed, although engine names are compared without
        // regard to case.
        config.write("[sql]\nengine=Oracle\n");
        QCOMPARE(ReadConnectionSettings().engineName, QStringLiteral("Oracle"));
    }

    void odbcString_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("userid");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");

        // The fixed end of the string, the same in all rows; the comparison therefore fails if a
        // part is added, dropped or moved.
        const QString tail = QStringLiteral(";TDS_Version=7.4;ClientCharset=UTF-8");
        QTest::newRow("host") << "db1"
                              << "sa"
                              << "pw"
                              << ";SERVER={db1};DATABASE={quorix_Data};UID={sa};PWD={pw}" + tail;
        // The text after the comma becomes a PORT of its own, and the blank before 1500 is
        // dropped.
        QTest::newRow("host,port split")
            << "db1.example, 1500"
            << "sa"
            << "pw"
            << ";SERVER={db1.example};PORT={1500};DATABASE={quorix_Data};UID={sa};PWD={pw}" + tail;
        // A backslash marks an instance name; it stays inside SERVER and no PORT is added.
        QTest::newRow("named instance found through the browser")
            << "db1\\SQLEXPRESS"
            << "sa"
            << "pw"
            << ";SERVER={db1\\SQLEXPRESS};DATABASE={quorix_Data};UID={sa};PWD={pw}" + tail;
        QTest::newRow("empty server is this computer")
            << ""
            << "(local)"
            << ""
            << ";SERVER={localhost};DATABASE={quorix_Data};UID={(local)};PWD={}" + tail;
        // Only the host part (local) is replaced by localhost; the instance name behind the
        // backslash is kept. The login (local) in the row above is not a host and stays as it is.
        QTest::newRow("(local) with an instance")
            << "(local)\\SQLEXPRESS"
            << "sa"
            << ""
            << ";SERVER={localhost\\SQLEXPRESS};DATABASE={quorix_Data};UID={sa};PWD={}" + tail;
        // Within braces, semicolons and equals signs are plain characters. The brace at the end of
        // the password is not doubled: of the two in d}}, the first belongs to the value and the
        // second closes it.
        QTest::newRow("separators and a closing brace inside values")
            << "db1"
            << "do=main;x"
            << "a;b=c,d}"
            << ";SERVER={db1};DATABASE={quorix_Data};UID={do=main;x};PWD={a;b=c,d}}" + tail;
    }

    void odbcString()
    {
        QFETCH(QString, server);
        QFETCH(QString, userid);
        QFETCH(QString, password);
        QFETCH(QString, expected);

        const QString odbc = odbcConnectionString(sqlServer(server, userid, password));
        // The driver is given either by its registered name or as an absolute path to
        // libtdsodbc.so; which of the two appears depends on the machine, so both are accepted and
        // the rest is compared separately.
        QVERIFY2(odbc.startsWith(QStringLiteral("DRIVER={FreeTDS};"))
                     || (odbc.startsWith(QStringLiteral("DRIVER={/"))
                         && odbc.contains(QStringLiteral("libtdsodbc.so};"))),
                 qPrintable(odbc));
        QCOMPARE(afterDriver(odbc), expected);
    }

    void odbcStringRefusesWhatCannotBePassed_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("password");
        // A word the error has to contain, so the user learns which setting is at fault: 密码 is the
        // password, 服务器 the server, 端口 the port.
        QTest::addColumn<QString>("named");

        // A closing brace followed by a semicolon is what ends a braced value, so the rest of the
        // text would be read as further settings. A brace alone is accepted, as the table above
        // shows.
        QTest::newRow("password with };") << "db1"
                                          << "se};cret"
                                          << "密码";
        QTest::newRow("server with };") << "db};1"
                                        << "secret"
                                        << "服务器";
        QTest::newRow("value taken for a DSN file") << "db1"
                                                    << "my.DSNpass"
                                                    << "密码";
        QTest::newRow("port that is no number") << "db1,14x3"
                                                << "secret"
                                                << "端口";
        // It is a proper number, but TCP ports end at 65535, so checking for digits is not enough.
        QTest::newRow("port out of range") << "db1,70000"
                                           << "secret"
                                           << "端口";
    }

    void odbcStringRefusesWhatCannotBePassed()
    {
        QFETCH(QString, server);
        QFETCH(QString, password);
        QFETCH(QString, named);

        try {
            odbcConnectionString(sqlServer(server, QStringLiteral("sa"), password));
            // Reached only when no exception came, so settings that are accepted count as a
            // failure.
            QFAIL("the settings were accepted");
        } catch (const DatabaseError &error) {
            QVERIFY2(error.message().contains(named), qPrintable(error.message()));
            // Error messages may end up on screens and in logs, so the password must not be
            // quoted. This is checked in each row, also where the server or port is at fault.
            QVERIFY2(!error.message().contains(password), "the password is in the message");
        }
    }

    void rulesOfTheWorkflowSection_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("selfApproval");
        QTest::addColumn<bool>("rejectionEnds");
        QTest::addColumn<bool>("needsReason");

        // Off does not mean false for all three: without the first rule approving one's own
        // request is allowed, so the defaults are true, false, false.
        QTest::newRow("no SysConfig.ini: every rule off") << false << QByteArray() << true << false << false;
        QTest::newRow("no workflow section")
            << true << QByteArray("[sql]\nserver=db1\n") << true << false << false;
        QTest::newRow("own requests forbidden")
            << true << QByteArray("[workflow]\nself_approval=0\n") << false << false << false;
        QTest::newRow("own requests allowed in so many words")
            << true << QByteArray("[workflow]\nself_approval=1\n") << true << false << false;
        QTest::newRow("a rejection ends the request")
            << true << QByteArray("[workflow]\nreject_ends=1\n") << true << true << false;
        QTest::newRow("a rejection needs a reason")
            << true << QByteArray("[workflow]\nreject_reason=1\n") << true << false << true;
        // The section and key names differ in case and have blanks around them, to show that these
        // rules are read with the same tolerance as [sql].
        QTest::newRow("all three, names in capitals, blanks around")
            << true << QByteArray("[Workflow]\n SELF_APPROVAL = 0\nReject_Ends=1\nreject_reason = 1\n") << false
            << true << true;
        // Only the exact text counts: 0 for self_approval and 1 for the other two. Words such as
        // no and yes, or the number 2, change nothing.
        QTest::newRow("other values leave the rules off")
            << true << QByteArray("[workflow]\nself_approval=no\nreject_ends=yes\nreject_reason=2\n") << true
            << false << false;
        QTest::newRow("empty values leave the rules off")
            << true << QByteArray("[workflow]\nself_approval=\nreject_ends=\nreject_reason=\n") << true << false
            << false;
        QTest::newRow("the keys in another section do nothing")
            << true << QByteArray("[sql]\nself_approval=0\nreject_ends=1\nreject_reason=1\n") << true << false
            << false;
    }

    void rulesOfTheWorkflowSection()
    {
        QFETCH(bool, fileExists);
        QFETCH(QByteArray, content);
        QFETCH(bool, selfApproval);
        QFETCH(bool, rejectionEnds);
        QFETCH(bool, needsReason);

        ConfigFile config;
        if (fileExists)
            config.write(content);
        // This function is tested instead of workflowRules(), which remembers its first answer and
        // would give the rules of an earlier row.
        const WorkflowRules rules = readWorkflowRules();
        QCOMPARE(rules.selfApprovalAllowed, selfApproval);
        QCOMPARE(rules.rejectionEnds, rejectionEnds);
        QCOMPARE(rules.rejectionNeedsReason, needsReason);
    }

    void workflowRulesAreReadOncePerRun()
    {
        ConfigFile config;
        config.write("[workflow]\nreject_ends=1\n");
        // Another test in the same run may already have caused the rules to be remembered; without
        // this the first check could see those instead of the new file.
        forgetWorkflowRules();
        QVERIFY(workflowRules().rejectionEnds);

        config.write("[workflow]\nreject_ends=0\n");
        // The file now says 0, yet the answer is still true: it comes from memory. Only after
        // forgetWorkflowRules() is the file read again.
        QVERIFY(workflowRules().rejectionEnds);
        forgetWorkflowRules();
        QVERIFY(!workflowRules().rejectionEnds);
        // The remembered rules come from a temporary file; dropping them lets whatever runs next
        // start from its own configuration.
        forgetWorkflowRules();
    }

    void ownRequests_data()
    {
        QTest::addColumn<QString>("requestEmployee");
        QTest::addColumn<QString>("employeeNumber");
        QTest::addColumn<bool>("own");

        QTest::newRow("the same number") << "E01"
                                         << "E01" << true;
        // Blanks at the ends and letter case are ignored, so " e01 " and E01 are the same
        // employee.
        QTest::newRow("typed with blanks and in another case") << " e01 "
                                                               << "E01" << true;
        QTest::newRow("another number") << "E02"
                                        << "E01" << false;
        // Two empty numbers are equal as texts, but they must not count as a match: otherwise a
        // user without a number would own each request without one.
        QTest::newRow("an administrator owns nothing") << ""
                                                       << "" << false;
        QTest::newRow("a request without number is nobody's") << ""
                                                              << "E01" << false;
    }

    void ownRequests()
    {
        QFETCH(QString, requestEmployee);
        QFETCH(QString, employeeNumber);
        QFETCH(bool, own);
        QCOMPARE(isOwnRequest(requestEmployee, employeeNumber), own);
    }
};

// Makes a QCoreApplication, so the tests run without a display. An application object is still
// needed, as applicationDirPath() is asked for the executable's directory.
QTEST_GUILESS_MAIN(TestConfig)
#include "test_config.moc"
