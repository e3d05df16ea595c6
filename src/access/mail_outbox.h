#pragma once

#include <memory>

#include <QDialog>
#include <QVariant>

class DataSet;

namespace Ui {
class MailOutboxDialog;
}

/// 邮件队列: the e-mail notices of the outbox, newest first, filtered by
/// their state; the chosen mail's subject and body below. 重新发送 puts a
/// failed mail back in the queue for an immediate try, but only while it is
/// still as the list shows it.
class MailOutboxDialog : public QDialog {
    Q_OBJECT
public:
    explicit MailOutboxDialog(QWidget *parent = nullptr);
    ~MailOutboxDialog() override;

    /// The outbox as the filter lets it through; read only.
    DataSet *outbox() const { return m_outbox; }

private:
    void readOutboxAtShowing();
    void refresh();
    /// Reads the list again; the row with that key (an id) stays chosen when
    /// it is still listed.
    void readOutbox(const QVariant &keepKey = {});
    void showChosenMail();
    void resendChosenMail();
    bool chosenMailMayBeResent() const;
    void setUsable(bool usable);

    std::unique_ptr<Ui::MailOutboxDialog> ui;
    DataSet *m_outbox;
};
