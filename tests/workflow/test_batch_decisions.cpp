// Deciding several requests at once on a real database: each as a single
// decision, with its trail row and mails; a request decided, changed or
// deleted by another workstation, one the stage test or a rule refuses and
// one the database fails to store each keep nothing of the batch and stop
// none of the others.

#include <memory>

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include "core/batch_decisions.h"
#include "core/config_fixtures.h"
#include "core/data_module.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "core/mail_sender.h"
#include "core/mail_settings.h"
#include "core/workflow_rules.h"
#include "support/smtp_sink.h"
#include "support/test_database.h"

namespace {

// E02 李四 (经理) decides stage 1 of 请假; 报销 waits for 总监 (E04).
struct Office {
    explicit Office(TestEngine engine, const QByteArray &rules = {}) : db(engine), module(db)
    {
        config.write(rules + "[mail]\nsecurity=none\nfrom=quorix@example.com\nserver=127.0.0.1:"
                     + QByteArray::number(sink.port()) + '\n');
        forgetWorkflowRules();
        forgetMailSettings();
        employee(QStringLiteral("E01"), QStringLiteral("张三"), QStringLiteral("职员"));
        employee(QStringLiteral("E02"), QStringLiteral("李四"), QStringLiteral("经理"));
        employee(QStringLiteral("E03"), QStringLiteral("王五"), QStringLiteral("职员"));
        employee(QStringLiteral("E04"), QStringLiteral("赵六"), QStringLiteral("总监"));
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2) values ('请假', '经理', '总监')"));
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1) values ('报销', '总监')"));
        LoginKind = QStringLiteral("0");
        LoginName = LoginEmployeeNumber = QStringLiteral("E02");
        LoginPosition = QStringLiteral("经理");
    }
    ~Office()
    {
        waitForMailSender();
        forgetWorkflowRules();
        forgetMailSettings();
        resetLoginContext();
    }

    void employee(const QString &number, const QString &name, const QString &position)
    {
        db.exec(
            QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, pswd, Email, yxbz) values (:n, :x, :z, '', :m, 1)"),
            {{"n", number}, {"x", name}, {"z", position}, {"m", number + "@example.com"}});
    }

    // A request at stage 1, and how a list read now shows it.
    ListedRequest request(const QString &workflow, const QString &employee)
    {
        db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values (:w, :e, '申请', 1)"),
                {{"w", workflow}, {"e", employee}});
        return {db.scalar(QStringLiteral("select max(id) from 事物")), workflow, employee, RequestStage::first()};
    }

    // What another workstation does to a request meanwhile.
    void decideElsewhere(const ListedRequest &request)
    {
        std::unique_ptr<Connection> other = db.newConnection(QStringLiteral("other"));
        other->transaction([&] {
            QSqlQuery update(other->database());
            update.prepare(QStringLiteral("update 事物 set zt1 = '经理驳回', 环节 = 2 where id = :id"));
            update.bindValue(QStringLiteral(":id"), request.key);
            if (!update.exec())
                throw DatabaseError(update.lastError().text());
        });
    }

    QString row(const ListedRequest &request)
    {
        return db.rows(QStringLiteral("select 状态, 环节, zt1 from 事物 where id = :id"), {{"id", request.key}})
            .value(0);
    }
    QStringList trail(const ListedRequest &request)
    {
        return db.rows(QStringLiteral("select 动作, 内容, 操作人 from 审批记录 where 事物id = :id order by id"),
                       {{"id", request.key}});
    }
    QStringList mails(const ListedRequest &request)
    {
        waitForMailSender();
        return db.rows(QStringLiteral("select 收件人工号, 状态 from 邮件队列 where 事物id = :id order by id"),
                       {{"id", request.key}});
    }

    ConfigFile config;
    SmtpSink sink;
    TestDatabase db;
    TestDataModule module;
};

std::unique_ptr<Office> makeOffice(const QByteArray &rules = {})
{
    QFETCH_GLOBAL(TestEngine, engine);
    return std::make_unique<Office>(engine, rules);
}

QString describe(const BatchOutcome &outcome)
{
    switch (outcome.result) {
    case BatchResult::Decided:
        return QStringLiteral("decided, entered %1%2")
            .arg(outcome.decided.entered.number())
            .arg(outcome.decided.rejectionEnded ? QStringLiteral(", ended") : QString());
    case BatchResult::Lost: return QStringLiteral("lost");
    case BatchResult::Refused: return QStringLiteral("refused: ") + outcome.message;
    case BatchResult::Failed: return QStringLiteral("failed");
    }
    return {};
}

QStringList describe(const QList<BatchOutcome> &outcomes)
{
    QStringList texts;
    for (const BatchOutcome &outcome : outcomes)
        texts.append(describe(outcome));
    return texts;
}

const QString untouched = QStringLiteral("申请|1|<null>");

} // namespace

class TestBatchDecisions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }

    // The list was read before other workstations moved, deleted or
    // changed some of its requests; the rules and the stage test refuse
    // others. The decidable ones are decided as 保存 decides one.
    void decidesEachAsADecisionAlone()
    {
        auto office = makeOffice("[workflow]\nself_approval=0\n");
        const ListedRequest first = office->request(QStringLiteral("请假"), QStringLiteral("E01"));
        const ListedRequest own = office->request(QStringLiteral("请假"), QStringLiteral("E02"));
        const ListedRequest otherPosition = office->request(QStringLiteral("报销"), QStringLiteral("E01"));
        const ListedRequest moved = office->request(QStringLiteral("请假"), QStringLiteral("E03"));
        const ListedRequest deleted = office->request(QStringLiteral("请假"), QStringLiteral("E03"));
        const ListedRequest changed = office->request(QStringLiteral("请假"), QStringLiteral("E03"));
        const ListedRequest last = office->request(QStringLiteral("请假"), QStringLiteral("E03"));
        office->decideElsewhere(moved);
        office->db.exec(QStringLiteral("delete from 事物 where id = :id"), {{"id", deleted.key}});
        office->db.exec(QStringLiteral("update 事物 set 工作流 = '报销' where id = :id"), {{"id", changed.key}});

        const QList<BatchOutcome> outcomes =
            decideEach({first, own, otherPosition, moved, deleted, changed, last}, BatchChoice::Confirm, {});

        QCOMPARE(describe(outcomes),
                 (QStringList{"decided, entered 2", "refused: 不能审批自己的申请。",
                              "refused: 当前环节不由您审批。", "lost", "lost", "lost", "decided, entered 2"}));
        for (const ListedRequest &decided : {first, last}) {
            QCOMPARE(office->row(decided), QStringLiteral("申请|2|经理确认"));
            QCOMPARE(office->trail(decided), QStringList{"确认|经理确认|E02"});
            QCOMPARE(office->mails(decided), QStringList{"E04|已发送"});
        }
        for (const ListedRequest &refused : {own, otherPosition}) {
            QCOMPARE(office->row(refused), untouched);
            QVERIFY(office->trail(refused).isEmpty());
        }
        QCOMPARE(office->row(moved), QStringLiteral("申请|2|经理驳回"));
        QCOMPARE(office->db.scalar(QStringLiteral("select count(*) from 审批记录")).toInt(), 2);
        QCOMPARE(office->db.scalar(QStringLiteral("select count(*) from 邮件队列")).toInt(), 2);
    }

    // Another workstation decides a request after the batch read it: the
    // post's race check refuses it, and the batch goes on.
    void requestDecidedDuringTheBatchIsLost()
    {
        auto office = makeOffice();
        const ListedRequest first = office->request(QStringLiteral("请假"), QStringLiteral("E01"));
        const ListedRequest raced = office->request(QStringLiteral("请假"), QStringLiteral("E01"));
        const ListedRequest last = office->request(QStringLiteral("请假"), QStringLiteral("E03"));
        BatchDecision batch({first, raced, last}, BatchChoice::Confirm, {});
        QCOMPARE(describe(batch.decideNext()), QStringLiteral("decided, entered 2"));
        office->decideElsewhere(raced);
        QCOMPARE(describe(batch.decideNext()), QStringLiteral("lost"));
        QVERIFY(!batch.isFinished());
        QCOMPARE(describe(batch.decideNext()), QStringLiteral("decided, entered 2"));
        QVERIFY(batch.isFinished());
        QCOMPARE(office->row(raced), QStringLiteral("申请|2|经理驳回"));
        QVERIFY(office->trail(raced).isEmpty());
        QVERIFY(office->mails(raced).isEmpty());
        QCOMPARE(office->trail(last), QStringList{"确认|经理确认|E02"});
    }

    // The database refuses the trail row of one request: its post is undone
    // with it, the database's message is its outcome, the others are decided.
    void failureStoresNothingOfThatOne()
    {
        auto office = makeOffice("[workflow]\nreject_ends=1\n");
        const ListedRequest first = office->request(QStringLiteral("请假"), QStringLiteral("E01"));
        const ListedRequest failing = office->request(QStringLiteral("请假"), QStringLiteral("E01"));
        const ListedRequest last = office->request(QStringLiteral("请假"), QStringLiteral("E03"));
        const QString when = failing.key.toString();
        if (office->db.engine() == TestEngine::Sqlite) {
            office->db.exec(QStringLiteral("create trigger 拒收 before insert on 审批记录 when new.事物id = %1 "
                                           "begin select raise(abort, '审批记录拒收'); end")
                                .arg(when));
        } else {
            office->db.exec(QStringLiteral("create function 拒收() returns trigger language plpgsql as "
                                           "$$ begin raise exception '审批记录拒收'; end $$"));
            office->db.exec(QStringLiteral("create trigger 拒收 before insert on 审批记录 for each row "
                                           "when (new.事物id = %1) execute function 拒收()")
                                .arg(when));
        }

        const QList<BatchOutcome> outcomes = decideEach({first, failing, last}, BatchChoice::Reject, {});

        QCOMPARE(describe(outcomes),
                 (QStringList{"decided, entered 6, ended", "failed", "decided, entered 6, ended"}));
        QVERIFY2(outcomes.at(1).message.contains(QStringLiteral("审批记录拒收")),
                 qPrintable(outcomes.at(1).message));
        QCOMPARE(office->row(failing), untouched);
        QVERIFY(office->mails(failing).isEmpty());
        for (const ListedRequest &decided : {first, last}) {
            QCOMPARE(office->row(decided), QStringLiteral("驳回|6|经理驳回"));
            QCOMPARE(office->trail(decided), QStringList{"驳回|经理驳回|E02"});
            QCOMPARE(office->mails(decided).size(), 1);
        }
    }
};

QTEST_MAIN(TestBatchDecisions)
#include "test_batch_decisions.moc"
