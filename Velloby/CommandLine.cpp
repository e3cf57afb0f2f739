/*
 * Handles the commands that run in a terminal and leaves all other arguments to the tray
 * application. run() looks at the first argument, creates a QCoreApplication only for a command of
 * its own, and then prints help or the version, forwards a trigger to the running instance, or
 * builds a small set of objects for correct(). correct() takes its text from the words or from
 * standard input, checks it, and waits for a coroutine that asks the AI backend. That coroutine
 * reports through an Outcome, from which correct() writes the output and takes the exit code.
 */
#include "Velloby/CommandLine.h"

#include "Platform/Defaults.h"
#include "Platform/SecretStore.h"
#include "Velloby/PlatformFactory.h"
#include "Velloby/ai/AIClient.h"
#include "Velloby/ai/AIConfig.h"
#include "Velloby/ai/ProviderBackend.h"
#include "Velloby/common/AppSettings.h"
#include "Velloby/common/AwaitTask.h"
#include "Velloby/common/TextTrimming.h"
#include "Velloby/common/VellMode.h"
#include "Velloby/pipeline/VellController.h"
#include "Velloby/shell/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QStringDecoder>
#include <QStringList>
#include <cstdio>
#include <exception>

namespace {

// The exit codes listed here must match ExitCode in the header. --preferences and --fix-clipboard
// are described here too, but run() returns no code for them and so leaves them to the tray
// application.
const auto helpText = QStringLiteral(
    "Usage: velloby [--preferences | --fix-clipboard]\n"
    "       velloby COMMAND [TEXT...]\n"
    "\n"
    "Without a command, Velloby starts in the system tray; started again, it opens\n"
    "Preferences in the running instance.\n"
    "  --preferences     Also open Preferences.\n"
    "  --fix-clipboard   Fix the text on the clipboard and show it in the preview.\n"
    "\n"
    "Commands:\n"
    "  fix [TEXT...]     Correct clear spelling, grammar and punctuation errors.\n"
    "  polish [TEXT...]  Also lightly improve clarity and flow.\n"
    "  trigger fix|polish\n"
    "                    Make the running Velloby correct the selected text, exactly as its\n"
    "                    shortcut does. Bind this to a key in your desktop's or compositor's\n"
    "                    shortcut settings where Velloby cannot register one itself.\n"
    "\n"
    "The words of TEXT are joined by single spaces; without TEXT, all of standard input is\n"
    "corrected. The corrected text goes to standard output, an error to standard error.\n"
    "The provider, model, prompts and API key are the ones set in Preferences; the key is\n"
    "read from the desktop keyring, never from the command line.\n"
    "\n"
    "Options:\n"
    "  -h, --help        Show this help.\n"
    "  -v, --version     Show the version.\n"
    "\n"
    "Exit status: 0 done, 1 the text could not be corrected, 2 no text to correct.\n"
    "See velloby(1) for the files and environment variables.\n");

// The most bytes one read may return, 65536. The text limit is separate and counts characters, not
// bytes.
constexpr qint64 readChunkBytes = 64 * 1024;

// Whether all of the text reached the device: a reader of a pipe that went away shows as a
// failed write (EPIPE; SIGPIPE is ignored).
bool write(QIODevice& device, const QString& text)
{
    // Success is judged in bytes, since one character can take several: "é" is one QChar but two
    // bytes in UTF-8.
    const QByteArray bytes = text.toUtf8();
    bool written = device.write(bytes) == bytes.size();
    // A QFile may hold the bytes in a buffer, so a full disk or closed pipe can show only at the
    // flush. The flush stands first in the condition so that it runs even after a short write.
    if (auto* file = qobject_cast<QFile*>(&device))
        written = file->flush() && written;
    return written;
}

// Returns the code it was given, so a caller can report and leave in one statement. A failed write
// to err is ignored; the exit code still tells of the failure.
int fail(QIODevice& err, const QString& message, int code = CommandLine::Failed)
{
    write(err, message + u'\n');
    return code;
}

// Counts Unicode characters rather than UTF-16 units by skipping the second half of each surrogate
// pair. The letter "a" followed by U+1F600 is three units but counts as 2.
qsizetype scalarsIn(const QString& text)
{
    qsizetype count = 0;
    for (const QChar c : text)
        if (!c.isLowSurrogate())
            ++count;
    return count;
}

// When failure is set, text may hold only the part read so far and must not be used.
struct InputText {
    QString text;
    std::optional<QString> failure;
};

// Reads input in chunks and stops as soon as the text passes the limit, so that a huge or
// endless input costs a chunk of memory, not all of it.
InputText readLimited(QIODevice& input)
{
    // One decoder serves the whole input because it remembers an unfinished character between
    // chunks. If "é" is split with C3 as the last byte of one chunk and A9 as the first of the
    // next, it still decodes correctly. An error in an early chunk also remains visible to the
    // check after the loop.
    QStringDecoder decoder(QStringDecoder::Utf8);
    InputText result;
    qsizetype scalars = 0;
    for (;;) {
        // A pipe or terminal has nothing buffered until it is waited for; a file reads at once.
        if (input.bytesAvailable() <= 0 && input.isSequential())
            input.waitForReadyRead(-1);
        // The result of the wait is not looked at; an empty read is what ends the loop.
        const QByteArray chunk = input.read(readChunkBytes);
        if (chunk.isEmpty())
            break;
        const QString part = decoder.decode(chunk);
        scalars += scalarsIn(part);
        // Checked before the part is appended, so the kept text never passes the limit. A text of
        // exactly maxTextLength is accepted.
        if (scalars > VellController::maxTextLength) {
            result.failure = VellController::tooLongMessage();
            return result;
        }
        result.text += part;
    }
    // The decoder holds back a character cut off by the end of the input until more bytes
    // follow: one more byte (a line break, not kept) shows it as an error.
    const QString cutOff = decoder.decode(QByteArrayView("\n"));
    Q_UNUSED(cutOff);
    // Refuse rather than replace: a corrected text must not silently lose characters.
    if (decoder.hasError())
        result.failure = QStringLiteral("Standard input is not UTF-8 text.");
    return result;
}

// Turns a readiness that stopped the request into text for the terminal. States that break out of
// the switch share the general set-up message, and an unavailable keyring adds its own detail on a
// second line.
QString notReadyMessage(const AIConfig::Readiness& ready)
{
    using State = AIConfig::Readiness::State;
    const QString setUp = AIFailure(AIFailure::Kind::NotConfigured).message();
    switch (ready.state) {
    case State::Ready:
    case State::NeedsSetup:
        break;
    case State::KeyringLocked:
        return VellController::keyringLockedMessage() +
               QStringLiteral(" Unlock it (Preferences → AI has an Unlock button) and try again.");
    case State::KeyringUnavailable:
        return setUp + u'\n' + ready.message;
    case State::KeyForOtherAddress:
        return QStringLiteral("The API key was saved for another address, so it was not sent. "
                              "Enter it again in Preferences → AI.");
    }
    return setUp;
}

// The code stays empty until the request has ended one way or another; correct() reads an empty
// code as Failed.
struct Outcome {
    std::optional<int> code;
    QString output;
    QString error;
};

// The text is taken by value because a coroutine can be suspended while its caller's variables
// change or go away. The backend and the outcome are only pointed to, so both must live until it
// finishes.
QCoro::Task<> correctOnce(QString text, VellMode mode, bool fromArguments, AIBackend* ai,
                          Outcome* outcome)
{
    const AIConfig::Readiness ready = co_await ai->readiness();
    if (!ready.ready()) {
        outcome->error = notReadyMessage(ready);
        outcome->code = CommandLine::Failed;
        co_return;
    }
    // Uses the target that the readiness check returned, so the request goes to what was checked.
    const AIResult<QString> answer = co_await ai->correct(text, mode, ready.target);
    if (!answer.ok()) {
        outcome->error = answer.failure().message();
        outcome->code = CommandLine::Failed;
        co_return;
    }
    // The original goes in beside the answer because the outer whitespace comes from it.
    outcome->output = VellController::reattachOuterWhitespace(text, answer.value());
    // Words from the command line carry no line break of their own; end the output line.
    if (fromArguments)
        outcome->output += u'\n';
    // Set last, so Success is recorded only once the output is complete.
    outcome->code = CommandLine::Success;
}

// Every way the request can end, a thrown error included, gives an outcome, so the wait for
// it always ends.
QCoro::Task<Outcome> runToEnd(QString text, VellMode mode, bool fromArguments, AIBackend* ai)
{
    // Lives in this coroutine's frame, which stays in place during the wait below, so the pointer
    // given to correctOnce() remains valid.
    Outcome outcome;
    try {
        co_await correctOnce(std::move(text), mode, fromArguments, ai, &outcome);
    } catch (const std::exception& error) {
        // The details go to the log, while the user gets a general message.
        qWarning("Correction request failed: %s", error.what());
        outcome.error = QStringLiteral("The correction failed because of an internal error.");
        outcome.code = CommandLine::Failed;
    } catch (...) {
        qWarning("Correction request failed with an unknown error");
        outcome.error = QStringLiteral("The correction failed because of an internal error.");
        outcome.code = CommandLine::Failed;
    }
    co_return outcome;
}

// Asks the running instance to start a run, as its shortcut does.
int trigger(QIODevice& err, const QStringList& arguments)
{
    // Exactly one argument is accepted: "trigger fix" gives a mode, while "trigger" alone or
    // "trigger fix polish" gives none and ends with the usage line and code 2.
    const std::optional<VellMode> mode =
        arguments.size() == 1 ? VellModes::fromRawValue(arguments[0]) : std::nullopt;
    if (!mode)
        return fail(err, QStringLiteral("Usage: velloby trigger fix|polish"), CommandLine::Usage);
    QString error;
    switch (SingleInstance::trigger(*mode, &error)) {
    case SingleInstance::TriggerResult::Started:
        return CommandLine::Success;
    case SingleInstance::TriggerResult::NotRunning:
        return fail(err,
                    QStringLiteral("Velloby is not running. Start it first, then try again."));
    case SingleInstance::TriggerResult::Failed:
        break;
    }
    // Reached only for Failed. An empty error becomes "no answer", so the message never ends at
    // the colon.
    return fail(err, QStringLiteral("Velloby did not take the request: %1")
                         .arg(error.isEmpty() ? QStringLiteral("no answer") : error));
}

} // namespace

int CommandLine::correct(VellMode mode, const QStringList& words, QIODevice& input,
                         AIBackend& ai, QIODevice& out, QIODevice& err)
{
    QString text;
    const bool fromArguments = !words.isEmpty();
    if (fromArguments) {
        // The words "teh" and "cat" become "teh cat"; spacing the shell removed between them is
        // not restored.
        text = words.join(u' ');
    } else {
        InputText read = readLimited(input);
        if (read.failure)
            return fail(err, *read.failure);
        text = std::move(read.text);
    }
    // Only the test uses the trimmed copy. The text keeps its outer whitespace, which
    // correctOnce() needs for the answer.
    if (TextTrimming::trimmedWhiteSpace(text).isEmpty())
        return fail(err, QStringLiteral("There is no text to correct."), Usage);
    // Words from the command line have not been measured yet; text from standard input already
    // passed this limit in readLimited().
    if (VellController::scalarCount(text) > VellController::maxTextLength)
        return fail(err, VellController::tooLongMessage());

    // Returns only when the request has ended, which keeps the pointer to ai valid throughout.
    const Outcome outcome = awaitTask(runToEnd(text, mode, fromArguments, &ai));
    if (!outcome.error.isEmpty())
        write(err, outcome.error + u'\n');
    // A failed write turns a successful correction into Failed, so a script does not take missing
    // or partial output for the result.
    if (!outcome.output.isEmpty() && !write(out, outcome.output))
        return fail(err,
                    QStringLiteral("The corrected text could not be written to standard output."));
    return outcome.code.value_or(Failed);
}

// Decides from argv[1] alone and returns no code before any Qt application exists, which leaves
// the caller free to create its own.
std::optional<int> CommandLine::run(int argc, char* argv[])
{
    if (argc < 2)
        return std::nullopt;
    // Read from argv directly because QCoreApplication::arguments() needs an application object.
    const QString command = QString::fromLocal8Bit(argv[1]);
    const std::optional<VellMode> mode = VellModes::fromRawValue(command);
    const bool help = command == QLatin1String("--help") || command == QLatin1String("-h");
    const bool version = command == QLatin1String("--version") || command == QLatin1String("-v");
    const bool triggerCommand = command == QLatin1String("trigger");
    if (!mode && !help && !version && !triggerCommand)
        return std::nullopt;

    // Qt allows one application object at a time, so this waits until the command is known to
    // belong here.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velloby"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELLOBY_VERSION));
    QFile out;
    QFile err;
    out.open(stdout, QIODevice::WriteOnly);
    err.open(stderr, QIODevice::WriteOnly);
    if (help) {
        write(out, helpText);
        return Success;
    }
    if (version) {
        write(out, QStringLiteral("Velloby %1\n").arg(QCoreApplication::applicationVersion()));
        return Success;
    }
    // Drops the program name and the command: "velloby fix teh cat" leaves "teh" and "cat".
    QStringList words = QCoreApplication::arguments().mid(2);
    if (triggerCommand)
        return trigger(err, words);
    // Help is recognised only as the sole word; "fix --help me" has two words and is corrected as
    // text. A trigger has already returned above, so there --help gives the usage line.
    if (words.size() == 1 &&
        (words[0] == QLatin1String("--help") || words[0] == QLatin1String("-h"))) {
        write(out, helpText);
        return Success;
    }
    QFile in;
    // Opened even when words are given, though correct() then does not read from it.
    if (!in.open(stdin, QIODevice::ReadOnly | QIODevice::Unbuffered))
        return fail(err, QStringLiteral("Cannot read standard input."));
    // Creating the factory only notes the session type. Neither the secret store nor the network
    // manager made below connects to the display.
    PlatformFactory platform;
    const std::unique_ptr<SecretStore> secrets = platform.makeSecretStore();
    Defaults store(AppSettings::storeFilePath());
    // Declared after the store and the secrets it is built on, so it is destroyed before them.
    AIConfig config(store, *secrets);
    const std::unique_ptr<QNetworkAccessManager> network = platform.makeNetworkAccessManager();
    AIClient::setNetworkAccessManager(network.get());
    ProviderBackend ai(config);
    // The mode is certain to be set here, since help, version and trigger have all returned above.
    return correct(*mode, words, in, ai, out, err);
}
