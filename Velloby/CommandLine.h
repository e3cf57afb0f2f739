#pragma once
// The command-line side of the program: `velloby fix [TEXT…]`, `velloby polish [TEXT…]`,
// `velloby trigger fix|polish`, `--help` and `--version`. Runs without a display and prints to
// standard output and error.

#include <optional>

class CommandLine {
public:
    // Runs argv when it names a command of its own and gives the exit code; none when the
    // arguments are for the tray application. Creates its own QCoreApplication.
    static std::optional<int> run(int argc, char* argv[]);
};
