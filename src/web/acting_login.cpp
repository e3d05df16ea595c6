/*
 * Swaps the global login context for a scope: the constructor saves and replaces it, the
 * destructor writes it back.
 */
#include "web/acting_login.h"

#include "core/login_context.h"

// The initialisers copy the old values before the body overwrites them.
ActingLogin::ActingLogin(const LoginIdentity &identity)
    : m_name(LoginName), m_kind(LoginKind), m_position(LoginPosition), m_employeeNumber(LoginEmployeeNumber),
      m_throughWeb(LoginThroughWeb)
{
    enterLoginContext(identity);
    LoginThroughWeb = true;
}

ActingLogin::~ActingLogin()
{
    LoginName = m_name;
    LoginKind = m_kind;
    LoginPosition = m_position;
    LoginEmployeeNumber = m_employeeNumber;
    LoginThroughWeb = m_throughWeb;
}
