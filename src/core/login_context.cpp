#include "core/login_context.h"

QString LoginName;
QString LoginKind;
QString LoginPosition;
QString LoginEmployeeNumber;
bool LoginThroughWeb = false;

void resetLoginContext()
{
    LoginName.clear();
    LoginKind.clear();
    LoginPosition.clear();
    LoginEmployeeNumber.clear();
    LoginThroughWeb = false;
}
