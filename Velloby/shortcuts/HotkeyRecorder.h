#pragma once
// The button that shows one mode's shortcut and records a new one: click it, press the new
// combination; Delete clears the shortcut, Escape cancels.

#include "Velloby/common/VellMode.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <functional>

class HotkeyCenter;
class QKeyEvent;

class HotkeyRecorder : public QPushButton {
    Q_OBJECT
public:
    HotkeyRecorder(VellMode mode, HotkeyCenter& center, QWidget* parent = nullptr);
    ~HotkeyRecorder() override;

    // The system beep for a refused key; replaceable so that tests can hear it.
    std::function<void()> beep = [] { QApplication::beep(); };

    VellMode mode() const { return m_mode; }
    bool isRecording() const { return m_monitor != nullptr; }

    // Starts recording (the click): global shortcuts are switched off so that pressing one
    // reaches this button, and every key press in the application comes here. Does nothing
    // while already recording.
    void startRecording();
    // Ends recording: switches the global shortcuts back on and shows the stored shortcut.
    void stopRecording();
    // One key press while recording: clears, cancels, refuses with a beep or saves.
    void handleKeyDown(const QKeyEvent& event);
    // Shows the stored shortcut, or "Record Shortcut" when the mode has none.
    void refreshTitle();

protected:
    bool event(QEvent* event) override;

private:
    VellMode m_mode;
    HotkeyCenter& m_center;
    // The application-wide key filter; present exactly while recording.
    QPointer<QObject> m_monitor;
};
