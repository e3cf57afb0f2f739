// A program to run inside a terminal emulator for the end-to-end tests: it clears the screen,
// shows the given lines at the top left, then records in a log file every byte the terminal
// sends it and every interrupt (SIGINT), so a test can tell whether anything was typed into the
// terminal or a Ctrl+C reached the program.
//
// Usage: velloby-terminal-probe LOG-FILE LINE...
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

int logFile = -1;

void writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= size_t(n);
    }
}

void note(const char* line)
{
    writeAll(logFile, line, strlen(line));
}

void onInterrupt(int)
{
    // Only async-signal-safe calls here.
    static const char line[] = "SIGINT\n";
    writeAll(logFile, line, sizeof line - 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s LOG-FILE LINE...\n", argv[0]);
        return 2;
    }
    logFile = open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFile < 0) {
        perror(argv[1]);
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigaction(SIGINT, &action, nullptr);

    // Byte by byte and without echo, but Ctrl+C still raises SIGINT as at a shell prompt.
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) == 0) {
        mode.c_lflag &= ~tcflag_t(ICANON | ECHO);
        mode.c_lflag |= ISIG;
        mode.c_cc[VMIN] = 1;
        mode.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    }

    std::string screen = "\x1b[H\x1b[2J";
    for (int i = 2; i < argc; ++i) {
        screen += argv[i];
        screen += "\r\n";
    }
    writeAll(STDOUT_FILENO, screen.data(), screen.size());
    note("ready\n");

    char buffer[256];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        std::string line = "bytes";
        for (ssize_t i = 0; i < n; ++i) {
            char hex[4];
            snprintf(hex, sizeof hex, " %02x", static_cast<unsigned char>(buffer[i]));
            line += hex;
        }
        line += "\n";
        writeAll(logFile, line.data(), line.size());
    }
    return 0;
}
