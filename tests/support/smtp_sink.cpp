/*
 * Runs the mail tests' SMTP server as a child Python process and reads back the messages it
 * stored. start() turns the options into arguments and blocks until the process prints its port;
 * stop() ends it. Port and folder are kept across a stop, so a restart listens on the same port
 * and messages() can read the stored files while the server is down.
 */
#include "support/smtp_sink.h"

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

constexpr int kStartMilliseconds = 20000;

} // namespace

SmtpSink::SmtpSink() : SmtpSink(Options{}) {}

SmtpSink::SmtpSink(Options options) : m_options(std::move(options))
{
    // Errors go straight to the test's own error output, which leaves standard output for the
    // ready line parsed in start().
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    start();
}

SmtpSink::~SmtpSink() { stop(); }

void SmtpSink::start()
{
    if (m_process.state() != QProcess::NotRunning)
        return;
    // m_port is 0 at the first start, which leaves the choice of a free port to the system; a
    // restart passes the port learned then.
    QStringList arguments{QStringLiteral(QUORIX_SMTP_SINK), QStringLiteral("--folder"), folder(),
                          QStringLiteral("--port"), QString::number(m_port)};
    for (const QString &address : m_options.refused)
        arguments << QStringLiteral("--refuse") << address;
    if (!m_options.login.isEmpty())
        arguments << QStringLiteral("--login") << m_options.login;
    if (m_options.mute)
        arguments << QStringLiteral("--mute");
    m_process.start(QStringLiteral(QUORIX_SYSTEM_PYTHON), arguments);
    // It names its port once it accepts connections.
    QByteArray said;
    while (!said.contains('\n')) {
        if (!m_process.waitForReadyRead(kStartMilliseconds))
            throw std::runtime_error("the SMTP sink did not start: " + m_process.errorString().toStdString());
        said += m_process.readAllStandardOutput();
    }
    // For example, "ready 40123" gives two words and port 40123.
    const QList<QByteArray> words = said.trimmed().split(' ');
    if (words.size() != 2 || words.at(0) != "ready")
        throw std::runtime_error("the SMTP sink said: " + said.toStdString());
    m_port = words.at(1).toInt();
}

void SmtpSink::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(kStartMilliseconds)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

QList<QJsonObject> SmtpSink::messages() const
{
    QList<QJsonObject> result;
    const QDir folder(m_folder.path());
    // Oldest first; a message being written has a name starting with a dot.
    for (const QString &name :
         folder.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Time | QDir::Reversed)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            result.append(QJsonDocument::fromJson(file.readAll()).object());
    }
    return result;
}
