/*
 * Shows the queued mails in a grid with the chosen mail's text below, and puts a chosen mail back
 * in the queue. Each showing first checks that the outbox table exists and only then reads it. The
 * filter, the refresh button and a resend all read through readOutbox. The signals of m_outbox
 * lead to showChosenMail, so the text and the resend button follow its current row.
 */
#include "access/mail_outbox.h"

#include "core/data_module.h"
#include "core/dataset.h"
#include "core/mail_outbox.h"
#include "core/mail_sender.h"
#include "core/toolkit.h"
#include "ui_mail_outbox.h"
#include "widgets/show_handlers.h"
#include "widgets/upgrade_notice.h"

namespace {

// Tells the user that the queue has been read again, so it may appear only after readOutbox has
// run.
const QString changedElsewhereText =
    QStringLiteral("这封邮件已被其他工作站处理（或已重新发送），没有更改。\n邮件队列已重新读取，请查看后再操作。");

// The first text names the field, the second heads the column. The column headed 状态 shows the
// field 显示状态, while the resend rules below read the field 状态.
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
        {QStringLiteral("显示状态"), QStringLiteral("状态"), 100},
        {QStringLiteral("次数"), QStringLiteral("次数"), 40},
        {QStringLiteral("错误"), QStringLiteral("错误"), 180},
        {QStringLiteral("发送时间"), QStringLiteral("发送时间"), 140},
        {QStringLiteral("下次时间"), QStringLiteral("下次时间"), 140},
    };
}

} // namespace

MailOutboxDialog::MailOutboxDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::MailOutboxDialog>()),
      m_outbox(new DataSet(dataModule().connection(), this))
{
    ui->setupUi(this);
    ui->outboxGrid->setColumns(outboxColumns());
    ui->outboxGrid->setDataSet(m_outbox);
    // Stays disabled until showChosenMail finds a current row that may be resent.
    ui->resendButton->setEnabled(false);

    connect(ui->refreshButton, &QPushButton::clicked, this, guarded(this, &MailOutboxDialog::refresh));
    // The lambda drops the index the signal passes; readOutbox asks the box itself.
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
    // Tested at each showing, so the controls come back once the table exists.
    const bool available = hasOutboxTable(dataModule().connection());
    setUsable(available);
    if (!available) {
        tellDatabaseNeedsUpgrade(QStringLiteral("数据库中还没有邮件队列，无法显示邮件通知。"));
        return;
    }
    readOutbox();
}

// resendButton is left out because it depends on the chosen row, and closeButton because the
// window must still close.
void MailOutboxDialog::setUsable(bool usable)
{
    for (QWidget *control : std::initializer_list<QWidget *>{ui->statusFilterBox, ui->refreshButton})
        control->setEnabled(usable);
}

void MailOutboxDialog::refresh()
{
    // The id is taken before readOutbox closes the data set; an invalid QVariant means there is no
    // row to find again.
    const QVariant chosen =
        m_outbox->isActive() && !m_outbox->isEmpty() ? m_outbox->value(QStringLiteral("id")) : QVariant();
    readOutbox(chosen);
}

void MailOutboxDialog::readOutbox(const QVariant &keepKey)
{
    // Index 0 and the "nothing selected" index -1 both list without a filter; from index 1 on, the
    // entry's text is the state looked for.
    const bool filtered = ui->statusFilterBox->currentIndex() > 0;
    m_outbox->close();
    m_outbox->setSql(outboxListStatement(dataModule().connection().engine(), filtered));
    bindOutboxListStates(*m_outbox);
    // Only the filtered statement gets a value for status.
    if (filtered)
        m_outbox->bind(QStringLiteral("status"), ui->statusFilterBox->currentText());
    m_outbox->open();
    if (!keepKey.isValid())
        return;
    const int key = m_outbox->fieldIndex(QStringLiteral("id"));
    // With key 7 and the ids 9, 8, 7 listed, the loop moves to row 2. If the mail has dropped out
    // of the filter, no move is made.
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
    return mayBeResent(m_outbox->text(QStringLiteral("状态")), m_outbox->number(QStringLiteral("次数")),
                       m_outbox->text(QStringLiteral("收件人")));
}

void MailOutboxDialog::showChosenMail()
{
    ui->resendButton->setEnabled(chosenMailMayBeResent());
    // Cleared before the early return, so an empty list does not keep the text of the mail shown
    // last.
    ui->messageText->clear();
    if (!m_outbox->isActive() || m_outbox->isEmpty())
        return;
    const std::optional<MailText> mail =
        storedMailText(dataModule().connection(), m_outbox->value(QStringLiteral("id")));
    // Both texts go into one arg call, so a "%2" inside a subject stays as it is instead of being
    // replaced by the body.
    if (mail)
        ui->messageText->setPlainText(QStringLiteral("主题：%1\n\n%2").arg(mail->subject, mail->body));
}

void MailOutboxDialog::resendChosenMail()
{
    if (!chosenMailMayBeResent())
        return;
    const QVariant key = m_outbox->value(QStringLiteral("id"));
    // Passes on the state, count and next time as the list shows them; a false result means that
    // the mail no longer matches them.
    const bool changedElsewhere =
        !resendListedMail(dataModule().connection(),
                          {key, m_outbox->text(QStringLiteral("状态")), m_outbox->value(QStringLiteral("次数")),
                           m_outbox->text(QStringLiteral("下次时间"))});
    // The list is read again whether or not the resend worked, and the same mail is looked up by
    // the id saved above.
    readOutbox(key);
    if (changedElsewhere) {
        toolkit().notice(changedElsewhereText, QStringLiteral("系统提示"), BoxIcon::Warning);
        return;
    }
    // Reached only when the mail went back in the queue, to have it tried without a long wait.
    sendDueMailSoon();
}
