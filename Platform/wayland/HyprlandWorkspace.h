#pragma once
// The desktop on Hyprland, through its IPC socket: the focused window's process, address and
// class (`activewindow`), focusing a window again, and, as Wayland has no global pointer
// position, the focused window's centre in place of the pointer. Each request is a coroutine
// step with a bound.

#include "Platform/Workspace.h"

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <optional>

class HyprlandWorkspace : public Workspace {
public:
    // Uses the command socket at `socketPath` (see socketPathFrom).
    explicit HyprlandWorkspace(QString socketPath);

    // The command socket of the running Hyprland, from its instance signature and the runtime
    // folder (newer versions) or /tmp (older ones); empty outside Hyprland.
    static QString socketPathFrom(const QString& instanceSignature, const QString& runtimeDir);

    // Whether the compositor listens on the socket.
    bool isAvailable() const;

    QCoro::Task<std::optional<RunningApplication>> frontmostApplication() const override;
    // Sends the focus command without waiting for the compositor's answer.
    void activate(const RunningApplication& application) override;
    // The centre of the window that the last frontmostApplication() found active (the origin
    // before any was found): a run asks for the frontmost application first.
    QPoint cursorPosition() const override;
    bool openURL(const QUrl& url) override;

    // One command and its whole answer, or none when the compositor does not answer within
    // `timeoutMs` or the answer is absurdly long.
    QCoro::Task<std::optional<QByteArray>> request(QByteArray command, int timeoutMs = 500) const;

private:
    QString m_socketPath;
    mutable QPoint m_activeCentre;
    // The address of each handle given out, as the compositor wrote it, to focus it again.
    mutable QHash<quint64, QString> m_addresses;
};
