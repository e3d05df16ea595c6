#pragma once

#include <QString>

// Who is working: written only by the login dialog, read by the menu and the
// workflow and list screens. One login per run; each thread has its own, so
// that quorix-web's page workers each act for one browser's session.

/// The user-name box's text exactly as typed (not trimmed).
extern thread_local QString LoginName;
/// "0" for an employee login, "1" for an administrator login.
extern thread_local QString LoginKind;
/// The employee's position (ygzlb.Zw); empty for an administrator.
extern thread_local QString LoginPosition;
/// The employee number of the ygzlb row the login found (trimmed, as stored);
/// empty for an administrator. Screens that filter by "own" rows use it, so a
/// number typed with blanks still finds the employee's requests.
extern thread_local QString LoginEmployeeNumber;

/// Whether the login is a session of quorix-web, which acts for one
/// browser's session at a time: the trail tells its actions apart.
extern thread_local bool LoginThroughWeb;

/// Empties the context (start of a run; tests).
void resetLoginContext();
