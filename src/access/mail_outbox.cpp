#include "access/mail_outbox.h"

#include <QSqlQuery>

#include "core/bound_statement.h"
#include "core/data_module.h"
#include "core/dataset.h"
#include "core/mail_outbox.h"
#include "core/mail_sender.h"
#include "core/stored_times.h"
#include "core/toolkit.h"
#include "ui_mail_outbox.h"
#include "widgets/show_handlers.h"
#include "workflow/upgrade_notice.h"

namespace {

const QString waiting = QStringLiteral("等待");
const QString failed = QStringLiteral("失败");

const QString changedElsewhereText =
    QStringLiteral("这封邮件已被其他工作站处理（或已重新发送），没有更改。\n邮件队列已重新读取，请查看后再操作。");

QList<GridColumn> outboxColumns()
{
    return {
        {QStringLiteral("创建时间"), QStringLiteral("创建时间"), 140},
        {QStringLiteral("收件人"), QStringLiteral("收件人"), 140},
        {QStringLiteral("收件人工号"), QStringLiteral("收件人工号"), 70},
        {QStringLiteral("工作流"), QStringLiteral("工作流"), 90},
        {QStringLiteral("Ygh"), QStringLiteral("申请人工号"), 70},
        {QStringLiteral("环节"), QStringLiteral("环节"), 40},
        {QStringLiteral("主题"), QStringLiteral("主题"), 180},
        {QStringLiteral("状态"), QStringLiteral("状态"), 50},
        {QStringLiteral("次数"), QStringLiteral("次数"), 40},
        {QStringLiteral("错误"), QStringLiteral("错误"), 180},
        {QStringLiteral("发送时间"), QStringLiteral("发送时间"), 140},
        {QStringLiteral("下次时间"), QStringLiteral("下次时间"), 140},
    };
}

QStringList outboxStatement(Engine engine, bool filtered)
{
    QStringList lines{
        QStringLiteral("select q.id, %1 as 创建时间, q.收件人, q.收件人工号, q.工作流, q.Ygh, q.环节, q.主题, "
                       "q.状态, q.次数, q.错误, %2 as 发送时间, %3 as 下次时间")
            .arg(shownTime(engine, QStringLiteral("q.创建时间")), shownTime(engine, QStringLiteral("q.发送时间")),
                 shownTime(engine, QStringLiteral("q.下次时间"))),
        QStringLiteral("from 邮件队列 q"),
    };
    if (filtered)
        lines.append(QStringLiteral("where q.状态 = :status"));
    lines.append(QStringLiteral("order by q.创建时间 desc, q.id desc"));
    return lines;
}

// Back to the queue, due now, with its tries counted afresh; the last error
// stays until the next try replaces it. Only while the row is still as the
// list shows it: a sender that claimed it meanwhile, or another workstation
// that sent it again, changed its state, tries or due time.
QString resendStatement(Engine engine)
{
    return QStringLiteral("update 邮件队列 set 状态 = :waiting, 次数 = 0, 下次时间 = %1, 领取 = null "
                          "where id = :id and 状态 = :shownStatus and 次数 = :shownTries and %2 = :shownNext")
        .arg(databaseNow(engine), shownTime(engine, QStringLiteral("下次时间")));
}

} // namespace

MailOutboxDialog::MailOutboxDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::yjdl>()), m_outbox(new DataSet(dataModule().connection(), this))
{
    ui->setupUi(this);
    ui->outboxGrid->setColumns(outboxColumns());
    ui->outboxGrid->setDataSet(m_outbox);
    ui->resendButton->setEnabled(false);

    connect(ui->refreshButton, &QPushButton::clicked, this, guarded(this, &MailOutboxDialog::refresh));
    connect(ui->statusFilterBox, &QComboBox::currentIndexChanged, this,
            [this] { toolkit().guard([this] { refresh(); }); });
    connect(ui->resendButton, &QPushButton::clicked, this, guarded(this, &MailOutboxDialog::resendChosenMail));
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::close);
    connect(m_outbox, &DataSet::currentChanged, this, [this] { toolkit().guard([this] { showChosenMail(); }); });
    connect(m_outbox, &DataSet::reset, this, [this] { toolkit().guard([this] { showChosenMail(); }); });
    onEachShowing(*this, [this] { readOutboxAtShowing(); });
}

MailOutboxDialog::~MailOutboxDialog() = default;

void MailOutboxDialog::readOutboxAtShowing()
{
    const bool available = hasOutboxTable(dataModule().connection());
    setUsable(available);
    if (!available) {
        tellDatabaseNeedsUpgrade(QStringLiteral("数据库中还没有邮件队列，无法显示邮件通知。"));
        return;
    }
    readOutbox();
}

void MailOutboxDialog::setUsable(bool usable)
{
    for (QWidget *control : std::initializer_list<QWidget *>{ui->statusFilterBox, ui->refreshButton})
        control->setEnabled(usable);
}

void MailOutboxDialog::refresh()
{
    const QVariant chosen =
        m_outbox->isActive() && !m_outbox->isEmpty() ? m_outbox->value(QStringLiteral("id")) : QVariant();
    readOutbox(chosen);
}

void MailOutboxDialog::readOutbox(const QVariant &keepKey)
{
    const bool filtered = ui->statusFilterBox->currentIndex() > 0;
    m_outbox->close();
    m_outbox->setSql(outboxStatement(dataModule().connection().engine(), filtered));
    if (filtered)
        m_outbox->bind(QStringLiteral("status"), ui->statusFilterBox->currentText());
    m_outbox->open();
    if (!keepKey.isValid())
        return;
    const int key = m_outbox->fieldIndex(QStringLiteral("id"));
    for (int row = 0; row < m_outbox->recordCount(); ++row) {
        if (m_outbox->valueAt(row, key) == keepKey) {
            m_outbox->moveTo(row);
            return;
        }
    }
}

bool MailOutboxDialog::chosenMailMayBeResent() const
{
    if (!m_outbox->isActive() || m_outbox->isEmpty())
        return false;
    const QString status = m_outbox->text(QStringLiteral("状态"));
    // A waiting mail whose last try failed waits for its next try; one not
    // tried yet is about to go anyway.
    return status == failed || (status == waiting && m_outbox->number(QStringLiteral("次数")) > 0);
}

void MailOutboxDialog::showChosenMail()
{
    ui->resendButton->setEnabled(chosenMailMayBeResent());
    ui->messageText->clear();
    if (!m_outbox->isActive() || m_outbox->isEmpty())
        return;
    QSqlQuery mail =
        execBound(dataModule().connection(), QStringLiteral("select 主题, 正文 from 邮件队列 where id = :id"),
                  {{QStringLiteral("id"), m_outbox->value(QStringLiteral("id"))}});
    if (mail.next())
        ui->messageText->setPlainText(
            QStringLiteral("主题：%1\n\n%2").arg(mail.value(0).toString(), mail.value(1).toString()));
}

void MailOutboxDialog::resendChosenMail()
{
    if (!chosenMailMayBeResent())
        return;
    Connection &connection = dataModule().connection();
    const QVariant key = m_outbox->value(QStringLiteral("id"));
    const QSqlQuery reset = execBound(connection, resendStatement(connection.engine()),
                                      {{QStringLiteral("waiting"), waiting},
                                       {QStringLiteral("id"), key},
                                       {QStringLiteral("shownStatus"), m_outbox->text(QStringLiteral("状态"))},
                                       {QStringLiteral("shownTries"), m_outbox->value(QStringLiteral("次数"))},
                                       {QStringLiteral("shownNext"), m_outbox->text(QStringLiteral("下次时间"))}});
    const bool changedElsewhere = noRowAffected(reset.numRowsAffected());
    readOutbox(key);
    if (changedElsewhere) {
        toolkit().notice(changedElsewhereText, QStringLiteral("系统提示"), BoxIcon::Warning);
        return;
    }
    sendDueMailSoon();
}
