#pragma once

#include <atomic>

#include <QByteArray>
#include <QString>

#include "core/mail_settings.h"

/// One plain-text message to one recipient.
struct MailMessage {
    QString to; ///< the recipient's address
    QString subject;
    QString body;
};

/// What became of one message.
struct SmtpOutcome {
    enum class Kind {
        Sent,
        Transient, ///< worth another try later: no link, a timeout, a 4xx answer
        Permanent, ///< the server refused it for good (a 5xx answer)
    };
    Kind kind = Kind::Sent;
    /// Why it was not sent, with the server's last answer; never holds the
    /// password. Empty when sent.
    QString error;

    bool sent() const { return kind == Kind::Sent; }
};

/// The message as it travels: RFC 5322 headers with the subject and the
/// sender's name encoded as UTF-8 words, and the body UTF-8 in base64, so no
/// text can start a header or end the message early.
QByteArray composeMessage(const QString &from, const MailMessage &message);

/// Sends one message from the settings' sender through their server and
/// waits for the answer: at most 15 seconds to connect, 60 for the whole
/// exchange. Safe to call on any thread. Setting `stopped` breaks the
/// exchange off within a second (a transient failure).
SmtpOutcome sendMail(const MailSettings &settings, const MailMessage &message,
                     const std::atomic<bool> *stopped = nullptr);
