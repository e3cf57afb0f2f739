// Result delivery: the part of VellController that hands a corrected text to the user.
#include "Velloby/pipeline/VellController.h"

#include "Platform/Pasteboard.h"
#include "Velloby/preview/PreviewPresenter.h"
#include "Velloby/selection/SelectionSource.h"
#include "Velloby/common/AppSettings.h"
#include "Velloby/common/StatusDisplay.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>

namespace {
// Compared with settings.resultMode(); with another value a result is pasted directly, provided
// the application that held the selection is still in front.
constexpr qint64 previewResultMode = 1;
}

// A true return means the run is over: the message is shown and the busy flag cleared, so the
// caller must return without delivering anything. For example, é as one code point and e followed
// by a combining accent decompose to the same sequence and count as unchanged.
bool VellController::reportIfUnchanged(const QString& original, const QString& corrected,
                                       QPoint anchor)
{
    // Canonically equivalent texts (composed or decomposed accents) count as equal; case and
    // inner spacing do not.
    if (original.normalized(QString::NormalizationForm_D) !=
        corrected.normalized(QString::NormalizationForm_D))
        return false;
    m_services.hud.show(QStringLiteral("Looks good — nothing to change"),
                        QStringLiteral("checkmark.circle"), false, 1.8, anchor);
    setBusy(false);
    return true;
}

// The arguments are taken by value because the coroutine can suspend at the paste, when references
// to the caller's strings might no longer be valid.
QCoro::Task<> VellController::deliverSelectionResult(QString original, QString corrected,
                                                     VellMode mode, QPoint anchor,
                                                     std::optional<RunningApplication> target)
{
    if (reportIfUnchanged(original, corrected, anchor))
        co_return;
    // Two unknown applications count as the same one, while a single unknown counts as different.
    // With target process 410, a frontmost 410 gives true, and a frontmost 522 or none gives
    // false.
    const auto frontmost = m_services.workspace.frontmostApplication();
    const bool sameApplication = (!frontmost && !target) ||
                                 (frontmost && target && frontmost->processId == target->processId);

    if (m_services.settings.resultMode() == previewResultMode) {
        openPreview(original, corrected, mode, sameApplication, anchor,
                    sameApplication ? target : std::nullopt);
        co_return;
    }
    // The user has moved to another application, where a paste would land in the wrong window, so
    // the text is offered in a preview that cannot replace.
    if (!sameApplication) {
        openPreview(original, corrected, mode, false, anchor, std::nullopt);
        co_return;
    }
    // The busy flag stays set until the paste has finished, unlike the preview paths, which clear
    // it as soon as the preview has been presented.
    co_await m_services.selection.pasteText(corrected);
    m_services.hud.show(VellModes::doneMessage(mode), QStringLiteral("checkmark.circle"), false,
                        1.0, anchor);
    setBusy(false);
}

// No target application is known here, so the preview is opened without the option to replace.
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
    // The choice may arrive after the controller is gone, so the callback checks this pointer
    // first. It also holds its own copies of the text and the target, because the references
    // passed in end with this call.
    QPointer<VellController> self(this);
    // Counted before present(): an older open preview is cancelled inside it.
    ++m_openPreviews;
    m_services.preview.present(original, corrected, mode, canReplace, anchor,
                               [self, replaceTarget, corrected](PreviewPresenter::Choice choice) {
                                   if (!self)
                                       return;
                                   --self->m_openPreviews;
                                   self->applyPreviewChoice(choice, replaceTarget, corrected);
                               });
    setBusy(false);
}

void VellController::applyPreviewChoice(PreviewPresenter::Choice choice,
                                        std::optional<RunningApplication> replaceTarget,
                                        const QString& corrected)
{
    switch (choice) {
    case PreviewPresenter::Choice::Replace:
        // The returned task is not awaited; the coroutine runs on by itself after this switch has
        // ended.
        pasteAfterPreview(replaceTarget, corrected);
        break;
    case PreviewPresenter::Choice::Copy:
        m_services.pasteboard.clear();
        m_services.pasteboard.setText(corrected);
        m_services.hud.show(QStringLiteral("Copied"), QStringLiteral("doc.on.doc"), false, 1.0,
                            std::nullopt);
        break;
    case PreviewPresenter::Choice::Cancel:
        break;
    }
}

// Without a target nothing is activated, but the wait and the paste still take place.
QCoro::Task<> VellController::pasteAfterPreview(std::optional<RunningApplication> replaceTarget,
                                                QString corrected)
{
    if (replaceTarget)
        m_services.workspace.activate(*replaceTarget);
    // Give the window manager time to bring the application back before pasting into it.
    QTimer timer;
    // Qt's default coarse timers may deviate by about 5 percent, here some 6 ms of the 120.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(120);
    co_await timer;
    co_await m_services.selection.pasteText(corrected);
}
