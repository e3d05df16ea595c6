/*
 * Reads a new password from the terminal without showing it, or as one line from a pipe.
 * readNewPassword() chooses the way; on a terminal each question holds a HiddenInput while
 * readLine() runs, and its destructor brings the echo back even when reading fails. The saved
 * terminal state is shared with the signal handler.
 */
#include "terminal_input.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "admin_tool.h"

namespace {

// At file scope because the signal handler has no other way to reach it. Valid while echoIsOff is
// set.
termios savedTerminal;
volatile std::sig_atomic_t echoIsOff = 0;

void restoreEcho()
{
    if (echoIsOff) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
        echoIsOff = 0;
    }
}

// Ctrl+C while the password is typed must not leave the terminal silent.
extern "C" void restoreEchoAndStop(int signal)
{
    restoreEcho();
    // Raised again with the default action, so the program ends as stopped by that signal.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Echo off for the lifetime of the object.
class HiddenInput {
public:
    HiddenInput()
    {
        if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0)
            return;
        termios silent = savedTerminal;
        silent.c_lflag &= ~tcflag_t(ECHO);
        std::signal(SIGINT, restoreEchoAndStop);
        std::signal(SIGTERM, restoreEchoAndStop);
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent) == 0)
            echoIsOff = 1;
    }
    ~HiddenInput()
    {
        restoreEcho();
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        // The user's Enter was not echoed, so the line is ended here.
        std::fputs("\n", stderr);
    }
    HiddenInput(const HiddenInput &) = delete;
    HiddenInput &operator=(const HiddenInput &) = delete;
};

QString readLine()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return {};
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

QString askHidden(const QString &prompt)
{
    std::fputs(qUtf8Printable(prompt), stderr);
    std::fflush(stderr);
    const HiddenInput hidden;
    return readLine();
}

} // namespace

QString readNewPassword()
{
    if (!isatty(STDIN_FILENO))
        return readLine();
    const QString password = askHidden(QStringLiteral("请输入密码："));
    // No second question; the caller decides about an empty password.
    if (password.isEmpty())
        return password;
    if (askHidden(QStringLiteral("请再次输入密码：")) != password)
        throw AdminError(QStringLiteral("两次输入的密码不一致"));
    return password;
}
