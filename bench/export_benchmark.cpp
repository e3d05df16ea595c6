// Exports a large employee list to a spreadsheet and prints the time and peak
// memory next to a bare libxlsxwriter loop writing the same cells.
//
//   export_benchmark [rows] [database-file]
//
// The database is generated on the first run (ygzlb with `rows` employees,
// default 100,000, fifteen columns each) and reused afterwards. Each
// measurement runs in a process of its own, so that each peak is its own.

#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryFile>
#include <QTextStream>

#include <xlsxwriter.h>

#include "core/connection.h"
#include "core/data_grid.h"
#include "core/dataset.h"
#include "core/recording_toolkit.h"
#include "core/schema.h"
#include "personnel/pub.h"

namespace {

const QString kStatement = QStringLiteral("select * from ygzlb");

// The employee query's grid: field and title.
const QList<GridColumn> kColumns{
    {QStringLiteral("Ygh"), QStringLiteral("员工号")},      {QStringLiteral("Xm"), QStringLiteral("姓名")},
    {QStringLiteral("Xb"), QStringLiteral("性别")},         {QStringLiteral("Zzmm"), QStringLiteral("政治面貌")},
    {QStringLiteral("Xl"), QStringLiteral("学历")},         {QStringLiteral("Qsrq"), QStringLiteral("出生日期")},
    {QStringLiteral("Ssbm"), QStringLiteral("所属部门")},   {QStringLiteral("Sfzh"), QStringLiteral("身份证号")},
    {QStringLiteral("Rzsj"), QStringLiteral("入职时间")},   {QStringLiteral("Zw"), QStringLiteral("职务")},
    {QStringLiteral("Zc"), QStringLiteral("职称")},         {QStringLiteral("Email"), QString()},
    {QStringLiteral("Sjhm"), QStringLiteral("手机")},       {QStringLiteral("Gdlxdh"), QStringLiteral("固定联系电话")},
    {QStringLiteral("Jtzz"), QStringLiteral("家庭住址")}};

long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

void generate(Connection &connection, int rows)
{
    createSchema(connection);
    const QStringList departments{QStringLiteral("销售部"), QStringLiteral("财务部"), QStringLiteral("研发部"),
                                  QStringLiteral("人事部")};
    const QStringList education{QStringLiteral("博研"), QStringLiteral("硕研"), QStringLiteral("大本"),
                                QStringLiteral("大专"), QStringLiteral("高中")};
    QSqlQuery query(connection.database());
    connection.transaction([&] {
        query.prepare(QStringLiteral(
            "insert into ygzlb (Ygh, Xm, Zw, pswd, Xb, Zzmm, Xl, Qsrq, Ssbm, Sfzh, Rzsj, Zc, Email, Sjhm, "
            "Gdlxdh, Jtzz) values (?, ?, ?, '', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (int r = 0; r < rows; ++r) {
            const QString number = QString::number(100000 + r);
            for (const QString &value :
                 {number, QStringLiteral("员工") + number, r % 10 ? QStringLiteral("职员") : QStringLiteral("经理"),
                  r % 2 ? QStringLiteral("男") : QStringLiteral("女"), QStringLiteral("群众"),
                  education[r % education.size()], QStringLiteral("1980-%1-15").arg(r % 12 + 1, 2, 10, QLatin1Char('0')),
                  departments[r % departments.size()], QStringLiteral("11010119800101%1").arg(r % 10000, 4, 10, QLatin1Char('0')),
                  QStringLiteral("2005-06-07"), QStringLiteral("工程师"), QStringLiteral("e%1@example.cn").arg(r),
                  QStringLiteral("139%1").arg(r, 8, 10, QLatin1Char('0')), QStringLiteral("010-6%1").arg(r % 1000000, 6, 10, QLatin1Char('0')),
                  QStringLiteral("北京市海淀区中关村大街%1号").arg(r % 500)})
                query.addBindValue(value);
            if (!query.exec())
                qFatal("insert employee");
        }
    });
}

Connection &openDatabase(const QString &file)
{
    static Connection connection(QStringLiteral("bench"));
    ConnectionSettings settings;
    settings.engine = Engine::Sqlite;
    settings.server = QFileInfo(file).absoluteFilePath();
    settings.createIfMissing = true;
    connection.setSettings(settings);
    connection.open();
    return connection;
}

// The export as the query screen runs it; the toolkit records instead of
// opening the file.
void measureExport(Connection &connection, QTextStream &out)
{
    RecordingToolkit quiet;
    setToolkit(&quiet);
    QElapsedTimer timer;
    timer.start();
    DataSet query(connection);
    query.setSql({kStatement});
    query.open();
    const double opened = timer.nsecsElapsed() / 1e9;
    DataGrid grid;
    grid.setColumns(kColumns);
    grid.setDataSet(&query);
    grid.show();
    timer.restart();
    toolkit().guard([&] { ExportGridToExcel(query, grid); });
    const double exported = timer.nsecsElapsed() / 1e9;
    if (!quiet.boxes.isEmpty() || quiet.openedFiles.size() != 1)
        qFatal("export failed: %s", qPrintable(quiet.texts().join(u'\n')));
    out << opened << ' ' << exported << ' ' << peakMegabytes() << ' '
        << QFileInfo(quiet.openedFiles.first()).size() << '\n';
    QFile::remove(quiet.openedFiles.first());
    setToolkit(nullptr);
}

// The least a program can do: read the rows and hand every text to
// libxlsxwriter in constant memory.
void measureBareLoop(Connection &connection, QTextStream &out)
{
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/bench-XXXXXX.xlsx"));
    file.open();
    const QByteArray name = QFile::encodeName(file.fileName());
    QElapsedTimer timer;
    timer.start();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *book = workbook_new_opt(name.constData(), &options);
    lxw_worksheet *sheet = workbook_add_worksheet(book, "jlbtj");
    for (int j = 0; j < kColumns.size(); ++j)
        worksheet_write_string(sheet, 0, lxw_col_t(j), kColumns[j].caption().toUtf8().constData(), nullptr);
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    query.exec(kStatement);
    std::vector<int> fields;
    for (const GridColumn &column : kColumns)
        fields.push_back(query.record().indexOf(column.field));
    lxw_row_t row = 0;
    while (query.next()) {
        ++row;
        for (int j = 0; j < kColumns.size(); ++j) {
            const QByteArray text = query.value(fields[std::size_t(j)]).toString().toUtf8();
            if (!text.isEmpty())
                worksheet_write_string(sheet, row, lxw_col_t(j), text.constData(), nullptr);
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        qFatal("bare loop failed");
    out << 0 << ' ' << timer.nsecsElapsed() / 1e9 << ' ' << peakMegabytes() << ' ' << file.size() << '\n';
}

QStringList runChild(const QString &mode, const QString &file)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {mode, file});
    child.waitForFinished(-1);
    return QString::fromUtf8(child.readAllStandardOutput()).simplified().split(u' ');
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QStringList args = app.arguments().mid(1);

    if (args.size() == 2 && (args[0] == QStringLiteral("--export") || args[0] == QStringLiteral("--bare"))) {
        Connection &connection = openDatabase(args[1]);
        if (args[0] == QStringLiteral("--export"))
            measureExport(connection, out);
        else
            measureBareLoop(connection, out);
        return 0;
    }

    const int rows = args.size() > 0 ? args[0].toInt() : 100000;
    const QString file = args.size() > 1 ? args[1] : QStringLiteral("export_benchmark_%1.db").arg(rows);
    if (!QFileInfo::exists(file)) {
        out << "generating " << rows << " employees in " << file << "\n" << Qt::flush;
        generate(openDatabase(file), rows);
    }

    const QStringList bare = runChild(QStringLiteral("--bare"), file);
    const QStringList exported = runChild(QStringLiteral("--export"), file);
    if (bare.size() != 4 || exported.size() != 4)
        qFatal("a measurement failed");
    out << "rows x columns            " << rows << " x " << kColumns.size() << "\n"
        << "bare libxlsxwriter loop   " << bare[1] << " s (peak " << bare[2] << " MB, file " << bare[3].toLongLong() / 1024
        << " KB)\n"
        << "DataSet open              " << exported[0] << " s\n"
        << "ExportGridToExcel         " << exported[1] << " s (peak " << exported[2] << " MB, file "
        << exported[3].toLongLong() / 1024 << " KB)\n"
        << "export / bare loop        " << exported[1].toDouble() / bare[1].toDouble() << " x\n";
    return 0;
}
