#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include "core/sys_config.h"

/// A SysConfig.ini of the test's own, in a temporary directory, in use while
/// the object lives.
class ConfigFile {
public:
    ConfigFile() { setConfigFilePath(path()); }
    ~ConfigFile() { setConfigFilePath({}); }
    ConfigFile(const ConfigFile &) = delete;
    ConfigFile &operator=(const ConfigFile &) = delete;

    QString path() const { return m_dir.filePath(QStringLiteral("SysConfig.ini")); }
    QString directory() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    void write(const QByteArray &content) const
    {
        QFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    void remove() const { QFile::remove(path()); }

private:
    QTemporaryDir m_dir;
};

/// A loopback TCP port nobody listens on: bound once by the system's choice,
/// then released, so a connection to it is refused at once.
inline int closedLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}
