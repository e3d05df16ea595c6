// The grid report printed to PDF and read back, and its print preview.

#include <QDateTime>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include "core/data_module.h"
#include "core/dataset.h"
#include "core/errors.h"
#include "recording/recording_toolkit.h"
#include "report_output.h"
#include "reports/report_builder.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"

namespace {

// A parameter list of `rows` rows in a grid whose columns show the builder's
// choices: a title with a "|", a hidden column, a column without a field.
struct Fixture {
    // db comes first and module opens the program's own connection on it, so that query can be
    // built on dataModule().connection(). The members are initialised in the order they are
    // declared, not in the order of this list.
    Fixture(TestEngine engine, int rows) : db(engine), module(db), query(dataModule().connection())
    {
        // Two digits keep the names apart in a text search: row 1 is 参数01 and row 12 is 参数12,
        // whereas 参数1 would also be found inside 参数12. Every rela text starts with 机密, so one
        // search tells whether the hidden column was printed.
        for (int row = 1; row <= rows; ++row)
            db.exec(QStringLiteral("insert into jbcsb (mc, lx, rela) values (:mc, :lx, :rela)"),
                    {{QStringLiteral("mc"), QStringLiteral("参数%1").arg(row, 2, 10, QLatin1Char('0'))},
                     {QStringLiteral("lx"), row % 4},
                     {QStringLiteral("rela"), QStringLiteral("机密%1").arg(row)}});
        // Ordering by id prints the rows as they were inserted, which the page-break checks on
        // 参数47 and 参数48 rely on.
        query.setSql({QStringLiteral("select mc, lx, rela from jbcsb order by id")});
        query.open();
        // The first and last columns are the ones expected on paper, 200 and 100 wide. The second
        // is hidden by its fourth value, false, and the third has a blank for its field name.
        grid.setColumns({{QStringLiteral("mc"), QStringLiteral("参数|名称"), 200},
                         {QStringLiteral("rela"), QStringLiteral("关联"), 120, false},
                         {QStringLiteral(" "), QStringLiteral("备注"), 80},
                         {QStringLiteral("lx"), QStringLiteral("类型"), 100}});
        grid.setDataSet(&query);
    }

    // Prints the grid's report to a PDF file and returns its path.
    QString printToPdf(const QString &title)
    {
        // Each call writes the same file in the fixture's own directory, so the path is good only
        // while the fixture lives and until the next call.
        const QString file = dir.filePath(QStringLiteral("report.pdf"));
        // A fixed print time makes the page text comparable: it must read 2024-03-05 14:07:09.
        const GridReport report(grid, title, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
        QPrinter printer(QPrinter::HighResolution);
        report.setUpPrinter(printer);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        report.print(printer);
        return file;
    }

    // Members are destroyed in reverse order: the grid before the query it shows, the query before
    // the module whose connection it uses, and the module before the database is removed.
    TestDatabase db;
    TestDataModule module;
    DataSet query;
    DataGrid grid;
    QTemporaryDir dir;
};

// Compares width with height as numbers. The sample below splits into "841.89", "x", "595.276",
// "pts" and "(A4)", and 841.89 > 595.276 makes it landscape. A text of fewer than three words
// counts as not landscape.
bool isLandscape(const QString &pageSize)
{
    // "841.89 x 595.276 pts (A4)"
    const QStringList parts = pageSize.split(QLatin1Char(' '));
    return parts.size() >= 3 && parts[0].toDouble() > parts[2].toDouble();
}

} // namespace

class TestReportPrinting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Rows of initTestCase_data are global: QtTest runs each test function once per engine row,
    // and QFETCH_GLOBAL reads the row. A function with its own data runs for each combination of
    // both.
    void initTestCase_data() { addEngineRows(); }

    void everyRowUnderTheHeaderOfEachPage()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, 60);
        const QString file = f.printToPdf(QStringLiteral("参数清单"));
        // 47 rows fit on a portrait page; the last 13 and the closing line go on the second.
        QCOMPARE(pdfInfo(file, QStringLiteral("Pages")), QStringLiteral("2"));
        QVERIFY(!isLandscape(pdfInfo(file, QStringLiteral("Page size"))));
        QCOMPARE(pdfInfo(file, QStringLiteral("Title")), QStringLiteral("参数清单"));
        const QString first = pdfText(file, 1);
        const QString second = pdfText(file, 2);
        // Title, record count, print time and column headers have to be repeated on both pages, so
        // the same checks run on each.
        for (const QString &page : {first, second}) {
            QVERIFY(pdfShows(page, QStringLiteral("参数清单")));
            QVERIFY(pdfShows(page, QStringLiteral("记录数：60")));
            QVERIFY(pdfShows(page, QStringLiteral("打印时间：2024-03-05 14:07:09")));
            QVERIFY(pdfShows(page, QStringLiteral("名称")));
            QVERIFY(pdfShows(page, QStringLiteral("类型")));
            // 名称 alone would also be found inside the full title, so this check is what proves
            // that the part before the bar is dropped.
            QVERIFY(!pdfShows(page, QStringLiteral("参数|名称")));
            QVERIFY(!pdfShows(page, QStringLiteral("关联")));
            QVERIFY(!pdfShows(page, QStringLiteral("备注")));
            // The hidden column must leave out its values as well as its header.
            QVERIFY(!pdfShows(page, QStringLiteral("机密")));
        }
        QVERIFY(pdfShows(first, QStringLiteral("参数01")));
        QVERIFY(pdfShows(first, QStringLiteral("参数47")));
        // Checking both sides of the break shows that no row is lost or printed twice there: 47
        // ends the first page and 48 starts the second.
        QVERIFY(!pdfShows(first, QStringLiteral("参数48")));
        QVERIFY(pdfShows(second, QStringLiteral("参数48")));
        QVERIFY(pdfShows(second, QStringLiteral("参数60")));
        QVERIFY(hasPageFooter(first, 1));
        QVERIFY(hasPageFooter(second, 2));
    }

    // Without rows the report still has to give one whole page, with title, a count of 0, column
    // headers and page footer.
    void anEmptyDataSetPrintsOnePage()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, 0);
        const QString file = f.printToPdf(QStringLiteral("员工工资报表"));
        QCOMPARE(pdfInfo(file, QStringLiteral("Pages")), QStringLiteral("1"));
        const QString text = pdfText(file);
        QVERIFY(pdfShows(text, QStringLiteral("员工工资报表")));
        QVERIFY(pdfShows(text, QStringLiteral("记录数：0")));
        QVERIFY(pdfShows(text, QStringLiteral("名称")));
        QVERIFY(hasPageFooter(text, 1));
    }

    void theTextLayerHoldsTheIdeographsPrinted()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        // Nine characters that share glyphs with radicals in some CJK fonts.
        const QString characters = QStringLiteral("工大女日生面入身门");
        Fixture f(engine, 0);
        f.db.exec(QStringLiteral("insert into jbcsb (mc, lx) values (:mc, 1)"),
                  {{QStringLiteral("mc"), characters}});
        // The fixture opened the query while the table was empty; only reopening it brings in the
        // row just inserted.
        f.query.close();
        f.query.open();
        f.grid.setColumns({{QStringLiteral("mc"), QStringLiteral("名称|") + characters, 200},
                           {QStringLiteral("lx"), QStringLiteral("类型"), 100}});
        const QString text = pdfText(f.printToPdf(QStringLiteral("员工") + characters));

        // The title, the column header and the data cell.
        QCOMPARE(text.count(characters), 3);
        QVERIFY(text.contains(QStringLiteral("员工") + characters));
        QVERIFY(hasPageFooter(text, 1));
        QCOMPARE(radicalsIn(text), QList<char32_t>());
    }

    void aGridWiderThanThePortraitSheetPrintsLandscape()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, 3);
        // Together 900 wide, against 300 for the columns the fixture prints on a portrait sheet.
        f.grid.setColumns({{QStringLiteral("mc"), QStringLiteral("名称"), 500},
                           {QStringLiteral("lx"), QStringLiteral("类型"), 400}});
        const QString file = f.printToPdf(QStringLiteral("宽报表"));
        QVERIFY(isLandscape(pdfInfo(file, QStringLiteral("Page size"))));
        QVERIFY(pdfShows(pdfText(file), QStringLiteral("参数03")));
    }

    void aPrinterThatCannotStartIsAnError()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, 1);
        const GridReport report(f.grid, QStringLiteral("参数清单"));
        QPrinter printer(QPrinter::HighResolution);
        report.setUpPrinter(printer);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // The directory "missing" is never made, so the output file cannot be created and print()
        // has to throw rather than return quietly.
        printer.setOutputFileName(f.dir.filePath(QStringLiteral("missing/report.pdf")));
        QVERIFY_THROWS_EXCEPTION(QuorixError, report.print(printer));
    }

    void thePreviewShowsTheReportUntilClosed()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, 60);
        // The closer must exist before the preview is called, because the call returns only after
        // the preview has closed; what it saw is read afterwards.
        PreviewCloser closer;
        previewGridReport(&f.grid, QStringLiteral("参数清单"));
        QCOMPARE(closer.seen.size(), 1);
        QCOMPARE(closer.seen[0].caption, QStringLiteral("打印预览"));
        QCOMPARE(closer.seen[0].documentName, QStringLiteral("参数清单"));
        QCOMPARE(closer.seen[0].orientation, QPageLayout::Portrait);
        // The same 60 rows take two pages in the printed PDF, so preview and print agree on the
        // page breaks.
        QCOMPARE(closer.seen[0].pageCount, 2);
    }

    // An empty failure means that printing succeeds; otherwise it is a part of the message the
    // user has to see.
    void printingFromThePreviewReportsAFailingPrinter_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("failure");
        QTest::newRow("printed") << QStringLiteral("report.pdf") << QString();
        QTest::newRow("the printer cannot start")
            << QStringLiteral("missing/report.pdf") << QStringLiteral("打印机无法开始打印");
        // Writes to /dev/full fail as on a full disk: a page or so in.
        QTest::newRow("the printer fails in the middle")
            << QStringLiteral("/dev/full") << QStringLiteral("打印没有完成");
    }

    void printingFromThePreviewReportsAFailingPrinter()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, file);
        QFETCH(QString, failure);
        // At 47 rows a page, 400 rows make about nine pages, enough for the /dev/full case to fail
        // after printing has begun.
        Fixture f(engine, 400);
        // Relative names land in the fixture's directory, while /dev/full is taken as it stands.
        const QString path = QFileInfo(file).isAbsolute() ? file : f.dir.filePath(file);
        PreviewCloser closer;
        closer.printTo(path);
        // As the salary report's 打印 button calls it.
        toolkit().guard([&] { previewGridReport(&f.grid, QStringLiteral("参数清单")); });

        QCOMPARE(closer.seen.size(), 1);
        // The fixture's module installed this recording toolkit, so a message box raised by
        // guard() is recorded here instead of being shown.
        const QList<RecordingToolkit::Box> &boxes = f.module.toolkit.boxes;
        if (failure.isEmpty()) {
            QCOMPARE(boxes.size(), 0);
            // The file must hold as many pages as the preview counted, which shows that the whole
            // report was printed.
            QCOMPARE(pdfInfo(path, QStringLiteral("Pages")), QString::number(closer.seen[0].pageCount));
        } else {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].kind, RecordingToolkit::Kind::ErrorBox);
            QVERIFY2(boxes[0].text.contains(failure), qPrintable(boxes[0].text));
        }
    }

    // A closed data set is passed over silently: neither a preview nor a message box appears.
    void aClosedDataSetGivesNoPreview()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine, 5);
        f.query.close();
        PreviewCloser closer;
        previewGridReport(&f.grid, QStringLiteral("参数清单"));
        QVERIFY(closer.seen.isEmpty());
        QVERIFY(f.module.toolkit.boxes.isEmpty());
    }
};

QTEST_MAIN(TestReportPrinting)
#include "test_report_printing.moc"
