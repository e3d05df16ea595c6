// The e-mail notices the submission and processing write into the outbox,
// in the same transaction as the change that causes them, on SQLite and
// PostgreSQL.

#include <memory>

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "core/config_fixtures.h"
#include "core/data_module.h"
#include "core/dataset.h"
#include "core/errors.h"
#include "core/login_context.h"
#include "core/mail_address.h"
#include "core/mail_outbox.h"
#include "core/mail_sender.h"
#include "core/mail_settings.h"
#include "core/request_road.h"
#include "core/workflow_rules.h"
#include "support/screen_driver.h"
#include "support/smtp_sink.h"
#include "support/test_database.h"
#include "widgets/data_grid.h"
#include "workflow/request_processing.h"
#include "workflow/request_submission.h"

namespace {

// "server=sink" stands for the test's SMTP server; Office puts its address there.
const QByteArray mailSection("[mail]\nserver=sink\nsecurity=none\nfrom=quorix@example.com\n");

// The email and validity are QVariants so that a test can also store NULL in them. An employee is
// valid unless the fifth value says otherwise.
struct Employee {
    QString number;
    QString name;
    QString position;
    QVariant email;
    QVariant valid = 1;
};

// A null that still carries the type QString, so the parameter is bound as a text NULL.
const QVariant noText = QVariant(QMetaType::fromType<QString>());

// 请假 decided by QA组长, PM and 总经理 (stages 4 and 5 have no position),
// one employee for each, and the program's data module on the database.
struct Office {
    // The sink and the configuration file are declared before the database and the module, so the
    // port is known when the settings are written here. Settings without the text "server=sink" go
    // into the file unchanged.
    explicit Office(TestEngine engine, const QByteArray &settings = mailSection) : db(engine), module(db)
    {
        config.write(
            QByteArray(settings).replace("server=sink", "server=127.0.0.1:" + QByteArray::number(sink.port())));
        // Mail settings and workflow rules are remembered across tests, so both are forgotten
        // after the new file is written; otherwise this office could work with those of the one
        // before.
        forgetMailSettings();
        forgetWorkflowRules();
        db.exec(
            QStringLiteral("insert into 工作流设置 (名称, t1, t2, t3) values ('请假', 'QA组长', 'PM', '总经理')"));
        for (const Employee &employee : {Employee{"E01", "张三", "职员", "zhang@example.com"},
                                         Employee{"E02", "李四", "QA组长", "li@example.com"},
                                         Employee{"E03", "王五", "PM", "wang@example.com"},
                                         Employee{"E04", "赵六", "总经理", "zhao@example.com"}})
            add(employee);
    }
    // The body runs while the members still exist. What was remembered from this office's file is
    // dropped before the file itself goes.
    ~Office()
    {
        forgetMailSettings();
        forgetWorkflowRules();
    }

    // A null email or validity is replaced by a null of the column's type before it is bound.
    void add(const Employee &employee)
    {
        db.exec(
            QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, Email, yxbz) values (:ygh, :xm, :zw, :email, :yxbz)"),
            {{"ygh", employee.number},
             {"xm", employee.name},
             {"zw", employee.position},
             {"email", employee.email.isNull() ? noText : employee.email},
             {"yxbz", employee.valid.isNull() ? QVariant(QMetaType::fromType<int>()) : employee.valid}});
    }

    Connection &connection() { return module.module->connection(); }

    // The employee's submission of 请假 through 工作流提交添加's post.
    void submit(const QString &number)
    {
        // The login says 职员 whatever ygzlb holds. E20 submits this way too, although his row there
        // can name him QA组长.
        logInAsEmployee(number, QStringLiteral("职员"));
        DataSet requests(connection());
        requests.setTable(QStringLiteral("事物"));
        requests.open();
        requests.append();
        requests.setValue(QStringLiteral("Ygh"), number);
        writeAtFirstStage(requests, QStringLiteral("请假"), QStringLiteral("申请"));
        postSubmission(requests);
    }

    // The employee's change of his request: it goes back to stage 1.
    void change(int stageBefore, const QString &status)
    {
        // The edit falls on the first row of 事物, so the table should hold just the request meant.
        // The old stage is passed in by the caller, because writeAtFirstStage has already put the
        // new one into the row when postChange runs.
        DataSet requests(connection());
        requests.setTable(QStringLiteral("事物"));
        requests.open();
        requests.edit();
        writeAtFirstStage(requests, QStringLiteral("请假"), status);
        postChange(requests, RequestStage(stageBefore));
    }

    // 保存 of a decision in 工作流处理 on the one request.
    void decide(int stage, const QString &decision, const QString &reason = {})
    {
        // The rows are read from viw事物, while the decision ends up in 事物, where request() looks
        // for it. The stage given must be the one the request stands at.
        DataSet requests(connection());
        requests.setSql({QStringLiteral("select * from viw事物")});
        decideThroughRequestTable(requests);
        requests.open();
        requests.edit();
        postDecision(requests, RequestStage(stage), decision, reason);
    }

    // A request of E01 that stands at a stage, put there directly.
    void requestAt(int stage)
    {
        // This goes past the submission, so it leaves no trail row and no mail. Tests that start
        // here can expect counts of 0, or a road that begins with their own decision.
        db.exec(
            QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('请假', 'E01', '申请', :stage)"),
            {{"stage", stage}});
    }

    // Who was sent what: recipient number, address, stage, status, tries;
    // once the sender, asked after each save, is through.
    QStringList outbox()
    {
        // Without this wait a mail could still be read as waiting. The order by id lists the mails
        // as they were queued, which the tests compare position by position.
        waitForMailSender();
        return db.rows(QStringLiteral("select 收件人工号, 收件人, 环节, 状态, 次数 from 邮件队列 order by id"));
    }
    QStringList subjects() { return db.rows(QStringLiteral("select 主题 from 邮件队列 order by id")); }
    // The bodies with every time written as <时间>.
    QStringList bodies()
    {
        // The times differ from run to run, so they are masked before the bodies are compared word
        // for word.
        static const QRegularExpression time(QStringLiteral(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"));
        QStringList texts = db.rows(QStringLiteral("select 正文 from 邮件队列 order by id"));
        for (QString &text : texts)
            text.replace(time, QStringLiteral("<时间>"));
        return texts;
    }
    // Counts rows of whatever status, so a failed or waiting mail would be noticed too.
    int queued() { return db.scalar(QStringLiteral("select count(*) from 邮件队列")).toInt(); }
    // Reads the whole table, so a comparison with a list of one also proves that there is a single
    // request.
    QStringList request() { return db.rows(QStringLiteral("select Ygh, 状态, 环节 from 事物")); }
    // A submission, a change and a decision leave one row each in 审批记录.
    int trailRows() { return db.scalar(QStringLiteral("select count(*) from 审批记录")).toInt(); }

    // The reset comes first so that nothing of the previous login survives, such as the
    // administrator's kind. Kind 0 goes with an employee, 1 with the administrator.
    static void logInAsEmployee(const QString &number, const QString &position)
    {
        resetLoginContext();
        LoginKind = QStringLiteral("0");
        LoginName = number;
        LoginEmployeeNumber = number;
        LoginPosition = position;
    }
    // The reset leaves the administrator without employee number and position, so the road names
    // him as （admin） alone.
    static void logInAsAdministrator()
    {
        resetLoginContext();
        LoginKind = QStringLiteral("1");
        LoginName = QStringLiteral("admin");
    }

    // Members are destroyed in reverse order: the module goes before the database it works on, and
    // the mail server goes last.
    SmtpSink sink;
    ConfigFile config;
    TestDatabase db;
    TestDataModule module;
};

// The settings are the text of the configuration file; tests that need workflow rules append a
// section to mailSection.
std::unique_ptr<Office> makeOffice(const QByteArray &settings = mailSection)
{
    QFETCH_GLOBAL(TestEngine, engine);
    return std::make_unique<Office>(engine, settings);
}

const QString closing = QStringLiteral("此邮件由系统自动发送，请勿回复。\n");

} // namespace

// Each test builds its own office, with its own database, server and file. What the tests share is
// global: the login, the remembered settings and the rules, which Office sets or forgets anew.
class TestMailNotices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }

    // Submission, a decision, a change back to stage 1, the decisions of
    // every stage (4 and 5, without a position, by the administrator) up to
    // the end: each holder of the stage entered is told, with the road so
    // far, and the submitter hears of the end.
    void theWholeRoadOfOneRequest()
    {
        auto office = makeOffice();
        // Eight saves follow, and six of them queue a mail. Entering stages 4 and 5 tells nobody,
        // since no position is set for them.
        office->submit(QStringLiteral("E01"));
        Office::logInAsEmployee(QStringLiteral("E02"), QStringLiteral("QA组长"));
        office->decide(1, QStringLiteral("QA组长确认"));
        Office::logInAsEmployee(QStringLiteral("E01"), QStringLiteral("职员"));
        // The first decision has moved the request to stage 2, so that is the stage the change
        // leaves.
        office->change(2, QStringLiteral("补充材料"));
        Office::logInAsEmployee(QStringLiteral("E02"), QStringLiteral("QA组长"));
        // E02 decides stage 1 a second time. The earlier mails about the same stages do not hold
        // back the new ones.
        office->decide(1, QStringLiteral("QA组长确认"));
        Office::logInAsEmployee(QStringLiteral("E03"), QStringLiteral("PM"));
        office->decide(2, QStringLiteral("PM确认"));
        Office::logInAsEmployee(QStringLiteral("E04"), QStringLiteral("总经理"));
        office->decide(3, QStringLiteral("总经理确认"));
        Office::logInAsAdministrator();
        office->decide(4, QStringLiteral("确认"));
        office->decide(5, QStringLiteral("确认"));

        // Stage 6 lies behind the last of the five and means the end. The decisions leave 状态
        // alone, so it still has the text of the change.
        QCOMPARE(office->request(), QStringList{"E01|补充材料|6"});
        // The last number counts failed tries, so a mail delivered at the first attempt has 0.
        QCOMPARE(office->outbox(),
                 (QStringList{"E02|li@example.com|1|已发送|0", "E03|wang@example.com|2|已发送|0",
                              "E02|li@example.com|1|已发送|0", "E03|wang@example.com|2|已发送|0",
                              "E04|zhao@example.com|3|已发送|0", "E01|zhang@example.com|6|已发送|0"}));
        QCOMPARE(office->subjects(),
                 (QStringList{"待审批：请假 E01 张三 环节1（QA组长）", "待审批：请假 E01 张三 环节2（PM）",
                              "待审批：请假 E01 张三 环节1（QA组长）", "待审批：请假 E01 张三 环节2（PM）",
                              "待审批：请假 E01 张三 环节3（总经理）", "已完成：请假 E01 张三"}));
        // Counts the mails that belong to this request and are completely settled: sent, with a
        // time, without an error and no longer claimed by a sender. The inner select relies on
        // there being one request.
        QCOMPARE(
            office->db.rows(QStringLiteral("select count(*) from 邮件队列 where 事物id = (select id from 事物) "
                                           "and 工作流 = '请假' and Ygh = 'E01' and 错误 is null "
                                           "and 发送时间 is not null and 领取 is null")),
            QStringList{"6"});

        // The index follows the order of queueing: 0 is the submission's mail, 3 the one after the
        // second decision of stage 1, 5 the final one to the submitter.
        const QStringList bodies = office->bodies();
        // The submission is already part of the road in the mail it causes, so its trail row has
        // to be written before the text is composed.
        QCOMPARE(bodies.at(0), QStringLiteral("E01 张三 的申请“请假”已进入环节1（QA组长），等待您审批。\n\n"
                                              "工作流：请假\n员工号：E01\n姓名：张三\n状态：申请\n"
                                              "当前环节：环节1（QA组长）\n\n审批经过：\n"
                                              "<时间>  提交：申请  （E01 张三）\n\n"
                                              "请登录系统，在“工作流提交管理 → 待我处理”中处理这项申请。\n\n")
                                   + closing);
        // The four steps up to the fourth mail. The change is listed under 环节2, the stage it left,
        // and not under stage 1, which it entered.
        const QString road = QStringLiteral("<时间>  提交：申请  （E01 张三）\n"
                                            "<时间>  环节1 确认：QA组长确认  （E02 李四）\n"
                                            "<时间>  环节2 修改：补充材料  （E01 张三）\n"
                                            "<时间>  环节1 确认：QA组长确认  （E02 李四）\n");
        QCOMPARE(bodies.at(3),
                 QStringLiteral("E01 张三 的申请“请假”已进入环节2（PM），等待您审批。\n\n"
                                "工作流：请假\n员工号：E01\n姓名：张三\n状态：补充材料\n"
                                "当前环节：环节2（PM）\n\n审批经过：\n")
                     + road + QStringLiteral("\n请登录系统，在“工作流提交管理 → 待我处理”中处理这项申请。\n\n")
                     + closing);
        // The same four lines and four more make eight, one for each save. The two stages that
        // queued no mail still appear in the road.
        QCOMPARE(bodies.at(5),
                 QStringLiteral("您的申请“请假”已审批完毕。\n\n"
                                "工作流：请假\n员工号：E01\n姓名：张三\n状态：补充材料\n\n审批经过：\n")
                     + road
                     + QStringLiteral("<时间>  环节2 确认：PM确认  （E03 王五）\n"
                                      "<时间>  环节3 确认：总经理确认  （E04 赵六）\n"
                                      "<时间>  环节4 确认：确认  （admin）\n"
                                      "<时间>  环节5 确认：确认  （admin）\n\n")
                     + closing);
    }

    // Who of the holders of stage 1 is told of a submission, beside E02. An
    // address that cannot be sent to is kept failed for good, with the
    // reason, cut to the column without halving a character, and nothing is
    // sent to it.
    void theHoldersOfTheStageWithAnAddress_data()
    {
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<QString>("position");
        QTest::addColumn<QVariant>("email");
        QTest::addColumn<QVariant>("valid");
        QTest::addColumn<QString>("submitter");
        // The status is what follows the last bar; the address before it may contain line breaks,
        // commas or blanks.
        QTest::addColumn<QString>("queued"); // E20's mail: 收件人|状态; empty: none
        const QVariant address(QStringLiteral("e20@example.com"));
        const QVariant one(1);
        const QString sent = QStringLiteral("e20@example.com|已发送");
        // The row the others are measured against: each of the following changes one thing about
        // E20, the request or the rules.
        QTest::newRow("a valid holder with an address")
            << QByteArray() << "QA组长" << address << one << "E01" << sent;
        // A missing, empty or blank address means no row in the outbox at all, unlike an unusable
        // one, which is kept as failed.
        QTest::newRow("no address") << QByteArray() << "QA组长" << noText << one << "E01"
                                    << "";
        QTest::newRow("an empty address") << QByteArray() << "QA组长" << QVariant(QString()) << one << "E01"
                                          << "";
        QTest::newRow("blanks only") << QByteArray() << "QA组长" << QVariant(QStringLiteral("  ")) << one << "E01"
                                     << "";
        QTest::newRow("not valid") << QByteArray() << "QA组长" << address << QVariant(0) << "E01"
                                   << "";
        // NULL counts as not valid, the same as 0.
        QTest::newRow("validity not set") << QByteArray() << "QA组长" << address << QVariant() << "E01"
                                          << "";
        // The position must match that of the stage exactly; neither a trailing blank nor a
        // difference in case is forgiven, on both engines.
        QTest::newRow("a position with a trailing blank") << QByteArray() << "QA组长 " << address << one << "E01"
                                                          << "";
        QTest::newRow("a position in other letters") << QByteArray() << "qa组长" << address << one << "E01"
                                                     << "";
        QTest::newRow("another position") << QByteArray() << "PM" << address << one << "E01"
                                          << "";
        // Put into a mail as it stands, the second line would become a header of its own. The
        // outbox keeps the address with its line break, but the mail is never handed to the
        // server.
        QTest::newRow("an address with a line break and a header")
            << QByteArray() << "QA组长" << QVariant(QStringLiteral("e20@example.com\r\nBcc: all@example.com"))
            << one << "E01"
            << "e20@example.com\r\nBcc: all@example.com|失败";
        // One field stands for one recipient, so a list is refused as a whole instead of being
        // split.
        QTest::newRow("two addresses") << QByteArray() << "QA组长"
                                       << QVariant(QStringLiteral("e20@example.com,e21@example.com")) << one
                                       << "E01"
                                       << "e20@example.com,e21@example.com|失败";
        QTest::newRow("an address with a display name")
            << QByteArray() << "QA组长" << QVariant(QStringLiteral("E20 <e20@example.com>")) << one << "E01"
            << "E20 <e20@example.com>|失败";
        QTest::newRow("markup") << QByteArray() << "QA组长" << QVariant(QStringLiteral("<b>e20</b>@example.com"))
                                << one << "E01"
                                << "<b>e20</b>@example.com|失败";
        // Only SQLite keeps more than the 100 characters of the column.
        QTest::newRow("longer than the column, a character outside the BMP at its end")
            << QByteArray() << "QA组长" << QVariant(QString(99, u'e') + QStringLiteral("😀@example.com")) << one
            << "E01" << QString(99, u'e') + QStringLiteral("|失败");
        QTest::newRow("the address E02 is already told at")
            << QByteArray() << "QA组长" << QVariant(QStringLiteral("LI@example.com")) << one << "E01"
            << "";
        // Without a rule against it, a submitter who holds the stage may decide his own request
        // and is told like the others.
        QTest::newRow("his own request") << QByteArray() << "QA组长" << address << one << "E20" << sent;
        QTest::newRow("his own request, which he may not decide")
            << QByteArray("[workflow]\nself_approval=0\n") << "QA组长" << address << one << "E20"
            << "";
    }
    void theHoldersOfTheStageWithAnAddress()
    {
        QFETCH(QByteArray, rules);
        QFETCH(QString, position);
        QFETCH(QVariant, email);
        QFETCH(QVariant, valid);
        QFETCH(QString, submitter);
        QFETCH(QString, queued);
        // mailSection ends with a line break, so the appended section starts on its own line.
        // Empty rules leave the file with the mail section alone.
        auto office = makeOffice(mailSection + rules);
        // The long address has 99 letters, two units for the emoji and 12 for the domain part, 113
        // in all. The emoji would take units 100 and 101, so a cut at 100 has to fall back to the
        // 99 letters.
        if (email.toString().size() > longestMailAddress && office->db.engine() != TestEngine::Sqlite)
            QSKIP("ygzlb.Email keeps at most 100 characters");
        office->add({QStringLiteral("E20"), QStringLiteral("孙二十"), position, email, valid});

        office->submit(submitter);

        // E02's mail is expected in each row: a colleague with an unusable address must not cost
        // him his notice.
        QStringList expected{"E02|li@example.com|1|已发送|0"};
        if (!queued.isEmpty())
            expected.append(
                QStringLiteral("E20|%1|1|%2|0").arg(queued.section(u'|', 0, -2), queued.section(u'|', -1)));
        QCOMPARE(office->outbox(), expected);
        // What the server really received is checked apart from what the outbox claims. The
        // outbox() call above has already waited for the sender, so its messages are complete
        // here.
        QStringList sentTo{QStringLiteral("li@example.com")};
        if (queued.endsWith(QStringLiteral("已发送")))
            sentTo.append(QStringLiteral("e20@example.com"));
        QStringList recipients;
        for (const QJsonObject &message : office->sink.messages()) {
            // Takes the recipients of the SMTP envelope, which decide where a mail goes, and not
            // those written in its headers.
            for (const QJsonValue &recipient : message.value(u"rcpt_tos").toArray())
                recipients.append(recipient.toString());
        }
        QCOMPARE(recipients, sentTo);
        if (queued.endsWith(QStringLiteral("失败"))) {
            // The reason names the address as stored, on one line.
            const QString error =
                office->db.scalar(QStringLiteral("select 错误 from 邮件队列 where 收件人工号 = 'E20'")).toString();
            QVERIFY2(error.startsWith(QStringLiteral("邮件地址无效")), qPrintable(error));
            // The reason holds the whole address, even where 收件人 was cut, with its line breaks
            // flattened by singleLineText.
            QVERIFY2(error.endsWith(singleLineText(email.toString())), qPrintable(error));
        }
    }

    // A rejection: under reject_ends the submitter hears of the end and its
    // reason; otherwise the next stage's holder is told, the rejection and
    // its reason in the road.
    void rejections_data()
    {
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<QString>("outbox");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("told");
        // With reject_ends=1 the rejection at stage 2 jumps straight to 6, so the mail goes to the
        // submitter E01 and stage 3 is never entered.
        QTest::newRow("a rejection ends the request")
            << QByteArray("[workflow]\nreject_ends=1\n") << "E01|zhang@example.com|6|已发送|0"
            << "已驳回：请假 E01 张三"
            << "您的申请“请假”已在环节2被驳回。\n驳回原因：材料不全\n\n工作流：请假\n员工号：E01\n姓名：张三\n状态"
               "：驳回\n";
        // Without the rule the same rejection leads from stage 2 to 3, and 总经理 is asked as after a
        // confirmation.
        QTest::newRow("a rejection moves on") << QByteArray() << "E04|zhao@example.com|3|已发送|0"
                                              << "待审批：请假 E01 张三 环节3（总经理）"
                                              << "E01 张三 的申请“请假”已进入环节3（总经理），等待您审批。\n";
    }
    void rejections()
    {
        QFETCH(QByteArray, rules);
        QFETCH(QString, outbox);
        QFETCH(QString, subject);
        QFETCH(QString, told);
        auto office = makeOffice(mailSection + rules);
        // Placed at stage 2 directly, so the rejection is the first line under 审批经过, which the
        // last check depends on.
        office->requestAt(2);
        Office::logInAsEmployee(QStringLiteral("E03"), QStringLiteral("PM"));

        office->decide(2, QStringLiteral("PM驳回"), QStringLiteral("材料不全"));

        QCOMPARE(office->outbox(), QStringList{outbox});
        QCOMPARE(office->subjects(), QStringList{subject});
        // value(0) gives an empty text if no mail was queued, so the checks below fail with a
        // message instead of reading past the end.
        const QString body = office->bodies().value(0);
        QVERIFY2(body.startsWith(told), qPrintable(body));
        // The reason stands on a line of its own below the step, set in by four blanks.
        QVERIFY2(body.contains(
                     QStringLiteral("审批经过：\n<时间>  环节2 驳回：PM驳回  （E03 王五）\n    原因：材料不全\n")),
                 qPrintable(body));
    }

    // A decision the database refuses takes its mail with it, and a mail the
    // database refuses takes the decision with it.
    void aDecisionThatLosesTheRaceQueuesNothing()
    {
        auto office = makeOffice();
        office->requestAt(2);
        Office::logInAsEmployee(QStringLiteral("E03"), QStringLiteral("PM"));
        // The steps of Office::decide are written out here, because the other decision has to
        // arrive between edit() and postDecision().
        DataSet requests(office->connection());
        requests.setSql({QStringLiteral("select * from viw事物")});
        decideThroughRequestTable(requests);
        requests.open();
        requests.edit();
        // Another user's confirmation of stage 2, stored behind the back of the open data set,
        // which still holds the row as it was read.
        office->db.exec(QStringLiteral("update 事物 set zt2 = 'PM确认', 环节 = 3"));

        QVERIFY_THROWS_EXCEPTION(RowChangedElsewhere,
                                 postDecision(requests, RequestStage(2), QStringLiteral("PM驳回"), {}));
        // The refused decision leaves neither a mail nor a trail row, so the road does not show a
        // step that never took effect.
        QCOMPARE(office->queued(), 0);
        QCOMPARE(office->trailRows(), 0);
    }

    void aMailTheDatabaseRefusesUndoesTheDecision()
    {
        auto office = makeOffice();
        // The trigger refuses each insert into the outbox. The PostgreSQL constraint refuses mails
        // for stage 3, the stage that a confirmation at 2 enters.
        if (office->db.engine() == TestEngine::Sqlite)
            office->db.exec(QStringLiteral("create trigger refused before insert on 邮件队列 "
                                           "begin select raise(abort, 'the disk is full'); end"));
        else
            office->db.exec(QStringLiteral("alter table 邮件队列 add constraint refused check (环节 <> 3)"));
        office->requestAt(2);
        Office::logInAsEmployee(QStringLiteral("E03"), QStringLiteral("PM"));

        // The error reaches the caller instead of being swallowed for the sake of the decision.
        // Request, trail and outbox then stand as before, since they share one transaction.
        QVERIFY_THROWS_EXCEPTION(DatabaseError, office->decide(2, QStringLiteral("PM确认")));
        QCOMPARE(office->request(), QStringList{"E01|申请|2"});
        QCOMPARE(office->trailRows(), 0);
        QCOMPARE(office->queued(), 0);
    }

    // Without a mail server nothing is queued; on a database without the
    // outbox everything is written as before.
    void withoutServerOrOutboxNothingIsQueued_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("withOutbox");
        // Neither of the first two settings names a server, so the running sink is not found
        // through them.
        QTest::newRow("no mail section") << QByteArray("[sql]\nengine=sqlite\n") << true;
        QTest::newRow("a mail section without server") << QByteArray("[mail]\nfrom=quorix@example.com\n") << true;
        // The opposite case: a server is configured, but there is no table to queue in.
        QTest::newRow("a database without the outbox") << mailSection << false;
    }
    void withoutServerOrOutboxNothingIsQueued()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, withOutbox);
        auto office = makeOffice(settings);
        // Dropped before the first save, so submission, decision and change all meet a database
        // without the table.
        if (!withOutbox)
            office->db.exec(QStringLiteral("drop table 邮件队列"));

        office->submit(QStringLiteral("E01"));
        Office::logInAsEmployee(QStringLiteral("E02"), QStringLiteral("QA组长"));
        office->decide(1, QStringLiteral("QA组长确认"));
        Office::logInAsEmployee(QStringLiteral("E01"), QStringLiteral("职员"));
        office->change(2, QStringLiteral("补充材料"));

        QCOMPARE(office->request(), QStringList{"E01|补充材料|1"});
        // One trail row for each of the three saves: the road is recorded even if nobody is told
        // of it.
        QCOMPARE(office->trailRows(), 3);
        // Also shows that the saves did not create the missing table themselves.
        QCOMPARE(hasOutboxTable(office->connection()), withOutbox);
        // Counting would itself fail on a database without the table.
        if (withOutbox)
            QCOMPARE(office->queued(), 0);
    }

    // The screens' own 增加 and 保存 queue through the same road.
    void theScreensQueueTheirNotices()
    {
        auto office = makeOffice();
        // The login is set before the dialog is built. Each dialog lives in a block of its own, so
        // it is gone before the next user logs in.
        Office::logInAsEmployee(QStringLiteral("E01"), QStringLiteral("职员"));
        {
            RequestSubmissionDialog submission;
            submission.show();
            chooseEntry(control<QComboBox>(submission, QStringLiteral("workflowBox")), QStringLiteral("请假"));
            chooseEntry(control<QComboBox>(submission, QStringLiteral("employeeNumberBox")),
                        QStringLiteral("E01"));
            chooseEntry(control<QComboBox>(submission, QStringLiteral("statusBox")), QStringLiteral("申请"));
            control<QPushButton>(submission, QStringLiteral("addButton"))->click();
        }
        Office::logInAsEmployee(QStringLiteral("E02"), QStringLiteral("QA组长"));
        {
            RequestProcessingDialog processing;
            processing.show();
            // Row 0 is the request just submitted, the only one in the database.
            clickCell(control<DataGrid>(processing, QStringLiteral("requestGrid")), 0);
            control<QPushButton>(processing, QStringLiteral("confirmButton"))->click();
            // Entry 0 of the box is the confirmation; the request moves to stage 2 and its holder
            // E03 is told.
            control<QComboBox>(processing, QStringLiteral("decisionBox"))->setCurrentIndex(0);
            control<QPushButton>(processing, QStringLiteral("saveButton"))->click();
        }
        QCOMPARE(office->request(), QStringList{"E01|申请|2"});
        // The same two lines with which the road of theWholeRoadOfOneRequest begins, where the
        // saves were made without screens.
        QCOMPARE(office->outbox(),
                 (QStringList{"E02|li@example.com|1|已发送|0", "E03|wang@example.com|2|已发送|0"}));
    }

    void aDeleteQueuesNothing()
    {
        auto office = makeOffice();
        // Stage 2 has a holder with a usable address, so an empty outbox is not just for want of
        // someone to tell.
        office->requestAt(2);
        Office::logInAsEmployee(QStringLiteral("E01"), QStringLiteral("职员"));
        DataSet requests(office->connection());
        requests.setTable(QStringLiteral("事物"));
        requests.open();
        removeRequest(requests);
        QCOMPARE(office->request(), QStringList());
        QCOMPARE(office->queued(), 0);
    }

    // Names and texts of the database cannot start a line of the mail, and
    // the subject fits its column whatever the names' lengths.
    void textsOfTheDatabaseStayOnTheirLine()
    {
        // With reject_ends the mail quotes the reason in a line of its own, 驳回原因, besides the one
        // in the road.
        auto office = makeOffice(mailSection + "[workflow]\nreject_ends=1\n");
        // A name is used in the subject and in the body, so the line break in it is tried in both
        // places.
        office->db.exec(QStringLiteral("update ygzlb set Xm = :xm where Ygh = 'E01'"),
                        {{"xm", QStringLiteral("张三\r\nBcc: all@example.com")}});
        office->requestAt(2);
        Office::logInAsEmployee(QStringLiteral("E03"), QStringLiteral("PM"));

        // In SMTP a line with a single dot ends the message and MAIL FROM opens a new one, so
        // neither may come to stand at the start of a line.
        office->decide(2, QStringLiteral("PM驳回"), QStringLiteral("不全\r\n.\r\nMAIL FROM:<x@example.com>"));

        // Carriage return and line feed become one blank each, hence the two blanks before Bcc.
        QCOMPARE(office->subjects(), QStringList{"已驳回：请假 E01 张三  Bcc: all@example.com"});
        const QString body = office->bodies().value(0);
        // The stored body separates its lines with a line feed alone, so a carriage return could
        // come just from the name or the reason.
        QVERIFY2(!body.contains(u'\r'), qPrintable(body));
        const QStringList lines = body.split(u'\n');
        QVERIFY(lines.contains(QStringLiteral("驳回原因：不全  .  MAIL FROM:<x@example.com>")));
        QVERIFY(lines.contains(QStringLiteral("姓名：张三  Bcc: all@example.com")));
        QVERIFY(!lines.contains(QStringLiteral(".")));
        // Looks at the start of lines, since the same words are allowed further in, behind 姓名 or
        // 驳回原因.
        QVERIFY(lines.filter(QRegularExpression(QStringLiteral("^(Bcc|MAIL)"))).isEmpty());
    }

    void aLongSubjectIsCutToItsColumn()
    {
        auto office = makeOffice();
        // Workflow, name and position are so long that the full subject has 215 units: 164 before
        // the position, its 50 and the closing bracket.
        const QString workflow(100, u'流');
        const QString position(50, u'岗');
        office->db.exec(QStringLiteral("update 工作流设置 set 名称 = :name, t1 = :position"),
                        {{"name", workflow}, {"position", position}});
        // E02 must hold the renamed position, otherwise stage 1 has no holder and no subject is
        // written.
        office->db.exec(QStringLiteral("update ygzlb set Zw = :position where Ygh = 'E02'"),
                        {{"position", position}});
        office->db.exec(QStringLiteral("update ygzlb set Xm = :xm where Ygh = 'E01'"),
                        {{"xm", QString(50, u'名')}});
        // The request starts at 环节 0, before the first stage, so the change below enters stage 1
        // and causes the mail. Office::change cannot be used, because it writes the workflow 请假.
        office->db.exec(
            QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values (:name, 'E01', '申请', 0)"),
            {{"name", workflow}});
        Office::logInAsEmployee(QStringLiteral("E01"), QStringLiteral("职员"));
        DataSet requests(office->connection());
        requests.setTable(QStringLiteral("事物"));
        requests.open();
        requests.edit();
        writeAtFirstStage(requests, workflow, QStringLiteral("申请"));
        postChange(requests, RequestStage());

        const QStringList subjects = office->subjects();
        QCOMPARE(subjects.size(), 1);
        // The limit is used to the full: of the position's 50 characters 36 fit behind the first
        // 164 units.
        QCOMPARE(subjects.first().size(), longestMailSubject);
        QVERIFY(subjects.first().startsWith(QStringLiteral("待审批：") + workflow + QStringLiteral(" E01 名")));
    }

    // A character outside the BMP at the cut is left out whole, not halved.
    void aSubjectIsNotCutInsideACharacter()
    {
        // Same setup as the test before, except that the position has an emoji exactly where the
        // cut falls.
        auto office = makeOffice();
        const QString workflow(100, u'流');
        // 待审批： (4) + workflow (100) + " E01 " (5) + name (50) + " 环节1（" (5)
        // = 164 units before the position: its emoji takes units 199 and 200.
        const QString position = QString(35, u'岗') + QStringLiteral("😀") + QString(5, u'岗');
        office->db.exec(QStringLiteral("update 工作流设置 set 名称 = :name, t1 = :position"),
                        {{"name", workflow}, {"position", position}});
        office->db.exec(QStringLiteral("update ygzlb set Zw = :position where Ygh = 'E02'"),
                        {{"position", position}});
        office->db.exec(QStringLiteral("update ygzlb set Xm = :xm where Ygh = 'E01'"),
                        {{"xm", QString(50, u'名')}});
        office->db.exec(
            QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values (:name, 'E01', '申请', 0)"),
            {{"name", workflow}});
        Office::logInAsEmployee(QStringLiteral("E01"), QStringLiteral("职员"));
        DataSet requests(office->connection());
        requests.setTable(QStringLiteral("事物"));
        requests.open();
        requests.edit();
        writeAtFirstStage(requests, workflow, QStringLiteral("申请"));
        postChange(requests, RequestStage());

        const QString subject = office->subjects().value(0);
        // Counted from 0, the last unit that fits is 199, the first half of the emoji. The cut
        // therefore moves back by one, to 164 + 35 = 199 units.
        QCOMPARE(subject.size(), longestMailSubject - 1);
        // The subject ends with the 35 characters before the emoji, so neither half of it was
        // kept.
        QVERIFY(subject.endsWith(QString(35, u'岗')));
    }
};

QTEST_MAIN(TestMailNotices)
#include "test_mail_notices.moc"
