#pragma once

#include <QByteArray>
#include <QHttpServerResponse>

#include "web/html.h"
#include "web/pages.h"
#include "web/session_store.h"

// How quorix-web answers: pages with the headers every page carries, and
// redirects after a form.

/// A page, never cached, with the rules that keep other sites' frames,
/// scripts and forms out of it.
QHttpServerResponse pageResponse(const Html &page,
                                 QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok);
/// 303 See Other to a path of this site.
QHttpServerResponse redirectTo(const QString &path);

/// The frame of the session's pages.
PageFrame frameFor(const WebSession &session, const QString &title);
