#include "Velloby/shortcuts/HotkeyRecorder.h"

#include "Velloby/shortcuts/Hotkey.h"
#include "Velloby/shortcuts/HotkeyCenter.h"
#include "Velloby/shortcuts/VirtualKeys.h"
#include "Platform/PhysicalKeys.h"

#include <QApplication>
#include <QKeyEvent>

namespace {
// Swallows every key press in the recorder's window while it is recording and hands it to the
// recorder, before any widget or shortcut sees it. Other windows (the preview panel) keep
// their keys: what is typed there is never meant as a global shortcut.
class KeyDownMonitor : public QObject {
public:
    explicit KeyDownMonitor(HotkeyRecorder* recorder) : m_recorder(recorder) {}

    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        if (!m_recorder || !inRecorderWindow(receiver))
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            // Claiming the override keeps menu and window shortcuts from firing; the key
            // press itself then comes through here.
            event->accept();
            return true;
        }
        m_recorder->handleKeyDown(*static_cast<QKeyEvent*>(event));
        return true;
    }

private:
    bool inRecorderWindow(QObject* receiver) const
    {
        QWidget* window = m_recorder->window();
        if (receiver->isWidgetType())
            return static_cast<QWidget*>(receiver)->window() == window;
        return receiver->isWindowType() && receiver == window->windowHandle();
    }

    QPointer<HotkeyRecorder> m_recorder;
};

// The one recorder recording now: starting another ends it first, so no key filter is left
// behind to turn a later key press into a global shortcut.
QPointer<HotkeyRecorder> activeRecorder;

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

// What the key types with Shift as the only modifier, on the active layout. Qt's event text
// is a control character for Ctrl with a Latin letter, and Qt may report a Latin key for a
// Cyrillic or Greek one while Ctrl is held; the text is the typed character otherwise.
QString charactersIgnoringModifiers(const QKeyEvent& event)
{
    const QString text = event.text();
    if (!text.isEmpty() && text.at(0).isPrint() && !text.at(0).isSpace())
        return text;
    const int key = event.key();
    // Qt names character keys by their code point; its own keys start at 0x01000000.
    if (key > Qt::Key_Space && key < Qt::Key_Escape && QChar::isPrint(char32_t(key))) {
        const char32_t c = QChar::toLower(char32_t(key));
        return QString::fromUcs4(&c, 1);
    }
    return {};
}

// The stored position of the key pressed: from the physical key itself where the platform
// reports it (any layout, any character), else from the Qt key by the US layout.
std::optional<quint32> keyPosition(const QKeyEvent& event)
{
    if (const quint32 scanCode = event.nativeScanCode(); scanCode > PhysicalKeys::xkbOffset)
        return PhysicalKeys::position(scanCode - PhysicalKeys::xkbOffset);
    return VirtualKeys::fromQtKey(event.key(), event.modifiers());
}
} // namespace

HotkeyRecorder::HotkeyRecorder(VellMode mode, HotkeyCenter& center, QWidget* parent)
    : QPushButton(parent), m_mode(mode), m_center(center)
{
    setFixedWidth(150);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &HotkeyRecorder::startRecording);
    // The default's label follows the keyboard layout.
    connect(&center, &HotkeyCenter::keyboardLayoutChanged, this, [this] {
        if (!isRecording())
            refreshTitle();
    });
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
    if (activeRecorder && activeRecorder != this)
        activeRecorder->stopRecording();
    setText(tr("Type shortcut…"));
    m_center.unregisterAll();
    m_monitor = new KeyDownMonitor(this);
    qApp->installEventFilter(m_monitor);
    activeRecorder = this;
}

void HotkeyRecorder::stopRecording()
{
    if (m_monitor) {
        qApp->removeEventFilter(m_monitor);
        delete m_monitor;
    }
    if (activeRecorder == this)
        activeRecorder = nullptr;
    m_center.registerAll();
    refreshTitle();
}

void HotkeyRecorder::stopAnyRecording()
{
    if (activeRecorder)
        activeRecorder->stopRecording();
}

void HotkeyRecorder::handleKeyDown(const QKeyEvent& event)
{
    const int key = event.key();
    // A modifier pressed on its own is the start of a combination, not a key; a held key's
    // repeats would only repeat the beep.
    if (isModifierKey(key) || event.isAutoRepeat())
        return;
    const std::optional<quint32> keyCode = keyPosition(event);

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
    if (!keyCode) {
        // A key outside the table (a media or vendor key): it could not be found again.
        beep();
        setText(tr("Key not supported"));
        return;
    }
    if (!(hasModifier || standsAlone)) {
        beep();
        return;
    }

    // The layout knows what the key types even where Qt's event does not tell (Ctrl with a
    // Cyrillic letter comes as its Latin twin); the event is the fallback.
    QString characters = m_center.keyLabel(*keyCode, modifiers & Hotkey::Shift);
    if (characters.isEmpty())
        characters = charactersIgnoringModifiers(event);
    const Hotkey candidate{*keyCode, modifiers, Hotkey::keyName(*keyCode, characters)};
    for (VellMode other : VellModes::all) {
        if (other == m_mode)
            continue;
        // The same key with the same modifiers is the same shortcut, whatever label either
        // was given on the layout of its day.
        const std::optional<Hotkey> used = m_center.storedHotkey(other);
        if (used && used->keyCode == candidate.keyCode && used->modifiers == candidate.modifiers) {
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
