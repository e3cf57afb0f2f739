#pragma once
// The desktop on sway (and other compositors that speak its IPC at $SWAYSOCK): the focused
// window's process and container id from the layout tree, focusing a container, and in place
// of the pointer (Wayland has no global pointer position) the focused window's centre. Each
// request is a coroutine step with a bound.

#include "Platform/Workspace.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

class SwayWorkspace : public Workspace {
public:
    // Uses the socket at `socketPath` (normally $SWAYSOCK).
    explicit SwayWorkspace(QString socketPath);

    // Whether the compositor listens on the socket.
    bool isAvailable() const;

    QCoro::Task<std::optional<RunningApplication>> frontmostApplication() const override;
    // Sends the focus command without waiting for the compositor's answer.
    void activate(const RunningApplication& application) override;
    // The centre of the window that the last frontmostApplication() found focused (the origin
    // before any was found): a run asks for the frontmost application first.
    QPoint cursorPosition() const override;
    bool openURL(const QUrl& url) override;

    // Message types of the IPC.
    enum class Message : quint32 { RunCommand = 0, GetTree = 4 };
    // One request and its answer (a JSON document), or none when the compositor does not
    // answer within `timeoutMs`.
    QCoro::Task<std::optional<QByteArray>> request(Message type, QByteArray payload,
                                                   int timeoutMs = 500) const;
    // A window node's names: its app id, or under XWayland its X11 instance and class.
    static QStringList appIdsOf(const QJsonObject& node);
    // The focused window's node in a layout tree (depth first), or an empty object.
    static QJsonObject focusedNode(const QJsonObject& tree);

private:
    QString m_socketPath;
    mutable QPoint m_focusedCentre;
};
