#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

/// A real SMTP server on 127.0.0.1 for the mail tests (support/smtp_sink.py,
/// on aiosmtpd), started when the object is made and stopped when it goes.
/// Every message it accepts is kept in a folder of its own.
class SmtpSink {
public:
    struct Options {
        QStringList refused; ///< addresses refused with 550 at RCPT
        QString login;       ///< "NAME:PASSWORD" the server asks for; empty: none
        bool mute = false;   ///< accepts connections and never answers
    };

    SmtpSink();
    explicit SmtpSink(Options options);
    ~SmtpSink();
    SmtpSink(const SmtpSink &) = delete;
    SmtpSink &operator=(const SmtpSink &) = delete;

    /// Stops the server: connections to its port are refused.
    void stop();
    /// Starts it again on the same port, keeping the messages so far;
    /// nothing when it runs.
    void start();

    int port() const { return m_port; }
    QString folder() const { return m_folder.path(); }

    /// The messages accepted so far, each as the server read it: mail_from,
    /// rcpt_tos, subject and body decoded, headers, raw.
    QList<QJsonObject> messages() const;

private:
    Options m_options;
    QTemporaryDir m_folder;
    QProcess m_process;
    int m_port = 0;
};
