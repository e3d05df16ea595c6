// The notices of a decision on their way to a real SMTP server on this
// computer, on SQLite and PostgreSQL: a decision made while the server is
// down is stored all the same, its mail waits with the error and goes out
// once, unchanged, at the next try after the server is back.

#include <memory>

#include <QJsonArray>
#include <QTest>

#include "core/config_fixtures.h"
#include "core/data_module.h"
#include "core/dataset.h"
#include "core/login_context.h"
#include "core/mail_sender.h"
#include "core/mail_settings.h"
#include "core/request_road.h"
#include "support/smtp_sink.h"
#include "support/test_database.h"

namespace {

// 请假 at stage 1 of 组长 and 经理; the 组长 E02 decides it, the 经理 E03 is told.
struct Office {
    explicit Office(TestEngine engine) : db(engine), module(db)
    {
        config.write("[mail]\nserver=127.0.0.1:" + QByteArray::number(sink.port())
                     + "\nsecurity=none\nfrom=quorix@example.com\n");
        forgetMailSettings();
        db.exec(QStringLiteral("insert into 工作流设置 (名称, t1, t2) values ('请假', '组长', '经理')"));
        db.exec(QStringLiteral("insert into ygzlb (Ygh, Xm, Zw, Email, yxbz) values "
                               "('E01', '张三', '职员', 'zhang@example.com', 1), "
                               "('E02', '李四', '组长', 'li@example.com', 1), "
                               "('E03', '王五', '经理', 'wang@example.com', 1)"));
        db.exec(QStringLiteral("insert into 事物 (工作流, Ygh, 状态, 环节) values ('请假', 'E01', '申请', 1)"));
        resetLoginContext();
        LoginKind = QStringLiteral("0");
        LoginName = LoginEmployeeNumber = QStringLiteral("E02");
        LoginPosition = QStringLiteral("组长");
    }
    ~Office() { forgetMailSettings(); }

    // 保存 of the 组长's decision in 工作流处理.
    void decide()
    {
        DataSet requests(module.module->connection());
        requests.setSql({QStringLiteral("select * from viw事物")});
        decideThroughRequestTable(requests);
        requests.open();
        requests.edit();
        postDecision(requests, RequestStage(1), QStringLiteral("组长确认"), {});
    }

    QStringList outbox()
    {
        waitForMailSender();
        return db.rows(QStringLiteral("select 收件人, 状态, 次数 from 邮件队列"));
    }

    SmtpSink sink;
    ConfigFile config;
    TestDatabase db;
    TestDataModule module;
};

} // namespace

class TestMailDelivery : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase_data() { addEngineRows(); }

    void decisionWhileTheServerIsDown()
    {
        QFETCH_GLOBAL(TestEngine, engine);
        Office office(engine);
        office.sink.stop();

        office.decide();
        QCOMPARE(office.db.rows(QStringLiteral("select 环节, zt1 from 事物")), QStringList{"2|组长确认"});
        QCOMPARE(office.module.toolkit.texts(), QStringList());
        QCOMPARE(office.outbox(), QStringList{"wang@example.com|等待|1"});
        const QString error = office.db.scalar(QStringLiteral("select 错误 from 邮件队列")).toString();
        QVERIFY2(error.contains(QStringLiteral("无法连接邮件服务器 127.0.0.1:")), qPrintable(error));

        // The server is back and the minute has passed; the next login tries
        // again, and so does the one after it.
        office.sink.start();
        office.db.exec(office.db.engine() == TestEngine::Sqlite
                           ? QStringLiteral("update 邮件队列 set 下次时间 = datetime('now', '-1 minutes')")
                           : QStringLiteral("update 邮件队列 set 下次时间 = now() - interval '1 minutes'"));
        sendDueMailSoon();
        QCOMPARE(office.outbox(), QStringList{"wang@example.com|已发送|1"});
        sendDueMailSoon();
        QCOMPARE(office.outbox(), QStringList{"wang@example.com|已发送|1"});

        const QList<QJsonObject> messages = office.sink.messages();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().value(u"rcpt_tos").toArray(), QJsonArray{"wang@example.com"});
        QString body = office.db.scalar(QStringLiteral("select 正文 from 邮件队列")).toString();
        QCOMPARE(messages.first().value(u"subject").toString(),
                 office.db.scalar(QStringLiteral("select 主题 from 邮件队列")).toString());
        QCOMPARE(messages.first().value(u"body").toString(), body.replace(u'\n', QStringLiteral("\r\n")));
    }
};

QTEST_MAIN(TestMailDelivery)
#include "test_mail_delivery.moc"
