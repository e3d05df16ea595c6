// Start-up: the splash, the two connection attempts with their fixed
// messages, the first window, and Qt's Chinese texts.

#include <memory>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QGlyphRun>
#include <QLabel>
#include <QRawFont>
#include <QScreen>
#include <QTest>
#include <QTextLayout>

#include "config_fixtures.h"
#include "core/app_info.h"
#include "core/connection.h"
#include "core/data_module.h"
#include "core/dataset.h"
#include "core/errors.h"
#include "core/translations.h"
#include "recording/recording_toolkit.h"
#include "support/test_database.h"
#include "widgets/screen_font.h"
#include "widgets/splash_window.h"
#include "widgets/startup.h"

namespace {

// Runs the start-up code against SQLite files and closed ports, with message boxes going to a
// recording toolkit instead of the screen. Settings reach that code through the SysConfig.ini a
// ConfigFile writes, so the file is written before the attempt that should read it. Before each
// test the toolkit is installed and emptied; afterwards the data module left under the application
// is deleted, so the next test starts without one. The splash window, the screen font and Qt's
// translated texts are tested separately.
const QString firstFailure = QStringLiteral("数据库连接失败，请重新安装数据库后再进入本系统！");
// Comes as an error box and start-up goes on, while the first text comes as a plain notice and
// ends the program.
const QString secondFailure = QStringLiteral("连接数据库出现意外，请确认后重试！");

// A splash window that still exists, shown or not.
SplashWindow *anySplash()
{
    // A hidden window stays in this list until it is destroyed, so a null result shows that the
    // splash was deleted and not just hidden.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *splash = qobject_cast<SplashWindow *>(window))
            return splash;
    }
    return nullptr;
}

bool visibleSplash()
{
    const SplashWindow *splash = anySplash();
    return splash && splash->isVisible();
}

// Records, besides every box, whether the splash was on screen when the
// first box came.
class SplashWatchingToolkit : public RecordingToolkit {
public:
    // The state is read before the box is recorded. A later plain notice would overwrite it; the
    // test that reads it also requires exactly one box.
    void plainNotice(const QString &text) override
    {
        splashShownAtFirstBox = visibleSplash();
        RecordingToolkit::plainNotice(text);
    }
    bool splashShownAtFirstBox = false;
};

// A SQLite database with the real schema, named by a SysConfig.ini beside it.
class SqliteSetUp {
public:
    // For SQLite the server setting is the path of the database file. Both members exist when this
    // body runs, so the path is known when the configuration is written.
    SqliteSetUp() : database(TestEngine::Sqlite)
    {
        config.write(QStringLiteral("[sql]\nengine=sqlite\nserver=%1\n").arg(database.settings().server).toUtf8());
    }
    QString file() const { return database.settings().server; }

    TestDatabase database;
    ConfigFile config;
};

// The data module start-up leaves with the application, removed after each test.
void dropDataModule() { delete qApp->findChild<DataModule *>(); }

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each data row too, so boxes do not add up over the rows.
    void init()
    {
        setToolkit(&m_toolkit);
        m_toolkit.clear();
        // clear() belongs to the base class and does not know this flag.
        m_toolkit.splashShownAtFirstBox = false;
    }

    void cleanup()
    {
        // findChild gives null when start-up made no module, and deleting null does nothing.
        // Modules that tests create on the stack have no parent and are gone by now.
        dropDataModule();
        setToolkit(nullptr);
    }

    void splashLooksAsRequired()
    {
        SplashWindow splash;
        QVERIFY(splash.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(splash.size(), QSize(500, 308));
        // Checked before show(), so the constructor has to set size and place.
        QCOMPARE(splash.geometry().center(), QGuiApplication::primaryScreen()->geometry().center());

        // QLabel derives from QFrame, so a label would be counted here as well.
        const QList<QFrame *> panels = splash.findChildren<QFrame *>();
        QCOMPARE(panels.size(), 1);
        QCOMPARE(panels.first()->frameShadow(), QFrame::Raised);
        splash.show();
        // Compared after show(), since a layout may not have placed its children before the window
        // is shown.
        QCOMPARE(panels.first()->geometry(), splash.rect());
        QVERIFY(splash.findChildren<QLabel *>().isEmpty());
    }

    void firstAttemptFailureEndsTheProgram_data()
    {
        QTest::addColumn<QByteArray>("content");

        // Nothing listens on this port, so the attempt is refused.
        const int port = closedLoopbackPort();
        QTest::newRow("SQL Server through FreeTDS on a closed port")
            << QStringLiteral("[sql]\nserver=127.0.0.1,%1\nuserid=sa\npsw=geheim\n").arg(port).toUtf8();
        QTest::newRow("PostgreSQL on a closed port")
            << QStringLiteral("[sql]\nengine=postgresql\nserver=127.0.0.1,%1\n").arg(port).toUtf8();
        QTest::newRow("SQLite file that does not exist")
            << QByteArray("[sql]\nengine=sqlite\nserver=missing.db\n");
        QTest::newRow("unknown engine") << QByteArray("[sql]\nengine=oracle\nserver=db1\n");
        // Without an engine line SQL Server is meant, as in the first row. A closing brace and a
        // semicolon have a meaning of their own in an ODBC connection string.
        QTest::newRow("password the SQL Server driver cannot take") << QByteArray("[sql]\nserver=db1\npsw=a};b\n");
    }

    void firstAttemptFailureEndsTheProgram()
    {
        QFETCH(QByteArray, content);
        ConfigFile config;
        config.write(content);
        QApplication &app = *qApp;

        bool firstWindowMade = false;
        // A null window also makes runStartup return false, so the flag is needed to tell a failed
        // connection from a window that was asked for and not given.
        const bool started = runStartup(app, [&]() -> QWidget * {
            firstWindowMade = true;
            return nullptr;
        });

        QVERIFY(!started);
        QVERIFY(!firstWindowMade);
        QCOMPARE(m_toolkit.boxes.size(), 1);
        QCOMPARE(m_toolkit.last().kind, RecordingToolkit::Kind::PlainNotice);
        QCOMPARE(m_toolkit.last().text, firstFailure);
        QCOMPARE(m_toolkit.last().caption, applicationTitle());
        QCOMPARE(m_toolkit.last().icon, BoxIcon::None);
        // The recording toolkit counts the request to end and lets the test go on.
        QCOMPARE(m_toolkit.terminateCount, 1);
        QVERIFY(m_toolkit.splashShownAtFirstBox);
        QVERIFY(!anySplash());
        // SQLite by default creates a file it is told to open; a wrong path must not leave an
        // empty database behind.
        QVERIFY(!QFile::exists(config.filePath(QStringLiteral("missing.db"))));
    }

    void connectionFailureTextsKeepThePasswordOut()
    {
        ConfigFile config;
        config.write(QStringLiteral("[sql]\nserver=127.0.0.1,%1\nuserid=sa\npsw=Geheim-77\n")
                         .arg(closedLoopbackPort())
                         .toUtf8());
        Connection probe(QStringLiteral("probe"));
        probe.setSettings(ReadConnectionSettings());
        try {
            probe.open();
            QFAIL("connected to a closed port");
        } catch (const DatabaseError &error) {
            // An empty text would pass the next check without proving anything.
            QVERIFY2(!error.message().isEmpty(), "no text for the error box");
            QVERIFY2(!error.message().contains(QStringLiteral("Geheim-77")), qPrintable(error.message()));
        }
    }

    void secondAttemptFailureGoesOnWithTheConnectionClosed()
    {
        SqliteSetUp setUp;
        const QString parked = setUp.file() + QStringLiteral(".away");
        // The lambda connected below runs directly within the signal, as both objects live in this
        // thread, so the file is gone before the second attempt starts.
        DataModule module;
        // Between the attempts the database file goes away for a moment.
        connect(&module, &DataModule::firstAttemptSucceeded, this,
                [&] { QVERIFY(QFile::rename(setUp.file(), parked)); });

        // True although the second attempt fails: only a failure of the first one stops the start.
        QVERIFY(connectTellingOutcome(module));

        QCOMPARE(m_toolkit.boxes.size(), 1);
        QCOMPARE(m_toolkit.last().kind, RecordingToolkit::Kind::Notice);
        QCOMPARE(m_toolkit.last().text, secondFailure);
        QCOMPARE(m_toolkit.last().caption, QStringLiteral("错误"));
        QCOMPARE(m_toolkit.last().icon, BoxIcon::Error);
        QCOMPARE(m_toolkit.terminateCount, 0);
        QVERIFY(!module.connection().isConnected());

        // Back again, the first data access connects with the same settings.
        QVERIFY(QFile::rename(parked, setUp.file()));
        module.scratchQuery().setSql({QStringLiteral("select count(*) as n from yhklb")});
        module.scratchQuery().open();
        QVERIFY(module.connection().isConnected());
        QCOMPARE(module.scratchQuery().number(QStringLiteral("n")), 0.0);
    }

    void secondAttemptReadsSysConfigAgain()
    {
        SqliteSetUp setUp;
        TestDatabase other(TestEngine::Sqlite);
        // The database named first has no user and this one has one, so the count of 1 at the end
        // tells which of them the second attempt opened.
        other.exec(QStringLiteral("insert into yhklb (dlyh, pswd) values ('admin', 'x')"));
        DataModule module;
        connect(&module, &DataModule::firstAttemptSucceeded, this, [&] {
            setUp.config.write(
                QStringLiteral("[sql]\nengine=sqlite\nserver=%1\n").arg(other.settings().server).toUtf8());
        });

        QVERIFY(connectTellingOutcome(module));
        QVERIFY(m_toolkit.boxes.isEmpty());
        QVERIFY(module.connection().isConnected());
        module.scratchQuery().setSql({QStringLiteral("select count(*) as n from yhklb")});
        module.scratchQuery().open();
        QCOMPARE(module.scratchQuery().number(QStringLiteral("n")), 1.0);
    }

    void successfulStartShowsTheFirstWindowAfterTheSplash()
    {
        SqliteSetUp setUp;
        QApplication &app = *qApp;
        QWidget firstWindow;
        bool splashGoneAtFirstWindow = false;
        bool connectedAtFirstWindow = false;

        // The states are noted inside the callback because they matter at the moment the window is
        // asked for; after runStartup returns, that order can no longer be seen.
        const bool started = runStartup(app, [&]() -> QWidget * {
            splashGoneAtFirstWindow = !visibleSplash();
            connectedAtFirstWindow = dataModule().connection().isConnected();
            return &firstWindow;
        });

        QVERIFY(started);
        QVERIFY(m_toolkit.boxes.isEmpty());
        QVERIFY(splashGoneAtFirstWindow);
        QVERIFY(connectedAtFirstWindow);
        QVERIFY(firstWindow.isVisible());
        QCOMPARE(QCoreApplication::applicationName(), applicationTitle());
        QVERIFY(!anySplash());
    }

    void startWithoutAFirstWindowEnds()
    {
        SqliteSetUp setUp;
        // The connection succeeds here, so false comes from the missing window. The cast gives the
        // lambda the return type QWidget * instead of the type of nullptr.
        QVERIFY(!runStartup(*qApp, [] { return static_cast<QWidget *>(nullptr); }));
    }

    void dataModuleIsTheProgramWideOne()
    {
        {
            // Constructing a module makes it the one dataModule() returns. The block destroys it
            // before the next is made, which must then take its place.
            DataModule module;
            QCOMPARE(&dataModule(), &module);
            QCOMPARE(module.connection().name(), QStringLiteral("shared"));
            QVERIFY(module.scratchQuery().sql().isEmpty());
        }
        DataModule next;
        QCOMPARE(&dataModule(), &next);
    }

    // The printing faces (AR PL Ming and Kai) are installed too, and fontconfig
    // would pick them for Chinese in the default face.
    void chineseOnScreenComesFromTheScreenFace()
    {
        const QFont before = QApplication::font();
        preferScreenFonts(*qApp);
        // A layout has no glyph runs until its lines are laid out.
        QTextLayout layout(QStringLiteral("工作流处理"), QApplication::font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        // Restored before the checks, because a failing check returns at once and would leave the
        // changed font to later tests.
        QApplication::setFont(before);
        QVERIFY(!runs.isEmpty());
        // The raw font names the face that supplied the glyphs after any fallback; the QFont would
        // just repeat the face asked for.
        QCOMPARE(runs.first().rawFont().familyName(), QStringLiteral("Noto Sans CJK SC"));
    }

    void standardDialogsReadChinese()
    {
        installChineseTranslation(*qApp);
        // Without a matching translation translate() returns the source text, here the English
        // word.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
    }

private:
    SplashWatchingToolkit m_toolkit;
};

// Windows and fonts need the QApplication this macro creates.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
