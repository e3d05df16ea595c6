#pragma once

#include <functional>
#include <optional>

#include <QAbstractHttpServer>
#include <QHash>
#include <QHttpServerResponse>
#include <QThreadPool>
#include <QUrlQuery>

#include "core/connection.h"
#include "core/web_settings.h"
#include "web/session_store.h"

/// One request as the pages see it: parsed by Qt HttpServer, the form's
/// fields decoded.
struct WebRequest {
    bool isPost = false;
    QString path;
    QUrlQuery query;
    QUrlQuery form;
    QHash<QByteArray, QByteArray> cookies;
    /// The browser's address (the reverse proxy's X-Forwarded-For when the
    /// request came from the proxy named in [web] proxy).
    QString address;

    /// A field of the form, fully decoded.
    QString field(const QString &name) const;
};

/// quorix-web: the approvals as web pages. The server's thread takes the
/// browsers' requests and sends the answers; the pages are made by a few
/// workers at once ([web] workers), each on its own thread with a data
/// module and a connection of its own (a Qt SQL connection belongs to the
/// thread that opened it), all on the settings of the program's connection.
class WebServer : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit WebServer(const WebSettings &settings, QObject *parent = nullptr);
    ~WebServer() override;

    /// Listens as the settings say (TLS when they name a certificate);
    /// returns the port. Throws QuorixError with the reason when it cannot.
    quint16 start();

    /// How many pages are made at once.
    int workerCount() const { return m_workers.maxThreadCount(); }

    /// The clock of the sessions and the login throttle, in seconds (UTC).
    /// Tests move it on to let a session expire.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    QHttpServerResponse answerOnWorker(const WebRequest &request);
    void enterWorkerModule() const;
    QHttpServerResponse answer(const WebRequest &request);
    QHttpServerResponse answerLoggedIn(const WebRequest &request, const WebSession &session);

    QHttpServerResponse showLogin(const WebRequest &request, const QString &message = {},
                                  QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok);
    QHttpServerResponse logIn(const WebRequest &request);
    QHttpServerResponse logOut(const WebRequest &request, const WebSession &session);
    QHttpServerResponse showPending(const WebRequest &request, const WebSession &session);
    QHttpServerResponse showOwnRequests(const WebSession &session);
    QHttpServerResponse showRequest(const WebRequest &request, const WebSession &session, qint64 key);
    QHttpServerResponse decide(const WebRequest &request, const WebSession &session, qint64 key);

    QByteArray sessionCookie(const QByteArray &value, bool ending) const;
    qint64 now() const { return m_clock(); }

    WebSettings m_settings;
    SessionStore m_sessions;
    std::function<qint64()> m_clock;
    /// What the workers connect with: the program's connection's settings.
    ConnectionSettings m_database;
    // Last, so that it goes first: its threads end (and close their
    // connections) before anything they use.
    QThreadPool m_workers;
};
