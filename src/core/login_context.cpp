/*
 * Defines the per-thread login variables and clears them together, so that no value of an earlier
 * login remains.
 */
#include "core/login_context.h"

thread_local QString LoginName;
thread_local QString LoginKind;
thread_local QString LoginPosition;
thread_local QString LoginEmployeeNumber;
thread_local bool LoginThroughWeb = false;

void resetLoginContext()
{
    LoginName.clear();
    LoginKind.clear();
    LoginPosition.clear();
    LoginEmployeeNumber.clear();
    LoginThroughWeb = false;
}
