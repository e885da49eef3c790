#include "base/PasswordInput.h"

#include <QByteArray>

#include <array>
#include <cerrno>
#include <csignal>

#include <termios.h>
#include <unistd.h>

namespace {
// The terminal's own settings while the echo is off, for the signal handler to put back.
termios g_terminal{};
constexpr std::array kEndingSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A signal that ends the program while the echo is off: give the terminal its echo back first.
void RestoreTerminalAndEnd(int signal)
{
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal);
    // The handler was reset to the default on entry; the signal ends the program once it returns.
    ::raise(signal);
}

// Switches the terminal's echo off (a typed Return still moves to the next line) for its lifetime.
class CEchoOff
{
public:
    CEchoOff()
    {
        if (::tcgetattr(STDIN_FILENO, &g_terminal) != 0)
            return;
        struct sigaction action{};
        action.sa_handler = RestoreTerminalAndEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        for (size_t i = 0; i < kEndingSignals.size(); ++i)
            ::sigaction(kEndingSignals[i], &action, &m_previous[i]);
        termios quiet = g_terminal;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        // Flushing drops what was typed ahead, which the terminal has shown already.
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        m_active = true;
    }

    ~CEchoOff()
    {
        if (!m_active)
            return;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_terminal);
        for (size_t i = 0; i < kEndingSignals.size(); ++i)
            ::sigaction(kEndingSignals[i], &m_previous[i], nullptr);
    }

    CEchoOff(const CEchoOff&) = delete;
    CEchoOff& operator=(const CEchoOff&) = delete;

private:
    bool m_active = false;
    std::array<struct sigaction, kEndingSignals.size()> m_previous{};
};

// Byte by byte, so that nothing after the line is taken from the input.
std::optional<QByteArray> ReadRawLine()
{
    QByteArray line;
    for (;;) {
        char c = 0;
        const ssize_t count = ::read(STDIN_FILENO, &c, 1);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return line.isEmpty() ? std::nullopt : std::optional<QByteArray>(line);
        if (c == '\n')
            return line;
        line += c;
    }
}
} // namespace

namespace PasswordInput {

bool StandardInputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<QString> ReadLine(const QString& prompt)
{
    std::optional<QByteArray> line;
    if (StandardInputIsTerminal()) {
        const CEchoOff echoOff;
        const QByteArray text = prompt.toUtf8();
        [[maybe_unused]] const ssize_t shown = ::write(STDERR_FILENO, text.constData(), size_t(text.size()));
        line = ReadRawLine();
    } else {
        line = ReadRawLine();
    }
    if (!line)
        return std::nullopt;
    if (line->endsWith('\r'))
        line->chop(1);
    return QString::fromUtf8(*line);
}

} // namespace PasswordInput
