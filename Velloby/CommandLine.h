#pragma once
// The command-line side of the program: `velloby fix [TEXT…]`, `velloby polish [TEXT…]`,
// `velloby trigger fix|polish`, `--help` and `--version`. Runs without a display and prints to
// standard output and error.

#include "Velloby/common/VellMode.h"

#include <QStringList>
#include <optional>

class AIBackend;
class QIODevice;

class CommandLine {
public:
    enum ExitCode { Success = 0, Failed = 1, Usage = 2 };

    // Corrects the words joined by spaces or, without words, the text read from input (refused
    // as soon as it passes the length limit); writes the answer to out and a failure to err and
    // gives the exit code. Always ends with a code, whatever the request does. Needs a running
    // Qt application; spins a local event loop while the request runs.
    static int correct(VellMode mode, const QStringList& words, QIODevice& input,
                       AIBackend& ai, QIODevice& out, QIODevice& err);

    // Runs argv when it names a command of its own and gives the exit code; none when the
    // arguments are for the tray application. Creates its own QCoreApplication.
    static std::optional<int> run(int argc, char* argv[]);
};
