// The benchmarks' organisation as written to a real database: a part of its
// requests (the first or the last ones, with every employee and workflow)
// has the organisation's shape, and the check of that shape finds a request
// of nobody and a stage left empty.

#include <QTest>

#include "organisation.h"
#include "support/test_database.h"

namespace {

// Six times the workflows: one request of each workflow at each stage.
constexpr int kPart = kWorkflows * 6;

} // namespace

class TestOrganisation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data() { addEngineRows(); }

    void partHasTheOrganisationsShape_data()
    {
        QTest::addColumn<int>("firstRequest");
        QTest::addColumn<QString>("plant");
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("the first requests") << 0 << QString() << QStringList();
        QTest::newRow("the last requests") << kRequests - kPart << QString() << QStringList();
        QTest::newRow("a request of nobody")
            << kRequests - kPart << QStringLiteral("update 事物 set Ygh = 'E0' where id = 7")
            << QStringList{QStringLiteral("1 requests belong to no employee")};
        QTest::newRow("a stage left empty")
            << kRequests - kPart << QStringLiteral("update 事物 set 环节 = 7 where id = 7")
            << QStringList{QStringLiteral("the stages are not spread evenly: 1199 pairs of workflow and stage, "
                                          "1 to 1 requests each, 1 requests outside stages 1 to 6")};
    }
    void partHasTheOrganisationsShape()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        QFETCH(int, firstRequest);
        QFETCH(QString, plant);
        QFETCH(QStringList, faults);
        TestDatabase db(engine);
        fillOrganisation(db.connection(), {firstRequest, kPart});
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from 事物")).toInt(), kPart);
        QCOMPARE(db.scalar(QStringLiteral("select count(*) from ygzlb")).toInt(), kEmployees);
        if (!plant.isEmpty())
            db.exec(plant);
        QCOMPARE(organisationFaults(db.connection()), faults);
    }
};

QTEST_GUILESS_MAIN(TestOrganisation)
#include "test_organisation.moc"
