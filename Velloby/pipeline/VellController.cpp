#include "Velloby/pipeline/VellController.h"

#include "Platform/KeySender.h"
#include "Platform/Pasteboard.h"
#include "Velloby/ai/AIBackend.h"
#include "Velloby/common/AppSettings.h"
#include "Velloby/common/ControlCharacters.h"
#include "Velloby/common/LogCategories.h"
#include "Velloby/common/StatusDisplay.h"
#include "Velloby/common/TextTrimming.h"
#include "Velloby/preview/PreviewPresenter.h"
#include "Velloby/selection/ClipboardPrivacy.h"
#include "Velloby/selection/SelectionSource.h"

#include <QCoroTimer>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <exception>

using namespace std::chrono_literals;

namespace {
const auto symbolKey = QStringLiteral("key");
const auto symbolHand = QStringLiteral("hand.raised");
const auto symbolCursor = QStringLiteral("text.cursor");
const auto symbolClipboard = QStringLiteral("doc.on.clipboard");
const auto symbolWarning = QStringLiteral("exclamationmark.triangle");

QString setupMessage()
{
    return QStringLiteral("Add your AI provider and API key in Preferences → AI.");
}
QString keyForOtherAddressMessage()
{
    return QStringLiteral("The API key was saved for another address. Enter it again in "
                          "Preferences → AI.");
}
QString secretClipboardMessage()
{
    return QStringLiteral("The clipboard holds a password. Velloby does not send it.");
}
QString secretSelectionMessage()
{
    return QStringLiteral("Velloby doesn't send passwords");
}
QString emptyAnswerMessage()
{
    return QStringLiteral("The AI returned an empty answer.");
}
// The target was sent the paste keystroke but never took the text.
QString notFetchedMessage()
{
    return QStringLiteral("Couldn't paste here");
}

bool isBlank(const QString& text)
{
    return TextTrimming::trimmedWhiteSpace(text).isEmpty();
}

} // namespace

VellController::VellController(VellServices services, QObject* parent)
    : QObject(parent), m_services(services)
{
}

qsizetype VellController::scalarCount(const QString& text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString VellController::clipboardProblemMessage(SelectionSource::ClipboardProblem problem,
                                                bool pasting)
{
    const QString outcome = pasting ? QStringLiteral("so the text was not pasted.")
                                    : QStringLiteral("so the selection was not copied.");
    switch (problem) {
    case SelectionSource::ClipboardProblem::TooLarge:
        return QStringLiteral("The clipboard holds too much data to keep it safe, ") + outcome;
    case SelectionSource::ClipboardProblem::NotAnswering:
        return QStringLiteral("The app holding the clipboard did not hand over all of it, ") +
               outcome;
    case SelectionSource::ClipboardProblem::None:
        break;
    }
    return QString();
}

QString VellController::tooLongMessage()
{
    return QStringLiteral("Text is too long (max ") + QLocale().toString(qlonglong(maxTextLength)) +
           QStringLiteral(" characters).");
}

QString VellController::keyringLockedMessage()
{
    return QStringLiteral("The desktop keyring is locked.");
}

QString VellController::reattachOuterWhitespace(const QString& original, const QString& answer)
{
    // Every White_Space character is in the Basic Multilingual Plane, so a code-unit scan is exact.
    qsizetype leadEnd = 0;
    while (leadEnd < original.size() && TextTrimming::isWhiteSpace(original[leadEnd]))
        ++leadEnd;
    qsizetype tailStart = original.size();
    while (tailStart > leadEnd && TextTrimming::isWhiteSpace(original[tailStart - 1]))
        --tailStart;
    return original.left(leadEnd) + TextTrimming::trimmedWhiteSpace(answer) +
           original.mid(tailStart);
}

void VellController::setBusy(bool busy)
{
    if (!busy)
        m_busy = false;
    if (m_shownBusy == busy)
        return;
    m_shownBusy = busy;
    if (onBusyChanged)
        onBusyChanged(busy);
}

void VellController::runOnSelection(VellMode mode)
{
    if (m_busy)
        return;
    // Later triggers are ignored from here on; the run shows as busy only once it is accepted.
    m_busy = true;
    selectionRun(mode);
}

QCoro::Task<std::optional<AITarget>> VellController::readyTarget(std::optional<QPoint> anchor)
{
    using State = AIConfig::Readiness::State;
    // The keyring answers asynchronously; a slow or hung one holds this run, never the loop.
    const AIConfig::Readiness ready = co_await m_services.ai.readiness();
    switch (ready.state) {
    case State::Ready:
        co_return ready.target;
    case State::NeedsSetup:
        m_services.hud.showMessage(setupMessage(), symbolKey, 3s, anchor);
        if (onNeedsSetup)
            onNeedsSetup();
        break;
    case State::KeyringLocked:
        // The key is there: ask for the keyring's own unlock prompt, not for a new key.
        m_services.hud.showMessage(keyringLockedMessage(), symbolKey, 3s, anchor);
        m_services.ai.unlockKeyring();
        break;
    case State::KeyringUnavailable:
        m_services.hud.showMessage(ready.message, symbolWarning, 4s, anchor);
        break;
    case State::KeyForOtherAddress:
        m_services.hud.showMessage(keyForOtherAddressMessage(), symbolKey, 4s, anchor);
        if (onNeedsSetup)
            onNeedsSetup();
        break;
    }
    co_return std::nullopt;
}

QCoro::Task<> VellController::selectionRun(VellMode mode)
{
    // Where the user was when the shortcut fired, before anything else is awaited (the pointer
    // after the window: on Wayland it is the centre of the window just found).
    const std::optional<RunningApplication> target =
        co_await m_services.workspace.frontmostApplication();
    const QPoint anchor = m_services.workspace.cursorPosition();
    // Set up at all? Answered before anything is read, so a missing key costs no copy.
    const std::optional<AITarget> provider = co_await readyTarget(std::nullopt);
    if (!provider) {
        setBusy(false);
        co_return;
    }
    if (!m_services.keys.hasInputAccess()) {
        // The key sender knows what this desktop lacks (XTEST, a virtual keyboard, the
        // portal's permission) and what the user can do there.
        m_services.hud.showMessage(m_services.keys.inputAccessAdvice(), symbolHand, 3s,
                                   StatusDisplay::atPointer);
        setBusy(false);
        co_return;
    }
    setBusy(true);
    // The provider may have closed an idle connection: a new one is opened while the selection
    // is read, so that the request does not wait for its handshake.
    m_services.ai.prepareConnection(*provider);
    const std::optional<QString> text = co_await m_services.selection.captureSelection(target);
    if (m_services.selection.lastCaptureMarkedSecret()) {
        // A password manager marked the selection: nothing was taken, and the user learns why.
        m_services.hud.showMessage(secretSelectionMessage(), symbolHand, 3s,
                                   StatusDisplay::atPointer);
        setBusy(false);
        co_return;
    }
    const SelectionSource::ClipboardProblem problem = m_services.selection.lastClipboardProblem();
    if (!text && problem != SelectionSource::ClipboardProblem::None) {
        // The selection was never looked at: "Select some text first" would be wrong.
        m_services.hud.showMessage(clipboardProblemMessage(problem, false), symbolWarning, 4s,
                                   StatusDisplay::atPointer);
        setBusy(false);
        co_return;
    }
    if (!text || isBlank(*text)) {
        m_services.hud.showMessage(QStringLiteral("Select some text first"), symbolCursor, 1.8s,
                                   StatusDisplay::atPointer);
        setBusy(false);
        co_return;
    }
    if (scalarCount(*text) > maxTextLength) {
        m_services.hud.showMessage(tooLongMessage(), symbolWarning, 3s, StatusDisplay::atPointer);
        setBusy(false);
        co_return;
    }
    const std::optional<QString> corrected = co_await correctText(*text, mode, anchor);
    if (!corrected) {
        setBusy(false);
        co_return;
    }
    co_await deliverSelectionResult(*text, *corrected, mode, anchor, target);
}

void VellController::runOnClipboard(VellMode mode, std::optional<QPoint> anchor)
{
    if (m_busy)
        return;
    const QPoint at = anchor.value_or(m_services.workspace.cursorPosition());
    // Later triggers are ignored from here on; the run shows as busy only once it is accepted.
    m_busy = true;
    clipboardRun(mode, at);
}

void VellController::runFromHub(VellMode mode, std::optional<QPoint> anchor)
{
    if (m_busy || m_openPreviews > 0)
        return;
    if (m_sinceHubRun.isValid() && m_sinceHubRun.elapsed() < minHubIntervalMs)
        return;
    m_sinceHubRun.start();
    runOnClipboard(mode, anchor);
}

QCoro::Task<> VellController::clipboardRun(VellMode mode, QPoint anchor)
{
    // Set up at all? Answered before anything is read, so a missing key costs no copy.
    if (!co_await readyTarget(std::nullopt)) {
        setBusy(false);
        co_return;
    }
    setBusy(true);
    // A clipboard a password manager marked secret is never sent anywhere.
    if (co_await ClipboardPrivacy::isMarkedSecret(m_services.pasteboard)) {
        m_services.hud.showMessage(secretClipboardMessage(), symbolHand, 3s, anchor);
        setBusy(false);
        co_return;
    }
    const QString text = co_await m_services.pasteboard.text();
    if (text.isNull() || isBlank(text)) {
        m_services.hud.showMessage(QStringLiteral("Copy some text first, then click Velloby"),
                                   symbolClipboard, 1.8s, anchor);
        setBusy(false);
        co_return;
    }
    if (scalarCount(text) > maxTextLength) {
        m_services.hud.showMessage(tooLongMessage(), symbolWarning, 3s, anchor);
        setBusy(false);
        co_return;
    }
    const std::optional<QString> corrected = co_await correctText(text, mode, anchor);
    if (!corrected) {
        setBusy(false);
        co_return;
    }
    deliverClipboardResult(text, *corrected, mode, anchor);
}

QCoro::Task<std::optional<QString>> VellController::correctText(QString text, VellMode mode,
                                                                QPoint anchor)
{
    m_services.hud.showProgress(VellModes::progressMessage(mode), anchor);
    // The settings as they are now, with progress already on screen: they may have changed
    // while the selection was read, and the keyring may take a moment.
    const std::optional<AITarget> ready = co_await readyTarget(anchor);
    if (!ready)
        co_return std::nullopt;
    const AITarget target = *ready;
    std::optional<AIResult<QString>> result;
    try {
        result = co_await m_services.ai.correct(text, mode, target);
    } catch (const std::exception& error) {
        qCWarning(lcVellobyPipeline, "Correction request failed: %s", error.what());
    } catch (...) {
        qCWarning(lcVellobyPipeline, "Correction request failed with an unknown error");
    }
    if (!result) {
        m_services.hud.showMessage(emptyAnswerMessage(), symbolWarning, 3s, anchor);
        co_return std::nullopt;
    }
    if (!result->ok()) {
        const AIFailure& failure = result->failure();
        m_services.hud.showMessage(failure.message(), symbolWarning, 4s, anchor);
        if ((failure.kind() == AIFailure::Kind::NotConfigured ||
             failure.kind() == AIFailure::Kind::Auth) &&
            onNeedsSetup)
            onNeedsSetup();
        co_return std::nullopt;
    }
    // Control characters would act in the target (a terminal runs escape sequences) instead of
    // showing; no answer is shown or pasted with them.
    const QString answer = ControlCharacters::stripped(result->value());
    if (isBlank(answer)) {
        // Nothing is left to paste or show: the same as an empty answer.
        m_services.hud.showMessage(AIFailure(AIFailure::Kind::Empty).message(), symbolWarning, 4s,
                                   anchor);
        co_return std::nullopt;
    }
    m_services.hud.hide();
    co_return reattachOuterWhitespace(text, answer);
}

// Result delivery: handing the corrected text to the user ends the run.
bool VellController::reportIfUnchanged(const QString& original, const QString& corrected,
                                       QPoint anchor)
{
    // Canonically equivalent texts (composed or decomposed accents) count as equal; case and
    // inner spacing do not.
    if (original.normalized(QString::NormalizationForm_D) !=
        corrected.normalized(QString::NormalizationForm_D))
        return false;
    m_services.hud.showMessage(QStringLiteral("Looks good — nothing to change"),
                               QStringLiteral("checkmark.circle"), 1.8s, anchor);
    setBusy(false);
    return true;
}

QCoro::Task<> VellController::deliverSelectionResult(QString original, QString corrected,
                                                     VellMode mode, QPoint anchor,
                                                     std::optional<RunningApplication> target)
{
    if (reportIfUnchanged(original, corrected, anchor))
        co_return;
    // Only the very window the run started in gets the text, and only where Ctrl+V pastes:
    // terminals and vim/emacs get the preview with Copy instead.
    const auto frontmost = co_await m_services.workspace.frontmostApplication();
    const bool sameWindow = target && frontmost && target->isSameWindow(*frontmost);
    const bool pastes = target && KeyConventions::allowsClipboardChords(target->keyConvention());
    const bool canReplace = sameWindow && pastes;

    if (m_services.settings.resultMode() == ResultMode::PreviewFirst || !canReplace) {
        openPreview(original, corrected, mode, canReplace, anchor,
                    canReplace ? target : std::nullopt);
        co_return;
    }
    const SelectionSource::PasteResult pasted =
        co_await m_services.selection.pasteText(corrected, target);
    if (pasted != SelectionSource::PasteResult::Pasted) {
        // The focus moved away just before the paste, the clipboard could not be saved, or the
        // target never took the text: nothing was pasted anywhere, and the answer waits in the
        // preview, with Copy.
        openPreview(original, corrected, mode, false, anchor, std::nullopt);
        // Shown after the preview, so that it is not hidden behind it.
        if (pasted == SelectionSource::PasteResult::ClipboardNotSaved)
            m_services.hud.showMessage(
                clipboardProblemMessage(m_services.selection.lastClipboardProblem(), true),
                symbolWarning, 4s, StatusDisplay::atPointer);
        else if (pasted == SelectionSource::PasteResult::NotFetched)
            m_services.hud.showMessage(notFetchedMessage(), symbolWarning, 4s,
                                       StatusDisplay::atPointer);
        co_return;
    }
    m_services.hud.showMessage(VellModes::doneMessage(mode), QStringLiteral("checkmark.circle"), 1s,
                               anchor);
    setBusy(false);
}

void VellController::deliverClipboardResult(const QString& original, const QString& corrected,
                                            VellMode mode, QPoint anchor)
{
    if (reportIfUnchanged(original, corrected, anchor))
        return;
    openPreview(original, corrected, mode, false, anchor, std::nullopt);
}

void VellController::openPreview(const QString& original, const QString& corrected, VellMode mode,
                                 bool canReplace, QPoint anchor,
                                 std::optional<RunningApplication> replaceTarget)
{
    presentPreview(original, corrected, mode, canReplace, anchor, replaceTarget);
    setBusy(false);
}

void VellController::presentPreview(const QString& original, const QString& corrected,
                                    VellMode mode, bool canReplace, QPoint anchor,
                                    std::optional<RunningApplication> replaceTarget)
{
    QPointer<VellController> self(this);
    auto showAgain = [self, original, corrected, mode, anchor] {
        if (self)
            self->presentPreview(original, corrected, mode, false, anchor, std::nullopt);
    };
    // Counted before present(): an older open preview is cancelled inside it.
    ++m_openPreviews;
    m_services.preview.present(
        original, corrected, mode, canReplace, anchor,
        [self, replaceTarget, corrected, showAgain](PreviewPresenter::Choice choice) {
            if (!self)
                return;
            --self->m_openPreviews;
            self->applyPreviewChoice(choice, replaceTarget, corrected, showAgain);
        });
}

void VellController::applyPreviewChoice(PreviewPresenter::Choice choice,
                                        std::optional<RunningApplication> replaceTarget,
                                        const QString& corrected,
                                        std::function<void()> showAgainWithoutReplace)
{
    switch (choice) {
    case PreviewPresenter::Choice::Replace:
        pasteAfterPreview(replaceTarget, corrected, std::move(showAgainWithoutReplace));
        break;
    case PreviewPresenter::Choice::Copy:
        copyAfterPreview(corrected);
        break;
    case PreviewPresenter::Choice::Cancel:
        break;
    }
}

QCoro::Task<> VellController::pasteAfterPreview(std::optional<RunningApplication> replaceTarget,
                                                QString corrected,
                                                std::function<void()> showAgainWithoutReplace)
{
    if (replaceTarget)
        m_services.workspace.activate(*replaceTarget);
    // Give the window manager time to bring the application back before pasting into it.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(120);
    co_await timer;
    const SelectionSource::PasteResult pasted =
        co_await m_services.selection.pasteText(corrected, replaceTarget);
    if (pasted == SelectionSource::PasteResult::Pasted)
        co_return;
    if (pasted == SelectionSource::PasteResult::ClipboardNotSaved ||
        pasted == SelectionSource::PasteResult::NotFetched) {
        // Copying the text there would lose the user's clipboard just the same, and a target
        // that did not take the text will not take it again: the user gets the preview back,
        // with Copy, and decides.
        const QString message =
            pasted == SelectionSource::PasteResult::NotFetched
                ? notFetchedMessage()
                : clipboardProblemMessage(m_services.selection.lastClipboardProblem(), true);
        if (showAgainWithoutReplace)
            showAgainWithoutReplace();
        m_services.hud.showMessage(message, symbolWarning, 4s, StatusDisplay::atPointer);
        co_return;
    }
    // Another window has the focus now: pasting would type the text there. The text is kept
    // on the clipboard instead, for the user to paste where they mean.
    co_await m_services.selection.copyText(corrected);
    m_services.hud.showMessage(QStringLiteral("The window changed, so the text was copied instead"),
                               QStringLiteral("doc.on.doc"), 2500ms, StatusDisplay::atPointer);
}

QCoro::Task<> VellController::copyAfterPreview(QString corrected)
{
    // Written straight away, the text could be taken for the user's clipboard by a capture
    // under way, or be overwritten by the restore of a paste still waiting for its target.
    co_await m_services.selection.copyText(corrected);
    m_services.hud.showMessage(QStringLiteral("Copied"), QStringLiteral("doc.on.doc"), 1s,
                               StatusDisplay::atPointer);
}
