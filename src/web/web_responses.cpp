/*
 * Builds the HTML and redirect answers with one common set of protective headers, and the frame
 * that a logged-in page is drawn in.
 */
#include "web/web_responses.h"

#include <QUrl>

namespace {

void addSecurityHeaders(QHttpServerResponse &response)
{
    response.setHeader("Cache-Control", "no-store");
    // Nothing loads unless listed: scripts have no entry, so none run, and styles must come from
    // this site's own files, not from inline code.
    response.setHeader("Content-Security-Policy", "default-src 'none'; style-src 'self'; img-src 'self'; "
                                                  "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("X-Frame-Options", "DENY");
    response.setHeader("Referrer-Policy", "same-origin");
}

} // namespace

QHttpServerResponse pageResponse(const Html &page, QHttpServerResponse::StatusCode status)
{
    QHttpServerResponse response(QByteArrayLiteral("text/html; charset=utf-8"), page.toString().toUtf8(), status);
    addSecurityHeaders(response);
    return response;
}

QHttpServerResponse redirectTo(const QString &path)
{
    // After a 303 the browser fetches the target with GET, so reloading it does not send the form
    // again.
    QHttpServerResponse response(QHttpServerResponse::StatusCode::SeeOther);
    response.setHeader("Location", QUrl(path).toEncoded());
    addSecurityHeaders(response);
    return response;
}

// Employee 0012 named N with position P reads "0012 N（P）". The frame starts without a notice;
// callers set one afterwards.
PageFrame frameFor(const WebSession &session, const QString &title)
{
    const LoginIdentity &who = session.identity;
    QString user = who.kind == u"0" ? who.employeeNumber : who.typedName.trimmed();
    if (who.kind == u"0" && !session.employeeName.isEmpty())
        user += u' ' + session.employeeName;
    if (who.kind == u"0" && !who.position.isEmpty())
        user += QStringLiteral("（%1）").arg(who.position);
    else if (who.kind != u"0")
        user += QStringLiteral("（管理员）");
    return {title, user, session.formToken, {}, false};
}
