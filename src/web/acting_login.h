#pragma once

#include <QString>

#include "core/login_check.h"

/// While it lives, the login context is the session's: quorix-web answers
/// one request at a time on the thread of its one connection, so the core's
/// stage test, pending list and trail see the browser's user as the desktop's
/// see the workstation's. The context before is restored when it goes.
class ActingLogin {
public:
    explicit ActingLogin(const LoginIdentity &identity);
    ~ActingLogin();
    ActingLogin(const ActingLogin &) = delete;
    ActingLogin &operator=(const ActingLogin &) = delete;

private:
    QString m_name, m_kind, m_position, m_employeeNumber;
    bool m_throughWeb;
};
