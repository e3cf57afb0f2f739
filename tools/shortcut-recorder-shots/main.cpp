// Renders a row of shortcut recorders (fix and polish) in their idle, recording and conflict
// states into PNG files, over a throw-away settings store and shortcuts that register nothing.
#include "Platform/Defaults.h"
#include "Platform/GlobalHotkeys.h"
#include "Platform/NotificationCenter.h"
#include "Velloby/shortcuts/HotkeyCenter.h"
#include "Velloby/shortcuts/HotkeyRecorder.h"

#include <QApplication>
#include <QDir>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>

namespace {
// Reports success for every registration without asking the system, so the result doesn't depend
// on which shortcuts other programs hold.
class NoGlobalHotkeys : public GlobalHotkeys {
public:
    bool registerHotkey(int, QKeyCombination) override { return true; }
    void unregisterHotkey(int) override {}
};
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // The output directory is the first argument, or the current directory without one. It is not
    // created here.
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    QTemporaryDir dir;
    Defaults store(dir.filePath(QStringLiteral("settings.json")));
    NoGlobalHotkeys hotkeys;
    NotificationCenter notifications;
    HotkeyCenter center(store, hotkeys, notifications);

    QWidget pane;
    auto* form = new QFormLayout(&pane);
    // The recorders are created without a parent; addRow() below hands them to the pane, which
    // deletes them.
    auto* fix = new HotkeyRecorder(VellMode::Fix, center);
    auto* polish = new HotkeyRecorder(VellMode::Polish, center);
    // Replaces the beep of both recorders with an empty function, so the run stays silent.
    fix->beep = polish->beep = [] {};
    form->addRow(QStringLiteral("Fix:"), fix);
    form->addRow(QStringLiteral("Polish:"), polish);
    pane.show();

    // Handles pending events first, so the grab shows the state set just before the call.
    auto shoot = [&](const QString& name) {
        QApplication::processEvents();
        pane.grab().save(out.filePath(name + QStringLiteral(".png")));
    };
    shoot(QStringLiteral("recorder-idle"));
    polish->startRecording();
    shoot(QStringLiteral("recorder-recording"));
    // The key events are built by hand and passed directly to the recorder, so the pane needs no
    // keyboard focus.
    QKeyEvent ctrlSemicolon(QEvent::KeyPress, Qt::Key_Semicolon, Qt::ControlModifier, ";");
    polish->handleKeyDown(ctrlSemicolon);
    shoot(QStringLiteral("recorder-used-by-fix"));
    // Ctrl+Shift+K follows with no new startRecording() call, so this shot relies on the recorder
    // still listening after Ctrl+semicolon.
    QKeyEvent ctrlShiftK(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    polish->handleKeyDown(ctrlShiftK);
    shoot(QStringLiteral("recorder-saved"));
    return 0;
}
