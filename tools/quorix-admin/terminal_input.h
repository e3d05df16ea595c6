#pragma once

#include <QString>

/// The new password: asked twice without echo on a terminal (the two must
/// agree), else one line read from standard input. Only the line end is
/// removed; blanks are part of the password.
QString readNewPassword();
