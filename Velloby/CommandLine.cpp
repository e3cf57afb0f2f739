#include "Velloby/CommandLine.h"

#include "Platform/Defaults.h"
#include "Platform/SecretStore.h"
#include "Velloby/PlatformFactory.h"
#include "Velloby/ai/AIClient.h"
#include "Velloby/ai/AIConfig.h"
#include "Velloby/common/AppSettings.h"
#include "Velloby/common/AwaitTask.h"
#include "Velloby/common/TextTrimming.h"
#include "Velloby/pipeline/VellController.h"
#include "Velloby/common/VellMode.h"
#include "Velloby/shell/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QStringDecoder>
#include <QStringList>
#include <cstdio>

namespace {

enum ExitCode { Success = 0, Failed = 1, Usage = 2 };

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

void write(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

int fail(const QString& message, int code = Failed)
{
    write(stderr, message + u'\n');
    return code;
}

int correct(VellMode mode, const QStringList& words)
{
    QString text;
    const bool fromArguments = !words.isEmpty();
    if (fromArguments) {
        text = words.join(u' ');
    } else {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return fail(QStringLiteral("Cannot read standard input."));
        const QByteArray bytes = in.readAll();
        // Refuse rather than replace: a corrected text must not silently lose characters.
        QStringDecoder decoder(QStringDecoder::Utf8);
        text = decoder.decode(bytes);
        if (decoder.hasError())
            return fail(QStringLiteral("Standard input is not UTF-8 text."));
    }
    if (TextTrimming::trimmedWhiteSpace(text).isEmpty())
        return fail(QStringLiteral("There is no text to correct."), Usage);
    if (VellController::scalarCount(text) > VellController::maxTextLength)
        return fail(VellController::tooLongMessage());

    PlatformFactory platform;
    const std::unique_ptr<SecretStore> secrets = platform.makeSecretStore();
    Defaults store(AppSettings::storeFilePath());
    AIConfig config(store, *secrets);
    const std::unique_ptr<QNetworkAccessManager> network = platform.makeNetworkAccessManager();
    AIClient::setNetworkAccessManager(network.get());
    if (!config.isConfigured()) {
        QString message = AIFailure(AIFailure::Kind::NotConfigured).message();
        if (!config.keyringError().isEmpty())
            message += u'\n' + config.keyringError();
        return fail(message);
    }
    // Nothing else runs in this process: the request runs to its end on a local event loop.
    const AIResult<QString> answer =
        awaitTask(AIClient::correct(text, mode, config.currentTarget(), config));
    if (!answer.ok())
        return fail(answer.failure().message());
    QString corrected = VellController::reattachOuterWhitespace(text, answer.value());
    // Words from the command line carry no line break of their own; end the output line.
    if (fromArguments)
        corrected += u'\n';
    write(stdout, corrected);
    return Success;
}

int trigger(const QStringList& arguments)
{
    const std::optional<VellMode> mode =
        arguments.size() == 1 ? VellModes::fromRawValue(arguments[0]) : std::nullopt;
    if (!mode)
        return fail(QStringLiteral("Usage: velloby trigger fix|polish"), Usage);
    QString error;
    switch (SingleInstance::trigger(*mode, &error)) {
    case SingleInstance::TriggerResult::Started:
        return Success;
    case SingleInstance::TriggerResult::NotRunning:
        return fail(QStringLiteral("Velloby is not running. Start it first, then try again."));
    case SingleInstance::TriggerResult::Failed:
        break;
    }
    return fail(QStringLiteral("Velloby did not take the request: %1")
                    .arg(error.isEmpty() ? QStringLiteral("no answer") : error));
}

} // namespace

std::optional<int> CommandLine::run(int argc, char* argv[])
{
    if (argc < 2)
        return std::nullopt;
    const QString command = QString::fromLocal8Bit(argv[1]);
    const std::optional<VellMode> mode = VellModes::fromRawValue(command);
    const bool help = command == QLatin1String("--help") || command == QLatin1String("-h");
    const bool version = command == QLatin1String("--version") || command == QLatin1String("-v");
    const bool triggerCommand = command == QLatin1String("trigger");
    if (!mode && !help && !version && !triggerCommand)
        return std::nullopt;

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velloby"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELLOBY_VERSION));
    if (help) {
        write(stdout, helpText);
        return Success;
    }
    if (version) {
        write(stdout, QStringLiteral("Velloby %1\n").arg(QCoreApplication::applicationVersion()));
        return Success;
    }
    QStringList words = QCoreApplication::arguments().mid(2);
    if (triggerCommand)
        return trigger(words);
    if (words.size() == 1 &&
        (words[0] == QLatin1String("--help") || words[0] == QLatin1String("-h"))) {
        write(stdout, helpText);
        return Success;
    }
    return correct(*mode, words);
}
