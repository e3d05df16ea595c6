#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QPair>
#include <QString>

/// What one request to quorix-web brought back.
struct WebReply {
    int status = 0;
    QByteArray body;
    QString location; ///< a redirect's target
    QList<QNetworkCookie> cookies;

    QString text() const { return QString::fromUtf8(body); }
    /// The value of the first hidden field of that name on the page.
    QString hiddenField(const QString &name) const;
    const QNetworkCookie *cookie(const QByteArray &name) const;
};

using FormFields = QList<QPair<QString, QString>>;

/// A browser of the tests: plain HTTP to a loopback port, its own cookies
/// (kept as the server sets them, sent back on every request), redirects not
/// followed, so that the tests see them.
class WebClient {
public:
    /// With `tls`, HTTPS, and the server's certificate (the test's own) taken as it is.
    explicit WebClient(int port, bool tls = false);

    WebReply get(const QString &path);
    WebReply post(const QString &path, const FormFields &fields);

    /// The login form opened and sent: employee ("0") or administrator ("1").
    WebReply logIn(const QString &name, const QString &password, const QString &kind = QStringLiteral("0"),
                   const QString &next = {});

    QByteArray cookie(const QByteArray &name) const { return m_cookies.value(name); }
    void setCookie(const QByteArray &name, const QByteArray &value) { m_cookies.insert(name, value); }

private:
    WebReply send(const QString &path, const QByteArray *form);

    int m_port;
    bool m_tls;
    QNetworkAccessManager m_network;
    QHash<QByteArray, QByteArray> m_cookies;
};
