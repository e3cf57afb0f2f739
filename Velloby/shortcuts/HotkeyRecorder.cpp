#include "Velloby/shortcuts/HotkeyRecorder.h"

#include "Velloby/shortcuts/Hotkey.h"
#include "Velloby/shortcuts/HotkeyCenter.h"
#include "Velloby/shortcuts/VirtualKeys.h"

#include <QApplication>
#include <QKeyEvent>

namespace {
// Swallows every key press in the application while a recorder is recording and hands it to
// the recorder, before any widget or shortcut sees it.
class KeyDownMonitor : public QObject {
public:
    explicit KeyDownMonitor(HotkeyRecorder* recorder) : m_recorder(recorder) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Claiming the override keeps menu and window shortcuts from firing; the key
            // press itself then comes through here.
            event->accept();
            return true;
        case QEvent::KeyPress:
            if (m_recorder)
                m_recorder->handleKeyDown(*static_cast<QKeyEvent*>(event));
            return true;
        default:
            return false;
        }
    }

private:
    QPointer<HotkeyRecorder> m_recorder;
};

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
        return true;
    default:
        return false;
    }
}

// What the key types with Shift as the only modifier. Qt's event text is a control character
// while Ctrl is held, so the character comes from the key itself.
QString charactersIgnoringModifiers(const QKeyEvent& event)
{
    const int key = event.key();
    if (key >= Qt::Key_Space && key <= Qt::Key_ydiaeresis) {
        const QChar c(key);
        return c.isLetter() ? QString(c.toLower()) : QString(c);
    }
    const QString text = event.text();
    if (text.size() == 1 && text.at(0).isPrint())
        return text;
    return {};
}
} // namespace

HotkeyRecorder::HotkeyRecorder(VellMode mode, HotkeyCenter& center, QWidget* parent)
    : QPushButton(parent), m_mode(mode), m_center(center)
{
    setFixedWidth(150);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &HotkeyRecorder::startRecording);
    refreshTitle();
}

HotkeyRecorder::~HotkeyRecorder()
{
    // A recorder destroyed while recording must not leave the shortcuts switched off.
    if (isRecording())
        stopRecording();
}

void HotkeyRecorder::startRecording()
{
    if (m_monitor)
        return;
    setText(tr("Type shortcut…"));
    m_center.unregisterAll();
    m_monitor = new KeyDownMonitor(this);
    qApp->installEventFilter(m_monitor);
}

void HotkeyRecorder::stopRecording()
{
    if (m_monitor) {
        qApp->removeEventFilter(m_monitor);
        delete m_monitor;
    }
    m_center.registerAll();
    refreshTitle();
}

void HotkeyRecorder::handleKeyDown(const QKeyEvent& event)
{
    const int key = event.key();
    // A modifier pressed on its own is the start of a combination, not a key; a held key's
    // repeats would only repeat the beep.
    if (isModifierKey(key) || event.isAutoRepeat())
        return;
    const std::optional<quint32> keyCode = VirtualKeys::fromQtKey(key, event.modifiers());

    if (keyCode == VirtualKeys::Delete || keyCode == VirtualKeys::ForwardDelete) {
        m_center.save(std::nullopt, m_mode);
        stopRecording();
        return;
    }
    if (keyCode == VirtualKeys::Escape) {
        stopRecording();
        return;
    }

    const quint32 modifiers = Hotkey::carbonModifiers(event.modifiers());
    const bool hasModifier = modifiers & (Hotkey::Command | Hotkey::Option | Hotkey::Control);
    // Function and navigation keys (F1–F12, Home, End, Page Up/Down…) may stand alone.
    // Their codes are 96 to 122; codes below (letters, digits, Return, Space, keypad…) and
    // above (the arrows) need a modifier.
    const bool standsAlone = keyCode && *keyCode >= 96 && *keyCode <= 122;
    if (!keyCode || !(hasModifier || standsAlone)) {
        beep();
        return;
    }

    const Hotkey candidate{*keyCode, modifiers,
                           Hotkey::keyName(*keyCode, charactersIgnoringModifiers(event))};
    for (VellMode other : VellModes::all) {
        if (other == m_mode)
            continue;
        if (m_center.storedHotkey(other) == candidate) {
            beep();
            setText(other == VellMode::Fix ? tr("Used by Fix") : tr("Used by Polish"));
            return;
        }
    }
    m_center.save(candidate, m_mode);
    stopRecording();
}

void HotkeyRecorder::refreshTitle()
{
    const std::optional<Hotkey> hotkey = m_center.storedHotkey(m_mode);
    setText(hotkey ? Hotkey::displayString(*hotkey) : tr("Record Shortcut"));
}

bool HotkeyRecorder::event(QEvent* event)
{
    // Leaving the window (the pane is switched or the window closes): stop recording first,
    // so the shortcuts come back.
    if ((event->type() == QEvent::ParentAboutToChange || event->type() == QEvent::Hide) &&
        isRecording())
        stopRecording();
    return QPushButton::event(event);
}
