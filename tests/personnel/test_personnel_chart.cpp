// The personnel distribution chart driven like a user, on both engines.

#include <map>

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/main_window.h"
#include "core/login_context.h"
#include "personnel/personnel_chart.h"
#include "recording/recording_toolkit.h"
#include "support/test_database.h"

namespace {

using Kind = RecordingToolkit::Kind;

// Six employees; some attributes NULL, some empty text, none of the values in
// the parameter lists.
struct Fixture {
    // Members are built in declaration order, so the database exists before the module that is
    // constructed on it, and the module goes first at the end. Tests declare the fixture ahead of
    // their window for the same reason: the window is gone before the data it reads.
    explicit Fixture(TestEngine engine, bool withEmployees = true) : db(engine), module(db)
    {
        // The table itself is there either way; without employees it merely stays empty.
        if (!withEmployees)
            return;
        // The expected slices are counted from these rows. For the third attribute, E1, E2 and E5
        // share one value (3), E3 has its own (1), E4 is NULL (1) and E6 is empty text (1), which
        // makes six. The second and the last attribute are filled in for everyone, so their
        // breakdowns have no nameless slice.
        const QList<QVariantList> employees{
            {"E1", "男", "本科", "销售部", "工程师", "经理"}, {"E2", "男", "本科", "销售部", QVariant(), "职员"},
            {"E3", "男", "硕士", "财务部", "", "职员"},       {"E4", "男", QVariant(), "财务部", "工程师", "职员"},
            {"E5", "女", "本科", "", "工程师", "经理"},       {"E6", "女", "", QVariant(), "助工", "职员"},
        };
        // Same order as the values in a row above, since both are walked with one index.
        const QStringList names{"ygh", "xb", "xl", "ssbm", "zc", "zw"};
        for (const QVariantList &employee : employees) {
            QVariantMap bindings;
            for (qsizetype i = 0; i < names.size(); ++i) {
                const QVariant value = employee[i];
                // A bare QVariant has no type; NULL is bound as a null string so that the
                // parameter keeps the type of its text column. Empty text is not null here and
                // goes in as it is, which keeps the two cases apart in the table.
                bindings.insert(names[i], value.isNull() ? QVariant(QMetaType::fromType<QString>()) : value);
            }
            db.exec(QStringLiteral("insert into ygzlb (Ygh, Xb, Xl, Ssbm, Zc, Zw) "
                                   "values (:ygh, :xb, :xl, :ssbm, :zc, :zw)"),
                    bindings);
        }
    }

    TestDatabase db;
    TestDataModule module;
};

// The chart screen as the main window opens it, shown, found by object name.
struct Screen {
    explicit Screen(bool opened = true)
    {
        // With false the window is shown with its query still closed, the state in which the 3D
        // switch has no effect.
        if (opened)
            form.reopenEmployeeQuery();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }

    // Searches the whole tree below the form by type and object name. A missing widget ends the
    // test program through qFatal, so callers use the result without a null check.
    template <class Widget> Widget *get(const char *name) const
    {
        auto *widget = form.findChild<Widget *>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no widget %s", name);
        return widget;
    }
    QChart *chart() const { return get<QChartView>("chartView")->chart(); }
    QPieSeries *series() const { return form.series(); }
    void generate(const char *radio) const
    {
        // Two steps as for a user: the radio button picks the breakdown, and the chart changes at
        // the second click.
        get<QRadioButton>(radio)->click();
        get<QPushButton>("drawButton")->click();
    }
    // The marks of the slices, label -> value.
    std::map<QString, double> slices() const
    {
        // Keyed by label, so slices with the same label fall together and the last value stays.
        // Use it for breakdowns whose labels are distinct, such as the one by sex.
        std::map<QString, double> shown;
        for (const QPieSlice *slice : series()->slices())
            shown[slice->label()] = slice->value();
        return shown;
    }
    QImage render() const
    {
        // Layout and repaint requests are queued as events. They are worked off before the grab,
        // otherwise the image could show the chart before the last change and comparing two images
        // would mean nothing.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        return get<QChartView>("chartView")->grab().toImage();
    }

    PersonnelChartWindow form;
};

using Slices = std::map<QString, double>;

// The texts a graphics item shows, its children's included.
QList<QGraphicsTextItem *> textItemsOf(QGraphicsItem *item)
{
    // Walks the tree depth first, each child before its own children. The item passed in is not
    // examined itself.
    QList<QGraphicsTextItem *> texts;
    for (QGraphicsItem *child : item->childItems()) {
        if (auto *text = qgraphicsitem_cast<QGraphicsTextItem *>(child))
            texts.append(text);
        texts.append(textItemsOf(child));
    }
    return texts;
}

} // namespace

// Lets data rows carry the expected slices as a column. The alias is needed here: the comma in the
// written-out map type would split the macro's argument in two.
Q_DECLARE_METATYPE(Slices)

class TestPersonnelChart : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Global data: each test function runs once per engine row, and those with data of their own
    // once per combination. The functions read the row with QFETCH_GLOBAL.
    void initTestCase_data() { addEngineRows(); }

    void opensWithTheTitleAndNoSlices()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        Screen s;
        QCOMPARE(s.form.windowTitle(), QStringLiteral("frm_rsqkqxfs"));
        QCOMPARE(s.get<QLabel>("titleLabel")->text(), QStringLiteral("人事情况曲线分析图"));
        QVERIFY(s.get<QCheckBox>("view3DCheck")->isChecked());
        QVERIFY(s.get<QRadioButton>("bySexButton")->isChecked());
        QCOMPARE(s.chart()->title(), QStringLiteral("人事曲线分析"));
        QCOMPARE(s.chart()->titleBrush().color(), QColor(Qt::blue));
        // The series exists from the start and is merely empty, so the tests can ask it for its
        // count before anything is drawn.
        QCOMPARE(s.chart()->series().size(), 1);
        QCOMPARE(s.series()->objectName(), QStringLiteral("headCountSeries"));
        // The employee rows have no counts.
        QCOMPARE(s.series()->count(), 0);
        QVERIFY(s.form.isView3D());
        QVERIFY(f.module.toolkit.boxes.isEmpty());
    }

    // Each breakdown counts the stored values; NULL and empty text are two
    // slices that show their value in place of the label.
    void breakdowns_data()
    {
        // The radio button to click, the column for the comparison query, and the expected labels
        // with their counts.
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("column");
        QTest::addColumn<Slices>("slices");
        // A label is made of name, share and total. 4 of 6 is 66.67 %, rounded to two decimals; an
        // even share such as 3 of 6 reads 50, without trailing zeros.
        QTest::newRow("sex") << "bySexButton"
                             << "xb" << Slices{{"男 66.67 % of 6", 4}, {"女 33.33 % of 6", 2}};
        // Three entries for four slices: the NULL and the empty one are both labelled with their
        // value 1 and a share of 16.67 %, so they make one key in the map.
        QTest::newRow("education") << "byEducationButton"
                                   << "xl"
                                   << Slices{
                                          {"本科 50 % of 6", 3}, {"硕士 16.67 % of 6", 1}, {"1 16.67 % of 6", 1}};
        QTest::newRow("department") << "byDepartmentButton"
                                    << "ssbm"
                                    << Slices{{"销售部 33.33 % of 6", 2},
                                              {"财务部 33.33 % of 6", 2},
                                              {"1 16.67 % of 6", 1}};
        QTest::newRow("title") << "byTitleButton"
                               << "zc"
                               << Slices{{"工程师 50 % of 6", 3}, {"助工 16.67 % of 6", 1}, {"1 16.67 % of 6", 1}};
        QTest::newRow("position") << "byPositionButton"
                                  << "zw" << Slices{{"经理 33.33 % of 6", 2}, {"职员 66.67 % of 6", 4}};
    }
    void breakdowns()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, radio);
        QFETCH(QString, column);
        QFETCH(Slices, slices);
        Fixture f(engine);
        Screen s;
        s.generate(radio.toLatin1().constData());
        QVERIFY(f.module.toolkit.boxes.isEmpty());

        // The rows as the database gives them, in its order: one slice each.
        const QStringList rows =
            f.db.rows(QStringLiteral("select count(*) as rs,%1 as hl from ygzlb group by %1").arg(column));
        // Slices and rows are compared index by index, which holds the chart to the order the same
        // grouping gives on this engine. A row reads count|value.
        const QList<QPieSlice *> shown = s.series()->slices();
        QCOMPARE(shown.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i)
            QCOMPARE(shown[i]->value(), rows[i].section(QLatin1Char('|'), 0, 0).toDouble());
        // Two slices may share a mark (NULL and empty text): compare as a multiset.
        Slices marks;
        // Counts the slices that show their value in the name's place. A leading 1 is enough to
        // tell them, as none of the stored names begins with a digit.
        int unlabelled = 0;
        for (const QPieSlice *slice : shown) {
            unlabelled += slice->label().startsWith(QLatin1Char('1')) ? 1 : 0;
            marks[slice->label()] = slice->value();
        }
        QCOMPARE(marks, slices);
        // The map above hides one of two equal labels; this count proves that both slices are
        // there. The condition groups as (xb or zw) ? 0 : 2, the two columns without NULL or empty
        // text.
        QCOMPARE(unlabelled, column == u"xb" || column == u"zw" ? 0 : 2);

        // A set keeps equal colours once, so equal sizes mean that no two slices share a colour.
        QSet<QRgb> colours;
        for (const QPieSlice *slice : shown)
            colours.insert(slice->brush().color().rgb());
        QCOMPARE(colours.size(), shown.size());

        // The legend: each slice's label, then its value; as laid out on the
        // screen every entry is equally wide, so the values line up on the right.
        const QList<QLegendMarker *> markers = s.chart()->legend()->markers(s.series());
        QCOMPARE(markers.size(), shown.size());
        for (qsizetype i = 0; i < markers.size(); ++i) {
            const QString label = markers[i]->label();
            // Everything after the first bar is the name. NULL comes back as <null> and is
            // expected as an empty name, for which the prefix check holds trivially; the value at
            // the end is still checked.
            const QString name = rows[i].section(QLatin1Char('|'), 1);
            QVERIFY2(label.startsWith(name == u"<null>" ? QString() : name), qPrintable(label));
            QVERIFY2(label.endsWith(QString::number(int(shown[i]->value()))), qPrintable(label));
            QCOMPARE(markers[i]->brush().color(), shown[i]->brush().color());
        }
        // Rendering first lets the legend lay itself out; the text widths are measured after that.
        s.render();
        const QList<QGraphicsTextItem *> texts = textItemsOf(s.chart()->legend());
        // One text item per marker, so the width comparison below covers the whole legend and
        // nothing else.
        QCOMPARE(texts.size(), markers.size());
        for (const QGraphicsTextItem *text : texts)
            QVERIFY2(qAbs(text->boundingRect().width() - texts.first()->boundingRect().width()) <= 2.0,
                     qPrintable(text->toPlainText()));
    }

    void withoutEmployeesEveryBreakdownIsEmpty_data()
    {
        QTest::addColumn<QString>("radio");
        for (const char *radio :
             {"bySexButton", "byEducationButton", "byDepartmentButton", "byTitleButton", "byPositionButton"})
            QTest::newRow(radio) << radio;
    }
    void withoutEmployeesEveryBreakdownIsEmpty()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(QString, radio);
        // Grouping an empty table yields no rows at all, not a row with count 0; the chart must
        // take that as no slices and not as an error.
        Fixture f(engine, false);
        Screen s;
        s.generate(radio.toLatin1().constData());
        QCOMPARE(s.series()->count(), 0);
        QVERIFY(f.module.toolkit.boxes.isEmpty());
    }

    void choosingAnotherBreakdownAloneKeepsTheChart()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        Screen s;
        s.generate("bySexButton");
        s.get<QRadioButton>("byPositionButton")->click();
        // Still the breakdown by sex, although another button is now checked.
        QCOMPARE(s.slices(), (Slices{{"男 66.67 % of 6", 4}, {"女 33.33 % of 6", 2}}));
        QVERIFY(!s.get<QRadioButton>("bySexButton")->isChecked());
    }

    // 3D效果 switches the pie, the empty one before the first count too; the
    // view survives counting again.
    void the3DViewSwitches()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        Screen s;
        auto *box = s.get<QCheckBox>("view3DCheck");
        // No count has run yet, so these first images compare the empty pie in both views.
        const QImage tilted = s.render();
        box->click();
        QVERIFY(!s.form.isView3D());
        const QImage flat = s.render();
        QVERIFY(flat != tilted);
        box->click();
        QVERIFY(s.form.isView3D());
        // Switching back must give the very same picture, pixel for pixel.
        QCOMPARE(s.render(), tilted);

        box->click();
        s.generate("byEducationButton");
        QVERIFY(!s.form.isView3D());
        const QImage flatPie = s.render();
        // Both images are flat; the difference is the slices that counting has added.
        QVERIFY(flatPie != flat);
        box->click();
        QVERIFY(s.render() != flatPie);
        s.generate("bySexButton");
        QVERIFY(s.form.isView3D());
    }

    void theSwitchDoesNothingWhileTheQueryIsClosed()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        Screen s(false);
        // The picture is compared as well as the flag, so a redraw that leaves the flag alone
        // would be noticed too.
        const QImage before = s.render();
        s.get<QCheckBox>("view3DCheck")->click();
        QVERIFY(s.form.isView3D());
        QCOMPARE(s.render(), before);
    }

    void aDatabaseErrorLeavesNoSlices()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        Screen s;
        s.generate("bySexButton");
        // Two slices are on screen before the table goes, so the zero below shows that the failed
        // count cleared them.
        QCOMPARE(s.series()->count(), 2);
        f.db.exec(QStringLiteral("drop table ygzlb"));
        s.generate("byEducationButton");
        QCOMPARE(f.module.toolkit.boxes.size(), 1);
        QCOMPARE(f.module.toolkit.last().kind, Kind::ErrorBox);
        QCOMPARE(s.series()->count(), 0);
        QCOMPARE(s.chart()->legend()->markers().size(), 0);
    }

    // The hidden menu entry opens a new chart inside the main window each
    // time, its employee query already run.
    void theMenuOpensAChildWindow()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        // A program-wide variable, set before the main window is constructed and not reset
        // afterwards.
        LoginKind = QStringLiteral("1");
        MainWindow main(nullptr);
        main.show();
        QAction *entry = main.entry(QStringLiteral("actionPersonnelChart"));
        QVERIFY(entry);
        entry->trigger();
        // The second choice must add a window and not bring the first to the front.
        entry->trigger();
        const QList<QMdiSubWindow *> children = main.mdiArea()->subWindowList();
        QCOMPARE(children.size(), 2);
        // The list is in creation order by default, so the last one is the newest.
        auto *chart = qobject_cast<PersonnelChartWindow *>(children.last()->widget());
        QVERIFY(chart);
        QVERIFY(children.first()->widget() != chart);
        QCOMPARE(chart->series()->count(), 0);
        // The query is open, so the switch works at once.
        chart->findChild<QCheckBox *>(QStringLiteral("view3DCheck"))->click();
        QVERIFY(!chart->isView3D());
        // The guarded pointer turns null when the chart is destroyed. That may happen only once
        // the event loop runs again, hence the retrying check after closing.
        QPointer<PersonnelChartWindow> closed(chart);
        children.last()->close();
        QTRY_VERIFY(!closed);
    }

    // The chart's child window opens at its designed size in the middle of the
    // main window's work area; shown again later it stays where the user put it.
    void theChildWindowIsCentredAtTheFirstShowingOnly()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Fixture f(engine);
        LoginKind = QStringLiteral("1");
        MainWindow main(nullptr);
        main.resize(1000, 700);
        main.show();
        main.entry(QStringLiteral("actionPersonnelChart"))->trigger();
        QMdiSubWindow *child = main.mdiArea()->subWindowList().last();
        QCOMPARE(child->size(), QSize(598, 406));
        const QPoint centre = main.mdiArea()->viewport()->rect().center();
        // One pixel of slack for whole-number centres: a width of 598 starting at 0 has its middle
        // at 298.5, which QRect gives as 298.
        QVERIFY2((child->geometry().center() - centre).manhattanLength() <= 1,
                 qPrintable(QStringLiteral("centre %1,%2")
                                .arg(child->geometry().center().x())
                                .arg(child->geometry().center().y())));

        // Well away from the centre, so that centring again at the second showing could not go
        // unnoticed.
        child->move(5, 7);
        child->hide();
        child->show();
        QCOMPARE(child->pos(), QPoint(5, 7));
    }
};

// Supplies main with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestPersonnelChart)
#include "test_personnel_chart.moc"
