#pragma once

#include <QString>
#include <QVariant>

/// quorix-web as SysConfig.ini section [web] sets it up. Without the section
/// the web pages are not served and the e-mail notices carry no link.
struct WebSettings {
    /// Whether the file has a [web] section with any key in it.
    bool configured = false;
    /// Where quorix-web listens (`listen`, address:port).
    QString host = QStringLiteral("127.0.0.1");
    int port = 8080;
    /// The address people reach the pages by (`url`), without a trailing
    /// slash; empty: the mails carry no link.
    QString url;
    /// TLS: PEM files of the certificate (chain) and its private key.
    QString certificate;
    QString key;
    /// insecure=1: plain HTTP on an address other than the loopback one
    /// (behind a reverse proxy that speaks TLS to the browsers).
    bool insecure = false;
    /// The address of the reverse proxy in front (`proxy`): from it, the
    /// browser's address is the last one of X-Forwarded-For. Empty: none.
    QString proxy;
    /// A session ends after this many minutes without a page.
    int idleMinutes = 30;
    /// How many pages are answered at once (`workers`, 1 to 64), each on a
    /// thread with a database connection of its own; quorix-web takes fewer
    /// where the database server allows fewer connections, and one on a
    /// SQLite file.
    int workers = 8;
    /// Why quorix-web cannot serve with these settings (Chinese); empty when
    /// it can.
    QString problem;

    bool usesTls() const { return !certificate.isEmpty() || !key.isEmpty(); }
};

/// The settings as SysConfig.ini states them at this moment.
WebSettings readWebSettings();
/// The settings of this run: read at the first call, then kept. Safe to call
/// from any thread.
WebSettings webSettings();
/// Reads the settings again at the next call of webSettings() (tests that
/// write another SysConfig.ini).
void forgetWebSettings();

/// The page of one request under `url`, for the links in the mails: it
/// carries the request's key and nothing else. Empty without a url.
QString requestPageLink(const QString &url, const QVariant &requestKey);
