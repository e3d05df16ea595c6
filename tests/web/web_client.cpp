#include "web/web_client.h"

#include <QEventLoop>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

// The client keeps its cookies itself, so that a test can change them.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    // Both overrides switch Qt's own cookie handling off; otherwise it could add cookies beside
    // the header that send() builds.
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

} // namespace

// Matches the attributes name and value in just this order with one space between. The name goes
// into the pattern unescaped, and a missing field gives an empty string.
QString WebReply::hiddenField(const QString &name) const
{
    const QRegularExpression field(QStringLiteral("name=\"%1\" value=\"([^\"]*)\"").arg(name));
    return field.match(text()).captured(1);
}

// The pointer leads into this reply's list, so it is valid as long as the reply lives and its
// cookies are unchanged; null if there is none of that name.
const QNetworkCookie *WebReply::cookie(const QByteArray &name) const
{
    for (const QNetworkCookie &cookie : cookies)
        if (cookie.name() == name)
            return &cookie;
    return nullptr;
}

WebClient::WebClient(int port, bool tls) : m_port(port), m_tls(tls)
{
    m_network.setCookieJar(new NoCookieJar(&m_network));
}

WebReply WebClient::get(const QString &path) { return send(path, nullptr); }

WebReply WebClient::post(const QString &path, const FormFields &fields)
{
    QUrlQuery form;
    // Encoded before QUrlQuery sees it, because QUrlQuery leaves a plus sign alone and a form
    // decoder reads that as a space: "a+b" has to travel as "a%2Bb".
    for (const auto &[name, value] : fields)
        form.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                          QString::fromLatin1(QUrl::toPercentEncoding(value)));
    const QByteArray body = form.query(QUrl::FullyEncoded).toLatin1();
    return send(path, &body);
}

WebReply WebClient::logIn(const QString &name, const QString &password, const QString &kind, const QString &next)
{
    // The page is fetched first for its hidden token and for the cookies that come with it; next
    // is encoded because it stands inside a query string.
    const WebReply page =
        get(next.isEmpty() ? QStringLiteral("/login")
                           : QStringLiteral("/login?next=") + QString::fromLatin1(QUrl::toPercentEncoding(next)));
    return post(QStringLiteral("/login"), {{QStringLiteral("token"), page.hiddenField(QStringLiteral("token"))},
                                           {QStringLiteral("next"), page.hiddenField(QStringLiteral("next"))},
                                           {QStringLiteral("kind"), kind},
                                           {QStringLiteral("name"), name},
                                           {QStringLiteral("password"), password}});
}

WebReply WebClient::send(const QString &path, const QByteArray *form)
{
    QNetworkRequest request(
        QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(m_tls ? u"https" : u"http").arg(m_port).arg(path)));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // A page that never comes fails the test (status 0) instead of hanging it.
    request.setTransferTimeout(60000);
    // Builds one header of the form "a=1; b=2"; with nothing stored, the header is left out.
    QByteArray cookies;
    for (auto cookie = m_cookies.cbegin(); cookie != m_cookies.cend(); ++cookie)
        cookies += (cookies.isEmpty() ? "" : "; ") + cookie.key() + '=' + cookie.value();
    if (!cookies.isEmpty())
        request.setRawHeader("Cookie", cookies);
    QNetworkReply *reply = nullptr;
    if (form) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = m_network.post(request, *form);
    } else {
        reply = m_network.get(request);
    }
    // The errors have to be ignored while the signal is being handled, otherwise the handshake
    // fails.
    if (m_tls)
        QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
    // The reply finishes from the event loop and not inside get() or post(), so connecting after
    // the request was started misses nothing.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();

    WebReply answer;
    // Without an HTTP answer the attribute is invalid and toInt() makes it 0.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = reply->readAll();
    answer.location = QString::fromUtf8(reply->rawHeader("Location"));
    answer.cookies = reply->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    // A server deletes a cookie by sending it with a past expiry date. A session cookie has no
    // date, which is invalid here, so it is stored.
    for (const QNetworkCookie &cookie : answer.cookies) {
        if (cookie.expirationDate().isValid() && cookie.expirationDate() <= QDateTime::currentDateTime())
            m_cookies.remove(cookie.name());
        else
            m_cookies.insert(cookie.name(), cookie.value());
    }
    // The answer holds copies by now, so the reply can go once an event loop runs again.
    reply->deleteLater();
    return answer;
}
