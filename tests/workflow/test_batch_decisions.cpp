// Deciding several requests at once on a real database: each as a single
// decision, with its trail row and mails; a request decided, changed or
// deleted by another workstation, one the stage test or a rule refuses and
// one the database fails to store each keep nothing of the batch and stop
// none of the others.

#include <memory>

#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>

#include "core/batch_decisions.h"
#include "core/config_fixtures.h"
#include "core/data_module.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "core/mail_sender.h"
#include "core/mail_settings.h"
#include "core/substitutes.h"
#include "core/workflow_rules.h"
#include "support/screen_driver.h"
#include "support/smtp_sink.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "workflow/pending_requests.h"

namespace {

// E02 李四 (经理) decides stage 1 of 请假; 报销 waits for 总监 (E04).
struct Office {
    // The rules text goes in front of the [mail] section, so it has to bring its own section
    // header and end with a line break. The port is the one the sink listens on, which must
    // therefore exist before this body runs.
    explicit Office(TestEngine engine, const QByteArray &rules = {}) : db(engine), module(db)
    {
        config.write(rules + "[mail]\nsecurity=none\nfrom=quorix@example.com\nserver=127.0.0.1:"
                     + QByteArray::number(sink.port()) + '\n');
        // Every office writes its own settings file, so rules and mail settings kept from an
        // earlier office must go before anything reads them.
        forgetWorkflowRules();
        forgetMailSettings();
        employee(QStringLiteral("E01"), QStringLiteral("张三"), QStringLiteral("职员"));
        employee(QStringLiteral("E02"), QStringLiteral("李四"), QStringLiteral("经理"));
        employee(QStringLiteral("E03"), QStringLiteral("王五"), QStringLiteral("职员"));
        employee(QStringLiteral("E04"), QStringLiteral("赵六"), QStringLiteral("总监"));
        // 请假 passes from 经理 (E02) at stage 1 to 总监 (E04) at stage 2, so a decision by E02 mails
        // E04. 报销 begins at 总监, which E02 cannot decide without a substitution.
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2) values ('请假', '经理', '总监')"));
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1) values ('报销', '总监')"));
        // The user of all these tests is E02, logged in as an employee with the position 经理. These
        // are globals, which the destructor resets.
        LoginKind = QStringLiteral("0");
        LoginName = LoginEmployeeNumber = QStringLiteral("E02");
        LoginPosition = QStringLiteral("经理");
    }
    ~Office()
    {
        // Waits first, while sink and database still exist: members are destroyed after this body,
        // and a mail still being sent uses both.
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
        // The highest id is the row just inserted, as long as no one else inserts meanwhile. The
        // stage returned has to agree with the 环节 = 1 written above.
        return {db.scalar(QStringLiteral("select max(id) from 事物")), workflow, employee, RequestStage::first()};
    }

    // A substitution of today, as 代理设置 holds it.
    void substitution(const QString &absent, const QString &substitute)
    {
        // The day is bound as text. SQLite stores it so, while the other engine needs a cast to
        // put it into a date column.
        const QString day =
            db.engine() == TestEngine::Sqlite ? QStringLiteral(":day") : QStringLiteral("cast(:day as date)");
        // First and last day are the same. The day is asked from the database server, whose date
        // may differ from this machine's around midnight.
        db.exec(QStringLiteral("insert into 代理设置 (Ygh, 代理人, 开始日期, 结束日期, 设置人) "
                               "values (:a, :s, %1, %1, 'admin')")
                    .arg(day),
                {{"a", absent}, {"s", substitute}, {"day", serverToday(db.connection()).toString(Qt::ISODate)}});
    }

    // What another workstation does meanwhile, through a connection of its own.
    void elsewhere(const QString &sql, const QVariant &key = {})
    {
        // A second connection with its own transaction, so that the change comes from outside the
        // session the batch works in.
        std::unique_ptr<Connection> other = db.newConnection(QStringLiteral("other"));
        other->transaction([&] {
            QSqlQuery statement(other->database());
            statement.prepare(sql);
            // A statement without a key has no :id placeholder, so nothing is bound.
            if (key.isValid())
                statement.bindValue(QStringLiteral(":id"), key);
            // A failed statement throws, so that the test does not go on as if the other
            // workstation had acted.
            if (!statement.exec())
                throw DatabaseError(statement.lastError().text());
        });
    }
    void decideElsewhere(const ListedRequest &request)
    {
        // Leaves the request at stage 2 with 经理驳回 and writes no trail row or mail. Tests can
        // therefore tell this decision from one of the batch, and expect an empty trail for it.
        elsewhere(QStringLiteral("update 事物 set zt1 = '经理驳回', 环节 = 2 where id = :id"), request.key);
    }

    QStringList trailReasons()
    {
        return db.rows(QStringLiteral("select 事物id, 动作, 原因 from 审批记录 order by 事物id"));
    }

    // Gives 状态|环节|zt1 as one string, for example "申请|2|经理确认"; a deleted request gives an empty
    // string.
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
    // Waits for the sender before reading, so that 状态 shows the final result and not a mail still
    // on its way.
    QStringList mails(const ListedRequest &request)
    {
        waitForMailSender();
        return db.rows(QStringLiteral("select 收件人工号, 状态 from 邮件队列 where 事物id = :id order by id"),
                       {{"id", request.key}});
    }

    // The order of these members matters: db is built before module, which is constructed from it,
    // and is destroyed after it.
    ConfigFile config;
    SmtpSink sink;
    TestDatabase db;
    TestDataModule module;
};

// Must be called from a test function, since the engine comes from the global data row of the
// current run.
std::unique_ptr<Office> makeOffice(const QByteArray &rules = {})
{
    QFETCH_GLOBAL(TestEngine, engine);
    return std::make_unique<Office>(engine, rules);
}

// Turns an outcome into short text, so that a whole batch is compared in one QCOMPARE and a
// mismatch is readable. A failure leaves its message out, because that is the database's own
// wording; the test looks into it separately.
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

// What row() gives for a request no one has decided: state 申请, stage 1, and no verdict yet in zt1.
const QString untouched = QStringLiteral("申请|1|<null>");

// 待我处理 as the user opens it, every listed request selected as with Ctrl+A.
struct Pending {
    // Waits until the window is shown and the first read is over; before that the grid may have no
    // rows to select.
    Pending()
    {
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        QTRY_VERIFY(!screen.pendingRequests()->isReading());
    }

    // Returns the requests in the order of the list, which need not be the order they were created
    // in. Tests that pick one by index must use this result.
    QList<ListedRequest> selectAll()
    {
        DataGrid *grid = control<DataGrid>(screen, QStringLiteral("pendingGrid"));
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
        QList<ListedRequest> listed;
        for (int row = 0; row < screen.pendingRequests()->recordCount(); ++row)
            listed.append(listedRequestAt(*screen.pendingRequests(), row));
        return listed;
    }

    QPushButton *button(const QString &name) { return control<QPushButton>(screen, name); }
    // True if both buttons are enabled, so its negation means that at least one is locked.
    bool bulkButtonsEnabled()
    {
        return button(QStringLiteral("bulkConfirmButton"))->isEnabled()
               && button(QStringLiteral("bulkRejectButton"))->isEnabled();
    }

    // The result list, found once a batch showed it.
    QDialog *shownResults()
    {
        // A dialog that exists but is hidden counts as none, so this can be polled until a batch
        // has shown its result.
        auto *results = screen.findChild<QDialog *>(QStringLiteral("plcljg"));
        return results && results->isVisible() ? results : nullptr;
    }

    // The result list by 工号 of the request: 结果|说明.
    static QStringList outcomeRows(QDialog &results)
    {
        QStringList rows;
        const QTableWidget *table = control<QTableWidget>(results, QStringLiteral("outcomeTable"));
        for (int row = 0; row < table->rowCount(); ++row)
            rows.append(table->item(row, 1)->text() + u'|' + table->item(row, 3)->text() + u'|'
                        + table->item(row, 4)->text());
        return rows;
    }

    PendingRequestsDialog screen;
};

} // namespace

class TestBatchDecisions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // These rows are global data: every test function below runs once for each engine.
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
        // The three changes come after the requests were listed, so the batch starts with stale
        // copies of them.
        office->decideElsewhere(moved);
        office->db.exec(QStringLiteral("delete from 事物 where id = :id"), {{"id", deleted.key}});
        // This one is still undecided at stage 1; just its workflow differs from the list. It must
        // come out as lost, not as refused, although stage 1 of 报销 is not the user's.
        office->db.exec(QStringLiteral("update 事物 set 工作流 = '报销' where id = :id"), {{"id", changed.key}});

        const QList<BatchOutcome> outcomes =
            decideEach({first, own, otherPosition, moved, deleted, changed, last}, BatchChoice::Confirm, {});

        // Outcomes keep the order of the input. The user's own request falls to self_approval=0,
        // the 报销 one to the stage test, and the last is still decided after five that were not.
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
        // The other workstation's verdict stands; the batch has not written over it.
        QCOMPARE(office->row(moved), QStringLiteral("申请|2|经理驳回"));
        // Counted over the whole tables: one trail row and one mail for each of the two decided
        // requests, and none left behind by the other five.
        QCOMPARE(office->db.scalar(QStringLiteral("select count(*) from 审批记录")).toInt(), 2);
        QCOMPARE(office->db.scalar(QStringLiteral("select count(*) from 邮件队列")).toInt(), 2);
    }

    // Standing in for 赵六, the user decides 报销 in 总监's name and his own
    // position's 请假 in his own, in one batch.
    void substituteDecidesInTheStagesName()
    {
        auto office = makeOffice();
        office->substitution(QStringLiteral("E04"), QStringLiteral("E02"));
        const ListedRequest forAbsent = office->request(QStringLiteral("报销"), QStringLiteral("E01"));
        const ListedRequest own = office->request(QStringLiteral("请假"), QStringLiteral("E01"));

        // Without reject_ends a rejection moves the request on to stage 2, just as a confirmation
        // does.
        const QList<BatchOutcome> outcomes = decideEach({forAbsent, own}, BatchChoice::Reject, {});

        QCOMPARE(describe(outcomes), (QStringList{"decided, entered 2", "decided, entered 2"}));
        // The verdict carries the stage's position, 总监, while the operator stays E02, who really
        // decided.
        QCOMPARE(office->trail(forAbsent), QStringList{"驳回|总监驳回|E02"});
        QCOMPARE(office->trail(own), QStringList{"驳回|经理驳回|E02"});
    }

    // Another workstation decides a request after the batch read it: the
    // post's race check refuses it, and the batch goes on.
    void requestDecidedDuringTheBatchIsLost()
    {
        auto office = makeOffice();
        const ListedRequest first = office->request(QStringLiteral("请假"), QStringLiteral("E01"));
        const ListedRequest raced = office->request(QStringLiteral("请假"), QStringLiteral("E01"));
        const ListedRequest last = office->request(QStringLiteral("请假"), QStringLiteral("E03"));
        // Stepped by hand instead of through decideEach(), so that the test can act between two
        // requests.
        BatchDecision batch({first, raced, last}, BatchChoice::Confirm, {});
        QCOMPARE(describe(batch.decideNext()), QStringLiteral("decided, entered 2"));
        office->decideElsewhere(raced);
        QCOMPARE(describe(batch.decideNext()), QStringLiteral("lost"));
        // The lost request is used up, not tried again: one is left, and the next call takes it.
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
        // With reject_ends=1 a rejection closes the request: 状态 becomes 驳回 and the stage jumps
        // from 1 to 6.
        auto office = makeOffice("[workflow]\nreject_ends=1\n");
        const ListedRequest first = office->request(QStringLiteral("请假"), QStringLiteral("E01"));
        const ListedRequest failing = office->request(QStringLiteral("请假"), QStringLiteral("E01"));
        const ListedRequest last = office->request(QStringLiteral("请假"), QStringLiteral("E03"));
        // The key is written into the trigger's text, because a trigger definition takes no bound
        // values.
        const QString when = failing.key.toString();
        // The trigger hits the failing request alone. SQLite can raise the error in the trigger
        // itself; the other engine needs a function for it, created first.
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
        // The message must hold the text raised by the trigger, so the user learns why this one
        // was not stored.
        QVERIFY2(outcomes.at(1).message.contains(QStringLiteral("审批记录拒收")),
                 qPrintable(outcomes.at(1).message));
        // The request was updated before its trail row was refused, so finding it untouched shows
        // that both belong to one transaction.
        QCOMPARE(office->row(failing), untouched);
        QVERIFY(office->mails(failing).isEmpty());
        for (const ListedRequest &decided : {first, last}) {
            QCOMPARE(office->row(decided), QStringLiteral("驳回|6|经理驳回"));
            QCOMPARE(office->trail(decided), QStringList{"驳回|经理驳回|E02"});
            QCOMPARE(office->mails(decided).size(), 1);
        }
    }

    // Ten requests selected in 待我处理 and confirmed at once. During the
    // batch another workstation decides one of them and makes the employee
    // the user stands in for invalid, so that the substitution no longer
    // lets him decide the request he would have decided for him.
    void bulkConfirmInThePendingList()
    {
        auto office = makeOffice();
        // A second 总监, who stays valid when E04 is made invalid; stage 2 then still has someone to
        // mail.
        office->employee(QStringLiteral("E05"), QStringLiteral("钱七"), QStringLiteral("总监"));
        // Lets the user decide 报销 for E04, and puts him among those mailed for stage 2 while it
        // counts.
        office->substitution(QStringLiteral("E04"), QStringLiteral("E02"));
        QList<ListedRequest> requests;
        // Even indexes belong to E03 and odd ones to E01: five and four requests. The tenth
        // follows below.
        for (int index = 0; index < 9; ++index)
            requests.append(office->request(QStringLiteral("请假"),
                                            index % 2 ? QStringLiteral("E01") : QStringLiteral("E03")));
        // Decided for 赵六 (E04), who holds 报销's stage 1.
        const ListedRequest forAbsent = office->request(QStringLiteral("报销"), QStringLiteral("E01"));
        requests.append(forAbsent);

        Pending pending;
        const QList<ListedRequest> listed = pending.selectAll();
        QCOMPARE(listed.size(), 10);
        QVERIFY(pending.bulkButtonsEnabled());
        // Any request after the first would do, as it is changed once the first is decided. The
        // check below makes sure that neither this one nor the first is the request decided for
        // E04, since each has its own expected result.
        const ListedRequest raced = listed.at(6);
        QVERIFY(raced.key != forAbsent.key && listed.first().key != forAbsent.key);

        QStringList progress;
        // Stays false once a signal found both buttons enabled in mid-batch. The last signal, with
        // decided equal to total, is exempt, as they may be released by then.
        bool buttonsLockedMeanwhile = true;
        connect(&pending.screen, &PendingRequestsDialog::batchProgressed, this, [&](int decided, int total) {
            progress.append(control<QLabel>(pending.screen, QStringLiteral("summaryLabel"))->text());
            buttonsLockedMeanwhile = buttonsLockedMeanwhile && (decided == total || !pending.bulkButtonsEnabled());
            // Runs inside the first signal, between the first and the second request: the first
            // was decided under the old state, and all later ones meet the new one.
            if (decided == 1) {
                office->decideElsewhere(raced);
                office->elsewhere(QStringLiteral("update ygzlb set yxbz = 0 where Ygh = 'E04'"));
            }
        });
        pending.button(QStringLiteral("bulkConfirmButton"))->click();
        // The batch goes on in the event loop after the click, so the result is polled for, with
        // up to 30 seconds for ten decisions and their mails.
        QTRY_VERIFY_WITH_TIMEOUT(pending.shownResults(), 30000);
        QDialog *results = pending.shownResults();
        // One question for the whole batch, with the number of selected requests, and no further
        // box during it.
        QCOMPARE(office->module.toolkit.texts(), QStringList{"确定要批量确认选中的 10 条申请吗？"});
        // Each signal finds the label already updated. The numbers count from one, so index 8 is
        // the ninth request.
        QCOMPARE(progress.first(), QStringLiteral("正在处理 1/10 …"));
        QCOMPARE(progress.at(8), QStringLiteral("正在处理 9/10 …"));
        QVERIFY(buttonsLockedMeanwhile);

        QCOMPARE(control<QLabel>(*results, QStringLiteral("outcomeSummaryLabel"))->text(),
                 QStringLiteral("共 10 条申请：已处理 8 条，被他人处理 1 条，未处理 1 条，保存失败 0 条。"));
        // Built in the order of the list, which the result table has to keep. The raced request
        // and the one for E04 each show their own reason, the other eight the stage they entered.
        QStringList expected;
        for (const ListedRequest &request : listed) {
            if (request.key == raced.key)
                expected.append(request.employee
                                + "|未保存|其他用户已经处理了这一环节（或修改、删除了这条申请）。");
            else if (request.key == forAbsent.key)
                expected.append("E01|未处理|E04（赵六）已不是有效员工，对他的代理不再有效。");
            else
                expected.append(request.employee + "|已确认|进入环节2");
        }
        QCOMPARE(Pending::outcomeRows(*results), expected);

        for (const ListedRequest &request : requests) {
            if (request.key == raced.key) {
                QCOMPARE(office->row(request), QStringLiteral("申请|2|经理驳回"));
                QVERIFY(office->trail(request).isEmpty());
            } else if (request.key == forAbsent.key) {
                QCOMPARE(office->row(request), untouched);
                QVERIFY(office->trail(request).isEmpty());
            } else {
                QCOMPARE(office->row(request), QStringLiteral("申请|2|经理确认"));
                QCOMPARE(office->trail(request), QStringList{"确认|经理确认|E02"});
                // Stage 2's holders; for the first, decided before 赵六 was
                // made invalid, with his substitute.
                const QStringList mailed = request.key == listed.first().key
                                               ? QStringList{"E04|已发送", "E05|已发送", "E02|已发送"}
                                               : QStringList{"E05|已发送"};
                QCOMPARE(office->mails(request), mailed);
            }
        }
        // Three mails for the first request and one for each of the other seven decided: 3 + 7 =
        // 10. The raced and the refused request add none.
        QCOMPARE(office->db.scalar(QStringLiteral("select count(*) from 邮件队列")).toInt(), 10);
        // The list is read again: the decided requests have moved on, the
        // raced one too, and the substitution no longer counts.
        QTRY_VERIFY(pending.screen.pendingRequests()->isEmpty());
    }

    // 批量驳回 under reject_reason=1: the reason is asked once and kept in
    // the trail row of each; cancelled, nothing is decided.
    void bulkRejectAsksTheReasonOnce()
    {
        auto office = makeOffice("[workflow]\nreject_reason=1\n");
        QStringList expected;
        for (int index = 0; index < 3; ++index) {
            const ListedRequest request = office->request(QStringLiteral("请假"), QStringLiteral("E01"));
            // The reason is expected without the spaces typed around it below. Keys rise with
            // creation, which matches the ordering by 事物id in trailReasons().
            expected.append(request.key.toString() + QStringLiteral("|驳回|预算已用完"));
        }
        Pending pending;
        pending.selectAll();
        RecordingToolkit &boxes = office->module.toolkit;

        // No text stands for a cancelled input box.
        boxes.setNextText(std::nullopt);
        pending.button(QStringLiteral("bulkRejectButton"))->click();
        // That nothing happens cannot be polled for, so a batch started by mistake gets 50 ms to
        // show itself.
        QTest::qWait(50);
        QVERIFY(!pending.shownResults());
        QVERIFY(office->trailReasons().isEmpty());
        // After cancelling, the selection still stands, and the second click below works on the
        // same three requests.
        QVERIFY(pending.bulkButtonsEnabled());

        // Drops the texts recorded in the cancelled round, so that the comparison below sees the
        // second round alone.
        boxes.clear();
        boxes.setNextText(QStringLiteral("  预算已用完 "));
        pending.button(QStringLiteral("bulkRejectButton"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(pending.shownResults(), 30000);
        QDialog *results = pending.shownResults();
        // The confirmation comes before the reason, and each is asked once for all three requests.
        QCOMPARE(boxes.texts(), (QStringList{"确定要批量驳回选中的 3 条申请吗？", "请输入驳回的原因："}));
        QCOMPARE(office->trailReasons(), expected);
        QCOMPARE(Pending::outcomeRows(*results),
                 (QStringList{"E01|已驳回|进入环节2", "E01|已驳回|进入环节2", "E01|已驳回|进入环节2"}));
        // Read again, the list is empty: nothing left to decide at once.
        QTRY_VERIFY(pending.screen.pendingRequests()->isEmpty());
        // With no row left there is no selection, so the button has to be disabled again after the
        // batch released it.
        QVERIFY(!pending.button(QStringLiteral("bulkConfirmButton"))->isEnabled());
    }
};

// Real windows are shown here, which needs a full application and not just a core one.
QTEST_MAIN(TestBatchDecisions)
#include "test_batch_decisions.moc"
