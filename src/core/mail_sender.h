#pragma once

#include <memory>

#include "core/connection.h"
#include "core/mail_settings.h"

/// Sends the mails of the outbox 邮件队列 that are due, on a thread and a
/// connection of its own, so that nobody waits for the mail server.
///
/// A pass takes each due row (waiting and due, or claimed by a sender whose
/// claim has expired) with one conditional update that must change exactly
/// that row, so that a mail is sent once however many workstations retry it
/// at the same time. A sent mail is marked 已发送; a failure counts a try,
/// keeps the error and makes the mail due again after 1, 5, 15 and 60
/// minutes; after the fifth try, or when the server refused it for good
/// (5xx), it is 失败.
class MailSender {
public:
    MailSender();
    /// Stops as stop() does and waits for the thread.
    ~MailSender();
    MailSender(const MailSender &) = delete;
    MailSender &operator=(const MailSender &) = delete;

    /// Asks for a pass on the database with these mail settings and returns
    /// at once. While a pass runs, asks are gathered into one more pass
    /// after it. Without a mail server in the settings nothing happens.
    void sendDueSoon(const ConnectionSettings &database, const MailSettings &mail);
    /// Blocks until no pass runs and none is asked for.
    void waitUntilIdle();
    /// Breaks off the mail being sent (it stays due, its try not counted),
    /// ends the pass and ignores later asks; returns once the pass has ended.
    void stop();

    struct State;

private:
    std::unique_ptr<State> m_state;
};

/// The program's sender: a pass on the program's database with the [mail]
/// settings of SysConfig.ini; nothing without them. Returns at once. Called
/// after each saved change of a request and after the login.
void sendDueMailSoon();
/// Blocks until the program's sender is idle (tests).
void waitForMailSender();
