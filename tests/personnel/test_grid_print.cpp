// Direct grid printing, printed to PDF files and read back with pdftotext.

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "core/data_module.h"
#include "core/dataset.h"
#include "recording/recording_toolkit.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "widgets/grid_print.h"

namespace {

using Kind = RecordingToolkit::Kind;

// `rows` employees R0001, R0002 ... named 员工1, 员工2 ..., shown in a grid
// of three columns, the last without a title of its own.
struct Fixture {
    Fixture(TestEngine engine, int rows) : db(engine), module(db)
    {
        for (int i = 1; i <= rows; ++i) {
            db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, Email) values (:ygh, :xm, '职员', :email)"),
                    {{QStringLiteral("ygh"), number(i)},
                     {QStringLiteral("xm"), QStringLiteral("员工%1").arg(i)},
                     {QStringLiteral("email"), QStringLiteral("e%1@example.cn").arg(i)}});
        }
        query.setSql({QStringLiteral("select * from ygzlb order by id")});
        query.open();
        grid.setColumns({{QStringLiteral("Ygh"), QStringLiteral("员工号"), 100},
                         {QStringLiteral("Xm"), QStringLiteral("姓名"), 100},
                         {QStringLiteral("Email"), QString(), 150}});
        grid.setDataSet(&query);
        grid.resize(500, 300);
        grid.show();
    }

    static QString number(int i) { return QStringLiteral("R%1").arg(i, 4, 10, QLatin1Char('0')); }

    /// Prints on a PDF printer into a file of the fixture's; returns its path.
    QString print(const QString &code = QStringLiteral("HX"))
    {
        const QString path = files.filePath(QStringLiteral("print%1.pdf").arg(++printed));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        toolkit().guard([&] { printGridDirect(query, grid, code, printer); });
        return path;
    }

    TestDatabase db;
    TestDataModule module;
    DataSet query{dataModule().connection()};
    DataGrid grid;
    QTemporaryDir files;
    int printed = 0;
};

// The text of each page of a PDF file, as pdftotext lays it out: the text
// layer that searching and copying see.
QStringList pdfPages(const QString &path)
{
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(pdftotext.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The employee numbers printed on a page, in order.
QStringList numbersOn(const QString &page)
{
    QStringList numbers;
    static const QRegularExpression number(QStringLiteral("R\\d{4}"));
    for (auto match = number.globalMatch(page); match.hasNext();)
        numbers.append(match.next().captured());
    return numbers;
}

QStringList numbers(int from, int to)
{
    QStringList result;
    for (int i = from; i <= to; ++i)
        result.append(Fixture::number(i));
    return result;
}

// A file system of its own, mounted over a temporary directory for the test,
// that fillLeaving() fills until `free` bytes are left (to the page): writes
// beyond them fail as on a full disk. Mounting needs root, as the tests run
// here and in CI; `error` tells why there is none.
class FullFileSystem {
public:
    FullFileSystem()
    {
        if (::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m")
            != 0) {
            error = QStringLiteral("mounting a tmpfs needs root: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        m_mounted = true;
    }
    ~FullFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    FullFileSystem(const FullFileSystem &) = delete;
    FullFileSystem &operator=(const FullFileSystem &) = delete;

    bool mounted() const { return m_mounted; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QStringList entries() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden); }

    // Writes a filler until the disk is full, then gives `free` back.
    void fillLeaving(qint64 free) const
    {
        const int fd = ::open(QFile::encodeName(filePath(QStringLiteral("filler"))).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const QByteArray block(4096, 'x');
        qint64 written = 0;
        for (ssize_t n = 0; (n = ::write(fd, block.constData(), std::size_t(block.size()))) > 0;)
            written += n;
        if (free > 0 && ::ftruncate(fd, std::max<qint64>(0, written - free)) != 0)
            qWarning("the filler could not be shortened: %s", std::strerror(errno));
        ::close(fd);
    }

    QString error;

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace

class TestGridPrint : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }

    void everyPageStartsWithTheTitlesAndEveryRowIsPrintedOnce()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, 120);
        f.query.moveTo(40);
        const QStringList pages = pdfPages(f.print());

        QVERIFY2(pages.size() >= 2, "120 rows fill more than one A4 page");
        QStringList printed;
        for (const QString &page : pages) {
            const QString firstLine = page.trimmed().section(u'\n', 0, 0);
            QVERIFY2(firstLine.contains(QStringLiteral("员工号")) && firstLine.contains(QStringLiteral("姓名"))
                         && firstLine.contains(QStringLiteral("Email")),
                     qPrintable(firstLine));
            printed += numbersOn(page);
        }
        QCOMPARE(printed, numbers(1, 120));
        QVERIFY(pages.first().contains(QStringLiteral("员工1 ")));
        QVERIFY(pages.last().contains(QStringLiteral("e120@example.cn")));

        QCOMPARE(f.module.toolkit.boxes.size(), 1);
        QCOMPARE(f.module.toolkit.last().kind, Kind::Notice);
        QCOMPARE(f.module.toolkit.last().text, QStringLiteral("打印完成"));
        QCOMPARE(f.module.toolkit.last().caption, QStringLiteral("打印"));
        QCOMPARE(f.module.toolkit.last().icon, BoxIcon::Question);
        // The data set and the grid are back on the first row.
        QCOMPARE(f.query.currentRow(), 0);
        QCOMPARE(f.grid.currentIndex().row(), 0);
        QVERIFY(f.grid.updatesEnabled());
    }

    void theTextLayerHoldsTheIdeographsPrinted()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        // Nine characters that share glyphs with radicals in some CJK fonts.
        const QString characters = QStringLiteral("工大女日生面入身门");
        Fixture f(engine, 1);
        f.db.exec(QStringLiteral("update ygzlb set Xm = :xm"), {{QStringLiteral("xm"), characters}});
        f.query.close();
        f.query.open();
        f.grid.setColumns({{QStringLiteral("Ygh"), QStringLiteral("员工号"), 100},
                           {QStringLiteral("Xm"), characters, 200},
                           {QStringLiteral("Email"), QString(), 150}});
        const QString text = pdfPages(f.print()).join(QString());

        QVERIFY2(text.contains(QStringLiteral("员工号")), qPrintable(text));
        // The column title and the cell.
        QCOMPARE(text.count(characters), 2);
        QVERIFY(text.contains(QStringLiteral("e1@example.cn")));
        // No character of the radical blocks: 工 read as ⼯ would be one.
        for (const char32_t c : text.toUcs4())
            QVERIFY2(c < 0x2E80 || c > 0x2FDF, qPrintable(QStringLiteral("U+%1").arg(uint(c), 4, 16)));
    }

    void columnsThatDoNotFitAreLeftOutWithAllAfterThem_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QStringList>("titles");
        const QStringList all{QStringLiteral("员工号"), QStringLiteral("姓名"), QStringLiteral("Email"),
                              QStringLiteral("职务")};
        // An A4 page holds about 690 screen pixels across in portrait and
        // about 1000 in landscape.
        QTest::newRow("portrait, all fit") << QStringLiteral("HX") << QList<int>{200, 200, 200, 20} << all;
        QTest::newRow("portrait, the third crosses the margin")
            << QStringLiteral("HX") << QList<int>{300, 300, 200, 20} << all.mid(0, 2);
        QTest::newRow("landscape for any other code")
            << QStringLiteral("HP") << QList<int>{300, 300, 200, 20} << all;
        QTest::newRow("a first column wider than the page")
            << QStringLiteral("HX") << QList<int>{800, 20, 20, 20} << QStringList();
    }

    void columnsThatDoNotFitAreLeftOutWithAllAfterThem()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, code);
        QFETCH(QList<int>, widths);
        QFETCH(QStringList, titles);
        Fixture f(engine, 3);
        f.grid.setColumns({{QStringLiteral("Ygh"), QStringLiteral("员工号"), 64},
                           {QStringLiteral("Xm"), QStringLiteral("姓名"), 64},
                           {QStringLiteral("Email"), QString(), 64},
                           {QStringLiteral("Zw"), QStringLiteral("职务"), 64}});
        // The widths the user dragged the columns to are the ones printed.
        for (int column = 0; column < widths.size(); ++column)
            f.grid.setColumnWidth(column, widths[column]);

        const QStringList pages = pdfPages(f.print(code));
        QCOMPARE(pages.size(), 1);
        for (const QString &title :
             {QStringLiteral("员工号"), QStringLiteral("姓名"), QStringLiteral("Email"), QStringLiteral("职务")})
            QCOMPARE(pages.first().contains(title), titles.contains(title));
        QCOMPARE(pages.first().contains(QStringLiteral("R0001")), titles.contains(QStringLiteral("员工号")));
        QCOMPARE(pages.first().contains(QStringLiteral("职员")), titles.contains(QStringLiteral("职务")));
    }

    void noFurtherPageWhenTheLastRowFillsAPage()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        // How many rows a page holds, read from a long printout.
        Fixture probe(engine, 200);
        const int perPage = int(numbersOn(pdfPages(probe.print()).first()).size());
        QVERIFY(perPage > 10 && perPage < 200);

        const QList<std::pair<int, int>> cases{
            {perPage, 1}, {perPage + 1, 2}, {2 * perPage, 2}, {2 * perPage + 1, 3}};
        for (const auto &[rows, expectedPages] : cases) {
            Fixture f(engine, rows);
            const QStringList pages = pdfPages(f.print());
            QVERIFY2(pages.size() == expectedPages,
                     qPrintable(QStringLiteral("%1 rows: %2 pages").arg(rows).arg(pages.size())));
            QCOMPARE(numbersOn(pages.last()).last(), Fixture::number(rows));
        }
    }

    void closedOrEmptyDataSetPrintsNothingAndSaysNothing()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture empty(engine, 0);
        QVERIFY(!QFile::exists(empty.print()));
        empty.query.close();
        QVERIFY(!QFile::exists(empty.print()));
        // Nor is a printer looked for.
        printGridDirect(empty.query, empty.grid, QStringLiteral("HX"), QPrinterInfo());
        QCOMPARE(empty.module.toolkit.boxes.size(), 0);
    }

    void withoutAPrinterTheSamePagesCanBeSavedAsPdf_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("saved");
        QTest::newRow("saved") << true << QStringLiteral("打印结果.pdf") << true;
        QTest::newRow("suffix added") << true << QStringLiteral("打印结果") << true;
        QTest::newRow("declined") << false << QStringLiteral("打印结果.pdf") << false;
        QTest::newRow("file dialog cancelled") << true << QString() << false;
    }

    void withoutAPrinterTheSamePagesCanBeSavedAsPdf()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(bool, accept);
        QFETCH(QString, fileName);
        QFETCH(bool, saved);
        Fixture f(engine, 60);
        f.module.toolkit.setNextAnswer(accept);
        f.module.toolkit.setNextSaveFileName(fileName.isEmpty() ? QString() : f.files.filePath(fileName));

        toolkit().guard([&] { printGridDirect(f.query, f.grid, QStringLiteral("HX"), QPrinterInfo()); });

        const RecordingToolkit::Box offer = f.module.toolkit.boxes.value(0);
        QCOMPARE(offer.kind, Kind::Question);
        QVERIFY(offer.text.contains(QStringLiteral("没有安装打印机")));
        QVERIFY(offer.text.contains(QStringLiteral("PDF")));
        QCOMPARE(offer.icon, BoxIcon::Error);
        const QString pdf = f.files.filePath(QStringLiteral("打印结果.pdf"));
        QCOMPARE(QFile::exists(pdf), saved);
        QCOMPARE(f.module.toolkit.texts().contains(QStringLiteral("打印完成")), saved);
        if (saved) {
            const QStringList pages = pdfPages(pdf);
            QVERIFY(pages.size() >= 2);
            QVERIFY(pages.last().contains(QStringLiteral("员工号")));
            QCOMPARE(numbersOn(pages.join(QString())), numbers(1, 60));
        }
    }

    // Without a printer, a PDF to a disk that is full, or fills up before the
    // file's last bytes: the user is told it was not saved, not "打印完成",
    // and finds no half file under the name, nor in its place the file of an
    // earlier printout spoiled.
    void aPdfThatCouldNotBeWrittenIsToldAndLeavesNoHalfFile_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<bool>("earlierPrintout");
        // The one-page PDF takes more than 8 KiB.
        QTest::newRow("disk full") << qint64(0) << false;
        QTest::newRow("room for part of the file") << qint64(4096) << false;
        QTest::newRow("an earlier printout of the name") << qint64(4096) << true;
    }

    void aPdfThatCouldNotBeWrittenIsToldAndLeavesNoHalfFile()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(qint64, free);
        QFETCH(bool, earlierPrintout);
        Fixture f(engine, 3);
        QVERIFY(QFileInfo(f.print()).size() > 2 * 4096);
        f.module.toolkit.clear();

        FullFileSystem disk;
        if (!disk.mounted())
            QSKIP(qPrintable(disk.error));
        const QString pdf = disk.filePath(QStringLiteral("打印结果.pdf"));
        const QByteArray earlier("%PDF-1.4 an earlier printout");
        if (earlierPrintout) {
            QFile file(pdf);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(earlier), earlier.size());
        }
        disk.fillLeaving(free);
        const QStringList before = disk.entries();
        f.module.toolkit.setNextAnswer(true);
        f.module.toolkit.setNextSaveFileName(pdf);

        toolkit().guard([&] { printGridDirect(f.query, f.grid, QStringLiteral("HX"), QPrinterInfo()); });

        QVERIFY(!f.module.toolkit.texts().contains(QStringLiteral("打印完成")));
        const QString told = f.module.toolkit.last().text;
        QVERIFY2(told.contains(QStringLiteral("没有保存")) && told.contains(QStringLiteral("打印结果.pdf")),
                 qPrintable(told));
        QCOMPARE(disk.entries(), before);
        if (earlierPrintout) {
            QFile file(pdf);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), earlier);
        }
        QCOMPARE(f.query.currentRow(), 0);
        QVERIFY(f.grid.updatesEnabled());
    }
};

QTEST_MAIN(TestGridPrint)
#include "test_grid_print.moc"
