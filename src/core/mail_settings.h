#pragma once

#include <QString>

/// How the connection to the mail server is protected.
enum class MailSecurity {
    StartTls, ///< plain connection upgraded with STARTTLS before anything is sent (the default)
    Tls,      ///< TLS from the first byte (SMTPS)
    None,     ///< no protection at all: allowed towards a loopback address only
};

/// The e-mail notices as SysConfig.ini section [mail] sets them up. Without a
/// `server` key nothing is queued and nothing is sent.
struct MailSettings {
    /// Host name or address of the mail server, without port or brackets.
    QString host;
    /// Port of the server: as given, else 25 (starttls, none) or 465 (tls).
    int port = 0;
    MailSecurity security = MailSecurity::StartTls;
    /// Login at the server; empty: no login.
    QString user;
    QString password;
    /// The sender's address (From, MAIL FROM).
    QString from;
    /// Why no mail can be sent with these settings (a Chinese text the sender
    /// keeps as the error of each try); empty when they are usable.
    QString problem;

    /// Whether the section names a server: only then are notices queued.
    bool enabled() const { return !host.isEmpty(); }
};

/// The security's name in SysConfig.ini: starttls, tls or none.
QString mailSecurityName(MailSecurity security);

/// Whether a host is this machine: localhost, 127.0.0.0/8 or ::1.
bool isLoopbackHost(const QString &host);

/// The settings as SysConfig.ini states them at this moment.
MailSettings readMailSettings();
/// The settings of this run: read from SysConfig.ini at the first call, then
/// kept. Safe to call from any thread.
MailSettings mailSettings();
/// Reads the settings again at the next call of mailSettings() (tests that
/// write another SysConfig.ini).
void forgetMailSettings();
