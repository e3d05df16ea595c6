// The spreadsheet export, read back from the saved workbook with openpyxl.

#include <optional>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/data_module.h"
#include "core/dataset.h"
#include "core/errors.h"
#include "core/password.h"
#include "recording/recording_toolkit.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "widgets/grid_export.h"
#include "widgets/qt_toolkit.h"

namespace {

using Kind = RecordingToolkit::Kind;

// Used in two ways: as the type the export is expected to ask the toolkit about, and as the type
// written into the desktop files when the real toolkit is tested.
const QString spreadsheetType =
    QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");

// The heading row expected in the workbook, in the order of the grid columns set up by Fixture.
// "Email" stands third because that column has an empty title and its field name is used instead;
// "职务" belongs to the hidden column. A change to the grid columns has to be repeated here.
const QStringList titles{QStringLiteral("员工号"), QStringLiteral("姓名"), QStringLiteral("Email"),
                         QStringLiteral("职务"), QStringLiteral("密码")};

// `rows` employees R1, R2 ... in a grid of five columns: one without a title
// of its own, one hidden, one a password column.
struct Fixture {
    // Inserts the employees before the query is opened and hands the grid a query that is already
    // open, so a test can export straight away. With `rows` 0 the loop inserts nothing and the
    // query opens empty.
    Fixture(TestEngine engine, int rows) : db(engine), module(db)
    {
        for (int i = 1; i <= rows; ++i) {
            db.exec(QStringLiteral(
                        "insert into ygzlb (Ygh, Xm, Zw, pswd, Email) values (:ygh, :xm, :zw, :pswd, :email)"),
                    {{QStringLiteral("ygh"), QStringLiteral("R%1").arg(i)},
                     {QStringLiteral("xm"), QStringLiteral("员工%1").arg(i)},
                     {QStringLiteral("zw"), i % 2 ? QStringLiteral("职员") : QStringLiteral("经理")},
                     {QStringLiteral("pswd"), QStringLiteral("secret%1").arg(i)},
                     // every third employee has no e-mail (NULL)
                     {QStringLiteral("email"), i % 3 ? QVariant(QStringLiteral("e%1@example.cn").arg(i))
                                                     : QVariant(QMetaType::fromType<QString>())}});
        }
        // The tests compare rows by position, so the order must be fixed rather than left to the
        // database engine.
        query.setSql({QStringLiteral("select * from ygzlb order by id")});
        query.open();
        // The order here decides the order of the cells and differs from that of the insert. In
        // the last two columns the fourth value, false, hides 职务, and the fifth, true, makes 密码 a
        // password column.
        grid.setColumns({{QStringLiteral("Ygh"), QStringLiteral("员工号"), 80},
                         {QStringLiteral("Xm"), QStringLiteral("姓名"), 80},
                         {QStringLiteral("Email"), QString(), 120},
                         {QStringLiteral("Zw"), QStringLiteral("职务"), 80, false},
                         {QStringLiteral("pswd"), QStringLiteral("密码"), 80, true, true}});
        grid.setDataSet(&query);
        grid.show();
    }
    // The workbooks lie in the system's temporary folder, not in one of the fixture's, so they are
    // deleted one by one. The toolkit is still alive here, since members are destroyed after this
    // body. A workbook that was not passed to the opener is not in the list, and its test has to
    // remove it.
    ~Fixture()
    {
        for (const QString &file : module.toolkit.openedFiles)
            QFile::remove(file);
    }

    /// The export as 导出 would run it: an error shows the error box.
    void exportRows()
    {
        toolkit().guard([&] { exportGridToSpreadsheet(query, grid); });
    }

    // The order of these members matters: `module` is built from `db`, and `query` calls
    // dataModule() while it is initialized, so both must come first. Destruction runs backwards,
    // so the grid goes before the query it points to.
    TestDatabase db;
    TestDataModule module;
    DataSet query{dataModule().connection()};
    DataGrid grid;
};

// Environment variables set for the life of the object, restored after.
class EnvironmentOverride {
public:
    EnvironmentOverride(std::initializer_list<std::pair<const char *, QByteArray>> values)
    {
        for (const auto &[name, value] : values)
            set(name, value);
    }
    ~EnvironmentOverride()
    {
        // Restores backwards so that a name set twice ends on its first value. If PATH was O and
        // is set to A and then B, the saved values are O, A; going backwards writes A and then O.
        for (auto saved = m_saved.rbegin(); saved != m_saved.rend(); ++saved) {
            const auto &[name, value] = *saved;
            // A variable that did not exist is removed again, because programs can tell an unset
            // variable from an empty one.
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }
    // A copy would restore the same variables a second time, possibly over a later change.
    EnvironmentOverride(const EnvironmentOverride &) = delete;
    EnvironmentOverride &operator=(const EnvironmentOverride &) = delete;

    // Also usable after construction, for a variable that depends on the test case. The pointer
    // `name` is kept until the destructor, so it must stay valid that long; string literals do.
    void set(const char *name, const QByteArray &value)
    {
        // The old value must be saved before qputenv overwrites it.
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv(name, value);
    }

private:
    // One entry for each call of set(), in order, even for a repeated name; nullopt means the
    // variable was not set.
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
};

// Left empty when the workbook could not be read, so a comparison with expected rows then fails.
struct Sheet {
    QStringList sheetNames;
    QList<QStringList> rows; // empty cells as empty texts
};

// Reads a workbook back with Debian's openpyxl.
Sheet readWorkbook(const QString &path)
{
    // JSON carries the cells over: json.dumps escapes characters outside ASCII by default, so the
    // Chinese texts do not depend on the locale's encoding. Empty cells, None in openpyxl, become
    // empty strings.
    const QString script = QStringLiteral(
        "import json, sys, openpyxl\n"
        "book = openpyxl.load_workbook(sys.argv[1])\n"
        "sheet = book.worksheets[0]\n"
        "rows = [['' if v is None else v for v in row] for row in sheet.iter_rows(values_only=True)]\n"
        "print(json.dumps({'sheets': book.sheetnames, 'rows': rows}))\n");
    // The system's own interpreter comes first because Debian installs its openpyxl for that one;
    // another python3 earlier in PATH may lack it.
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    QProcess reader;
    reader.start(python, {QStringLiteral("-c"), script, path});
    // waitForFinished() also returns false when the program cannot be started, so a missing
    // interpreter ends here as well as a script error or a run of over 60 seconds.
    if (!reader.waitForFinished(60000) || reader.exitCode() != 0) {
        qWarning("%s", reader.readAllStandardError().constData());
        return {};
    }
    const QJsonObject read = QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
    Sheet sheet;
    for (const QJsonValue &name : read.value(QStringLiteral("sheets")).toArray())
        sheet.sheetNames.append(name.toString());
    for (const QJsonValue &row : read.value(QStringLiteral("rows")).toArray()) {
        QStringList cells;
        // toString() gives an empty text for a JSON value that is not a string, so a cell stored
        // as a number would read as empty and fail the comparison.
        for (const QJsonValue &cell : row.toArray())
            cells.append(cell.toString());
        sheet.rows.append(cells);
    }
    return sheet;
}

// Records the texts the progress window's labels show each time they are
// painted, and whether the window is still there afterwards.
class ProgressWatcher : public QObject {
public:
    // Filtering on the application sees the events of widgets that do not exist yet, which is
    // needed because the progress window appears during the export. Create the watcher before the
    // export starts.
    ProgressWatcher() { qApp->installEventFilter(this); }
    ~ProgressWatcher() override { qApp->removeEventFilter(this); }

    QStringList painted(const QString &label) const { return m_painted.value(label); }

    // topLevelWidgets() lists hidden windows too, so a progress window that was merely hidden and
    // not destroyed still counts as left.
    static bool windowLeft()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QStringLiteral("wiat_tsForm"))
                return true;
        }
        return false;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *label = qobject_cast<QLabel *>(watched);
        // Looks at paint events rather than at text changes: a text that is set but replaced
        // before the window repaints is not recorded. The tests thereby check what a user could
        // see.
        if (event->type() == QEvent::Paint && label
            && label->window()->objectName() == QStringLiteral("wiat_tsForm")) {
            QStringList &texts = m_painted[label->objectName()];
            // Repaints of an unchanged text count once: 12%, 12%, 25% is recorded as 12%, 25%. A
            // text that returns after another one is recorded again.
            if (texts.isEmpty() || texts.last() != label->text())
                texts.append(label->text());
        }
        // Returning false passes the event on, so the label still paints itself.
        return false;
    }

private:
    // Texts in the order painted, by the label's object name.
    QHash<QString, QStringList> m_painted;
};

} // namespace

// Most tests build a Fixture, run the export and then read two things: what the recording toolkit
// noted (boxes, types asked about, files opened) and the saved workbook itself. The last test uses
// the real QtToolkit instead.
class TestGridExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // These rows are global data, so the test functions run once for each engine, multiplied by
    // the rows of their own _data function.
    void initTestCase_data() { addEngineRows(); }

    void rowsGoUnderTheTitlesIntoSheetJlbtj()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, 4);
        f.exportRows();

        QCOMPARE(f.module.toolkit.boxes.size(), 0);
        QCOMPARE(f.module.toolkit.askedTypes, QStringList{spreadsheetType});
        QCOMPARE(f.module.toolkit.openedFiles.size(), 1);
        const QString path = f.module.toolkit.openedFiles.first();
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        QCOMPARE(QFileInfo(path).suffix(), QStringLiteral("xlsx"));
        const Sheet sheet = readWorkbook(path);
        QCOMPARE(sheet.sheetNames, QStringList{QStringLiteral("jlbtj")});
        // Every grid column, the hidden one too; the password as the grid shows it.
        const QString mask = passwordMask();
        // R3 has a NULL e-mail, which must arrive as an empty cell and not shift the cells after
        // it.
        const QList<QStringList> expected{
            titles,
            {QStringLiteral("R1"), QStringLiteral("员工1"), QStringLiteral("e1@example.cn"),
             QStringLiteral("职员"), mask},
            {QStringLiteral("R2"), QStringLiteral("员工2"), QStringLiteral("e2@example.cn"),
             QStringLiteral("经理"), mask},
            {QStringLiteral("R3"), QStringLiteral("员工3"), QString(), QStringLiteral("职员"), mask},
            {QStringLiteral("R4"), QStringLiteral("员工4"), QStringLiteral("e4@example.cn"),
             QStringLiteral("经理"), mask},
        };
        QCOMPARE(sheet.rows, expected);
        // The query is left on its last row, and the grid shows it.
        QCOMPARE(f.query.currentRow(), 3);
        // Rows count from 0, so 3 is the last of the four.
        QCOMPARE(f.grid.currentIndex().row(), 3);
        QVERIFY(f.grid.updatesEnabled());
        QVERIFY(!ProgressWatcher::windowLeft());
    }

    void progressCountsTheRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("percentages");
        // Halves go to the even neighbour: 12.5 -> 12, 37.5 -> 38.
        QTest::newRow("8 rows") << 8
                                << QStringList{QStringLiteral("12%"), QStringLiteral("25%"), QStringLiteral("38%"),
                                               QStringLiteral("50%"), QStringLiteral("62%"), QStringLiteral("75%"),
                                               QStringLiteral("88%"), QStringLiteral("100%")};
        // 1/3 is 33.3 and 2/3 is 66.7, so these round to the nearest whole number without a tie.
        QTest::newRow("3 rows") << 3
                                << QStringList{QStringLiteral("33%"), QStringLiteral("67%"),
                                               QStringLiteral("100%")};
        // Without rows no percentage is painted, but the status text and the workbook are still
        // expected.
        QTest::newRow("no rows") << 0 << QStringList();
    }

    void progressCountsTheRows()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(int, rows);
        QFETCH(QStringList, percentages);
        Fixture f(engine, rows);
        ProgressWatcher watcher;
        f.exportRows();

        QStringList shown = watcher.painted(QStringLiteral("percentLabel"));
        // Drops the blank texts painted while the label holds no percentage, leaving just the
        // numbers to compare.
        shown.removeAll(QString());
        QCOMPARE(shown, percentages);
        QCOMPARE(watcher.painted(QStringLiteral("statusLabel")).last(),
                 QStringLiteral("正在处理数据，共有%1用户数据,请稍后...").arg(rows));
        QVERIFY(!ProgressWatcher::windowLeft());
        if (rows == 0) {
            // An empty result is no error: the workbook is saved with its title row alone.
            // value(0) gives an empty path if nothing was opened, so the comparison fails instead
            // of the program stopping.
            QCOMPARE(readWorkbook(f.module.toolkit.openedFiles.value(0)).rows, QList<QStringList>{titles});
            QCOMPARE(f.module.toolkit.boxes.size(), 0);
        }
    }

    void everyExportGetsAFileOfItsOwn()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, 2);
        f.exportRows();
        f.db.exec(QStringLiteral("update ygzlb set Xm = '改名' where Ygh = 'R1'"));
        // The query has to be reopened to fetch the changed name; the second export would
        // otherwise have nothing new to show.
        f.query.close();
        f.query.open();
        f.exportRows();

        QCOMPARE(f.module.toolkit.openedFiles.size(), 2);
        const QString first = f.module.toolkit.openedFiles.at(0);
        const QString second = f.module.toolkit.openedFiles.at(1);
        QVERIFY(first != second);
        // Row 1 is the first employee, below the titles, and column 1 the name. The old name here
        // shows that the second export did not overwrite the first file.
        QCOMPARE(readWorkbook(first).rows.value(1).value(1), QStringLiteral("员工1"));
        QCOMPARE(readWorkbook(second).rows.value(1).value(1), QStringLiteral("改名"));
    }

    void aTextTooLongForACellIsCutWithAMark()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, 1);
        // Longer than a cell holds, with a character outside the basic plane
        // where the cut falls: it goes whole or not at all.
        const QString text = QString(32760, u'路') + QStringLiteral("𠀀") + QString(7000, u'号');
        f.query.close();
        // The long text is bound as a parameter under the name Email, so it need not be stored in
        // the table and the grid column of that name picks it up.
        f.query.setSql({QStringLiteral("select Ygh, Xm, :text as Email, Zw, pswd from ygzlb")});
        f.query.bind(QStringLiteral("text"), text);
        f.query.open();
        f.exportRows();

        QCOMPARE(f.module.toolkit.boxes.size(), 0);
        const QString cell = readWorkbook(f.module.toolkit.openedFiles.value(0)).rows.value(1).value(2);
        // A cell holds 32767 UTF-16 units and the mark takes 6, leaving 32761 for the text. That
        // would end between the two halves of 𠀀, which occupies units 32761 and 32762, so the text
        // stops at 32760.
        QCOMPARE(cell, QString(32760, u'路') + QStringLiteral("…(已截断)"));
    }

    void aClosedQueryIsReportedAndFillsNoSheet()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, 2);
        f.query.close();
        f.exportRows();

        QCOMPARE(f.module.toolkit.boxes.size(), 1);
        QCOMPARE(f.module.toolkit.last().kind, Kind::ErrorBox);
        // Compared with the exception's own message, so a change of its wording does not break the
        // test.
        QCOMPARE(f.module.toolkit.last().text, DataSetClosed().message());
        QVERIFY(f.module.toolkit.openedFiles.isEmpty());
        QVERIFY(!ProgressWatcher::windowLeft());
        QVERIFY(f.grid.updatesEnabled());
    }

    void aWorkbookTheDesktopCannotOpenIsReportedWithItsPath_data()
    {
        QTest::addColumn<bool>("hasApplication");
        QTest::addColumn<bool>("openerStarts");
        QTest::addColumn<bool>("openerTried");
        // A bare desktop with xdg-utils only: the opener would start and fail unseen.
        QTest::newRow("nothing takes a workbook") << false << true << false;
        QTest::newRow("the opener fails") << true << false << true;
    }

    void aWorkbookTheDesktopCannotOpenIsReportedWithItsPath()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(bool, hasApplication);
        QFETCH(bool, openerStarts);
        QFETCH(bool, openerTried);
        Fixture f(engine, 2);
        RecordingToolkit &desk = f.module.toolkit;
        desk.desktopHasApplication = hasApplication;
        desk.desktopOpenerStarts = openerStarts;
        f.exportRows();

        QCOMPARE(desk.askedTypes, QStringList{spreadsheetType});
        QCOMPARE(desk.openedFiles.size(), openerTried ? 1 : 0);
        QCOMPARE(desk.boxes.size(), 1);
        QCOMPARE(desk.last().kind, Kind::ErrorBox);
        // The box names the saved workbook by its full path.
        static const QRegularExpression savedAs(QStringLiteral("电子表格已保存为 (\\S+\\.xlsx)，"));
        // If the text does not match, captured(1) is empty, the next check fails and prints the
        // whole box text. \S+ also means that the temporary folder's path must contain no spaces.
        const QString path = savedAs.match(desk.last().text).captured(1);
        QVERIFY2(QFileInfo(path).isAbsolute(), qPrintable(desk.last().text));
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        // The title row and two employees: the workbook is complete although it could not be
        // opened.
        QCOMPARE(readWorkbook(path).rows.size(), 3);
        // When no application takes the type, openedFiles stays empty and the fixture's destructor
        // would leave this file behind.
        QFile::remove(path);
    }

    // The desktop's own answer, from xdg-mime on a desktop laid out in
    // temporary folders.
    void theDesktopTellsWhetherAnythingOpensAWorkbook_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("hasApplication");
        QTest::newRow("a default application") << QStringLiteral("default") << true;
        QTest::newRow("an application that takes workbooks") << QStringLiteral("takes") << true;
        QTest::newRow("applications for other types only") << QStringLiteral("other") << false;
        QTest::newRow("no applications at all") << QStringLiteral("none") << false;
        // The desktop cannot tell: opening is left to try.
        QTest::newRow("no xdg-mime") << QStringLiteral("no xdg-mime") << true;
    }

    void theDesktopTellsWhetherAnythingOpensAWorkbook()
    {
        QFETCH(QString, layout);
        QFETCH(bool, hasApplication);
        // Checked while PATH is still the original one; the "no xdg-mime" layout changes it
        // further down.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xdg-mime")).isEmpty(),
                 "xdg-mime (xdg-utils) is not installed");
        QTemporaryDir desktop;
        const QDir root(desktop.path());
        for (const char *folder : {"config", "config-dirs", "data/applications", "data-dirs/applications"})
            QVERIFY(root.mkpath(QString::fromLatin1(folder)));
        // Points every folder that xdg-mime searches for settings and applications into the
        // temporary root, so the associations of the machine running the test cannot affect the
        // answer. The object must live until the toolkit has been asked.
        EnvironmentOverride environment{
            {"XDG_CURRENT_DESKTOP", QByteArray("X-Generic")},
            {"XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config")))},
            {"XDG_CONFIG_DIRS", QFile::encodeName(root.filePath(QStringLiteral("config-dirs")))},
            {"XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data")))},
            {"XDG_DATA_DIRS", QFile::encodeName(root.filePath(QStringLiteral("data-dirs")))}};
        const auto write = [&](const QString &file, const QString &text) {
            QFile out(root.filePath(file));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(text.toUtf8());
        };
        // An application entry whose program (true) is installed.
        const QString entry =
            QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=true %f\nMimeType=%2\n");
        // The layout "none" matches no branch and leaves the folders empty. In the entries arg()
        // fills %1 and %2 and leaves %f alone, as it is not a numbered marker.
        if (layout == QStringLiteral("default")) {
            // Chosen as the default without declaring the type itself.
            write(QStringLiteral("data/applications/sheets.desktop"),
                  entry.arg(QStringLiteral("sheets"), QString()));
            write(QStringLiteral("config/mimeapps.list"),
                  QStringLiteral("[Default Applications]\n%1=sheets.desktop\n").arg(spreadsheetType));
        } else if (layout == QStringLiteral("takes")) {
            // No default is set here: the application is found through its MimeType list, whose
            // items end with a semicolon.
            write(QStringLiteral("data/applications/sheets.desktop"),
                  entry.arg(QStringLiteral("sheets"), spreadsheetType + QLatin1Char(';')));
        } else if (layout == QStringLiteral("other")) {
            write(QStringLiteral("data/applications/editor.desktop"),
                  entry.arg(QStringLiteral("editor"), QStringLiteral("text/plain;")));
            write(QStringLiteral("config/mimeapps.list"),
                  QStringLiteral("[Default Applications]\ntext/plain=editor.desktop\n"));
        } else if (layout == QStringLiteral("no xdg-mime")) {
            // PATH now names a folder without programs, so xdg-mime cannot be found. Going through
            // `environment` restores PATH after the test.
            environment.set("PATH", QFile::encodeName(root.filePath(QStringLiteral("data-dirs"))));
        }

        // Created after the environment and the files are in place, so its answer comes from this
        // layout.
        QtToolkit qt;
        QCOMPARE(qt.hasDesktopApplicationFor(spreadsheetType), hasApplication);
    }
};

// Supplies main() with the application object that the widgets and ProgressWatcher's qApp need.
QTEST_MAIN(TestGridExport)
#include "test_grid_export.moc"
