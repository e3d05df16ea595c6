/*
 * Checks the settings and addresses of one plain-text mail, composes it with a base64 body and has
 * libcurl deliver it while the calling thread waits. sendMail is the way in: it turns down what
 * cannot work before any connection is made, then calls transfer and blots the password out of the
 * outcome. One Exchange is shared by three curl callbacks, which feed the upload, watch the
 * caller's stop flag and collect the server's replies. A failed transfer is Permanent when the
 * last reply code is 5xx and Transient otherwise.
 */
#include "core/smtp_client.h"

#include <algorithm>
#include <cstring>
#include <curl/curl.h>
#include <memory>
#include <mutex>

#include <QDateTime>
#include <QUrl>
#include <QUuid>

#include "core/app_info.h"
#include "core/mail_address.h"

namespace {

// --- the message -------------------------------------------------------------

// One encoded word may be 75 characters long; "=?UTF-8?B?" and "?=" leave
// room for 60 base64 characters, which carry 45 bytes.
constexpr qsizetype kEncodedWordBytes = 45;
// A multiple of three, so a full line encodes to 19 * 4 = 76 characters without padding; another
// length could put "=" in the middle of the body.
constexpr qsizetype kBase64LineBytes = 57; // 76 characters a line

constexpr long kConnectSeconds = 15;
constexpr long kTransferSeconds = 60; // the whole exchange, connecting included

// RFC 2047 words, split between characters, folded onto lines of their own.
QByteArray encodedWords(const QString &text)
{
    QList<QByteArray> words;
    QByteArray word;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken as one character of two units, so its UTF-8 bytes cannot be
        // divided between two words.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray character = text.mid(i, length).toUtf8();
        // Characters of three bytes fill a word after fifteen (45 bytes); the sixteenth would make
        // 48, so it starts the next word.
        if (word.size() + character.size() > kEncodedWordBytes) {
            words.append(word);
            word.clear();
        }
        word += character;
        i += length;
    }
    words.append(word);
    QByteArray result;
    for (const QByteArray &part : words) {
        // A line that starts with a space continues the header; readers drop the white space
        // between two encoded words, so the fold does not show in the decoded text.
        if (!result.isEmpty())
            result += "\r\n ";
        result += "=?UTF-8?B?" + part.toBase64() + "?=";
    }
    return result;
}

// Line breaks in the canonical CRLF form, then base64 in lines of 76.
QByteArray base64Body(const QString &body)
{
    QString canonical = body;
    // All breaks become a single \n first. Replacing \n by \r\n straight away would turn an
    // existing \r\n into \r\r\n.
    canonical.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    canonical.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    const QByteArray bytes = canonical.toUtf8();
    QByteArray result;
    // An empty body gives no lines at all, and the message then ends with the empty line after its
    // headers.
    for (qsizetype at = 0; at < bytes.size(); at += kBase64LineBytes)
        result += bytes.mid(at, kBase64LineBytes).toBase64() + "\r\n";
    return result;
}

// Takes what follows the last '@' in its ASCII form; without an '@' lastIndexOf gives -1 and the
// whole text is used.
QByteArray domainOf(const QString &address) { return QUrl::toAce(address.mid(address.lastIndexOf(u'@') + 1)); }

// --- curl --------------------------------------------------------------------

void initialiseCurl()
{
    // curl_global_init is not safe beside other threads using curl; once,
    // before the first transfer of the process.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One deleter with an overload for each kind of curl object, so that CurlPointer calls the
// matching cleanup function on every way out of transfer.
struct CurlDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
template <typename T> using CurlPointer = std::unique_ptr<T, CurlDeleter>;

// What one transfer reads from and what it keeps of the server's answers.
struct Exchange {
    // The caller's flag, not owned; null when the caller has no means of stopping the transfer.
    const std::atomic<bool> *stopped = nullptr;
    QByteArray payload;
    // Bytes of payload already handed to curl, between 0 and payload.size().
    qsizetype sent = 0;
    QByteArray answer;          // the server's latest reply, all its lines
    bool answerComplete = true; // its last line came
    QByteArray refusal;         // the latest reply that refused (4xx, 5xx): QUIT follows it
};

// Copies the next piece of the payload, as much as the buffer takes. With 40000 bytes and a buffer
// of 16384 the calls return 16384, 16384 and 7232; a further one returns 0, which curl reads as
// the end of the data.
size_t readPayload(char *buffer, size_t size, size_t count, void *userdata)
{
    auto *exchange = static_cast<Exchange *>(userdata);
    const size_t length = std::min(size * count, size_t(exchange->payload.size() - exchange->sent));
    std::memcpy(buffer, exchange->payload.constData() + exchange->sent, length);
    exchange->sent += qsizetype(length);
    return length;
}

// curl asks at least once a second, waiting for the server too.
int goOn(void *userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto *exchange = static_cast<Exchange *>(userdata);
    // Anything but 0 makes curl give up with CURLE_ABORTED_BY_CALLBACK, for which leadOf has its
    // own text.
    return exchange->stopped && *exchange->stopped ? 1 : 0;
}

// Only what the server says: what the client says holds the login.
int keepServerAnswer(CURL *, curl_infotype type, char *data, size_t size, void *userdata)
{
    if (type != CURLINFO_HEADER_IN)
        return 0;
    auto *exchange = static_cast<Exchange *>(userdata);
    // The data comes with a length and no terminating zero, and may hold several lines. Trimming
    // removes the \r, and the empty piece after the last \n is skipped.
    for (const QByteArray &raw : QByteArray(data, qsizetype(size)).split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // A new reply starts only after the last line of the one before. "250-first" and "250
        // last" are therefore joined as "250-first 250 last", even when they come in separate
        // calls.
        if (exchange->answerComplete)
            exchange->answer.clear();
        else
            exchange->answer += ' ';
        exchange->answer += line;
        // "250-first line", ..., "250 last line"
        exchange->answerComplete = !(line.size() > 3 && line.at(3) == '-');
        // Kept apart because answer is overwritten by the next reply: after "550 no such user" and
        // "221 bye", answer holds the 221 and refusal still the 550.
        if (exchange->answerComplete && (line.startsWith('4') || line.startsWith('5')))
            exchange->refusal = exchange->answer;
    }
    return 0;
}

QString serverName(const MailSettings &settings)
{
    return QStringLiteral("%1:%2").arg(settings.host).arg(settings.port);
}

// The opening of the error text, chosen by curl's result code; transfer adds curl's detail and the
// server's refusal after it. Codes without a case of their own get the general text.
QString leadOf(CURLcode code, const MailSettings &settings)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return QStringLiteral("无法连接邮件服务器 %1").arg(serverName(settings));
    case CURLE_OPERATION_TIMEDOUT: return QStringLiteral("邮件服务器 %1 没有及时答复").arg(serverName(settings));
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("邮件服务器 %1 不支持加密连接（STARTTLS）").arg(serverName(settings));
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("向邮件服务器 %1 发送时程序结束").arg(serverName(settings));
    case CURLE_LOGIN_DENIED: return QStringLiteral("邮件服务器 %1 拒绝了登录").arg(serverName(settings));
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("无法与邮件服务器 %1 建立加密连接").arg(serverName(settings));
    default: return QStringLiteral("向邮件服务器 %1 发送失败").arg(serverName(settings));
    }
}

SmtpOutcome failure(SmtpOutcome::Kind kind, QString error) { return {kind, std::move(error)}; }

// The password never reaches an error text; should a server repeat it, it
// is blotted out here.
SmtpOutcome withoutPassword(SmtpOutcome outcome, const QString &password)
{
    // An empty text matches at every position, so without this test a missing password would fill
    // the error with asterisks.
    if (!password.isEmpty())
        outcome.error.replace(password, QStringLiteral("***"));
    return outcome;
}

QByteArray hostForUrl(const QString &host)
{
    // An international host name goes to curl in its ASCII form, while the error texts show it as
    // the settings spell it.
    const QByteArray ace = QUrl::toAce(host);
    return host.contains(u':') ? '[' + ace + ']' : ace;
}

// Runs one whole SMTP exchange and blocks until it ends. It does not check the addresses or the
// encryption rule itself; sendMail must have done so.
SmtpOutcome transfer(const MailSettings &settings, const MailMessage &message, const std::atomic<bool> *stopped)
{
    initialiseCurl();
    const CurlPointer<CURL> curl(curl_easy_init());
    const CurlPointer<CURLU> url(curl_url());
    if (!curl || !url)
        return failure(SmtpOutcome::Kind::Transient, QStringLiteral("无法初始化邮件发送（libcurl）"));

    const QByteArray host = hostForUrl(settings.host);
    const QByteArray port = QByteArray::number(settings.port);
    // "smtps" encrypts from the first byte. "smtp" connects in plain text, and CURLOPT_USE_SSL
    // below decides whether STARTTLS must follow.
    curl_url_set(url.get(), CURLUPART_SCHEME, settings.security == MailSecurity::Tls ? "smtps" : "smtp", 0);
    // curl checks host and port as they are set. A bad value is Transient because the fault lies
    // in the settings, not in the mail, which can still go once they are corrected.
    if (settings.host.isEmpty() || curl_url_set(url.get(), CURLUPART_HOST, host.constData(), 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_PORT, port.constData(), 0) != CURLUE_OK)
        return failure(
            SmtpOutcome::Kind::Transient,
            QStringLiteral("SysConfig.ini [mail] 中的邮件服务器地址“%1”无效").arg(serverName(settings)));

    Exchange exchange;
    exchange.stopped = stopped;
    exchange.payload = composeMessage(settings.from, message);
    const QByteArray from = '<' + settings.from.toUtf8() + '>';
    // curl keeps a pointer to this list instead of copying it, so the list has to live until the
    // transfer is over.
    const CurlPointer<curl_slist> recipients(
        curl_slist_append(nullptr, ('<' + message.to.toUtf8() + '>').constData()));
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    // Starts zeroed, so an empty buffer after a failure means that curl wrote no detail of its
    // own.
    char errorBuffer[CURL_ERROR_SIZE] = {};

    CURL *handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_CURLU, url.get());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Keeps curl from using signals for its timeouts; they act on the whole process and would
    // disturb its other threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // With CURLUSESSL_ALL a server that offers no STARTTLS ends the transfer with
    // CURLE_USE_SSL_FAILED, before login or mail is sent. CURLUSESSL_NONE gets here only for a
    // loopback host, by the check in sendMail.
    curl_easy_setopt(handle, CURLOPT_USE_SSL,
                     long(settings.security == MailSecurity::None ? CURLUSESSL_NONE : CURLUSESSL_ALL));
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, kTransferSeconds);
    // Without a user no login is set up, for servers that accept mail without one.
    if (!settings.user.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(handle, CURLOPT_PASSWORD, password.constData());
    }
    curl_easy_setopt(handle, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(handle, CURLOPT_MAIL_RCPT, recipients.get());
    // Makes curl submit a mail from readPayload; without it curl would only send a command such as
    // VRFY for the recipient.
    curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle, CURLOPT_READFUNCTION, readPayload);
    curl_easy_setopt(handle, CURLOPT_READDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, curl_off_t(exchange.payload.size()));
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, goOn);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &exchange);
    // curl calls goOn only while NOPROGRESS is off, so the stop flag depends on this line.
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    // The debug hook sees the server's replies, which curl's own error text leaves out.
    curl_easy_setopt(handle, CURLOPT_DEBUGFUNCTION, keepServerAnswer);
    curl_easy_setopt(handle, CURLOPT_DEBUGDATA, &exchange);
    // The debug hook is called only in verbose mode; as the hook is set, the trace goes to it and
    // not to stderr.
    curl_easy_setopt(handle, CURLOPT_VERBOSE, 1L);

    const CURLcode code = curl_easy_perform(handle);
    if (code == CURLE_OK)
        return {};
    // Stays 0 when no reply came. A 550 adds the refusal and is Permanent, a 451 adds it and is
    // Transient, and a 0 adds nothing and is Transient.
    long reply = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply);
    const QString detail = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
    QString error = leadOf(code, settings) + QStringLiteral("：") + detail;
    if (reply >= 400)
        error += QStringLiteral("；服务器答复：") + QString::fromUtf8(exchange.refusal);
    return failure(reply >= 500 && reply < 600 ? SmtpOutcome::Kind::Permanent : SmtpOutcome::Kind::Transient,
                   error);
}

} // namespace

// Both addresses go into the headers as they are, so the caller must have checked them, as
// sendMail does with isSendableAddress.
QByteArray composeMessage(const QString &from, const MailMessage &message)
{
    QByteArray text;
    text += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    text += "From: " + encodedWords(applicationTitle()) + " <" + from.toUtf8() + ">\r\n";
    text += "To: " + message.to.toUtf8() + "\r\n";
    text += "Subject: " + encodedWords(message.subject) + "\r\n";
    // Each call draws a new id, so a second try of the same mail carries a different Message-ID.
    text +=
        "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' + domainOf(from) + ">\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/plain; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: base64\r\n";
    text += "\r\n";
    text += base64Body(message.body);
    return text;
}

SmtpOutcome sendMail(const MailSettings &settings, const MailMessage &message, const std::atomic<bool> *stopped)
{
    // Settings that cannot work fail each try with the reason, until they are mended.
    if (!settings.problem.isEmpty())
        return failure(SmtpOutcome::Kind::Transient, settings.problem);
    // Checked again where the link is made: nothing goes out unprotected to another computer.
    if (settings.security == MailSecurity::None && !isLoopbackHost(settings.host))
        return failure(SmtpOutcome::Kind::Transient,
                       QStringLiteral("邮件服务器 %1 不在本机，不能不加密连接：请在 SysConfig.ini [mail] 中"
                                      "把 security 设为 starttls 或 tls")
                           .arg(serverName(settings)));
    // A bad sender is a matter of the settings and may be corrected, hence Transient. A bad
    // recipient, below, belongs to the mail itself and no later try would help, hence Permanent.
    if (!isSendableAddress(settings.from))
        return failure(SmtpOutcome::Kind::Transient,
                       QStringLiteral("SysConfig.ini [mail] 中的发件人地址“%1”无效").arg(settings.from));
    if (!isSendableAddress(message.to))
        return failure(SmtpOutcome::Kind::Permanent, QStringLiteral("收件人地址“%1”无效").arg(message.to));
    return withoutPassword(transfer(settings, message, stopped), settings.password);
}
