#pragma once
// The desktop on sway (and other compositors that speak its IPC at $SWAYSOCK): the focused
// window's process and container id from the layout tree, focusing a container, and in place
// of the pointer (Wayland has no global pointer position) the focused window's centre.

#include "Platform/Workspace.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

class SwayWorkspace : public Workspace {
public:
    // Uses the socket at `socketPath` (normally $SWAYSOCK).
    explicit SwayWorkspace(QString socketPath);

    // Whether the compositor answers on the socket.
    bool isAvailable() const;

    std::optional<RunningApplication> frontmostApplication() const override;
    void activate(const RunningApplication& application) override;
    QPoint cursorPosition() const override;
    bool openURL(const QUrl& url) override;

    // The focused window's app id (or X11 class under XWayland), for the terminal chords.
    QStringList focusedAppIds() const;

    // Message types of the IPC.
    enum class Message : quint32 { RunCommand = 0, GetTree = 4 };
    // One request and its answer (a JSON document), or none when the compositor does not
    // answer within `timeoutMs`.
    std::optional<QByteArray> request(Message type, const QByteArray& payload,
                                      int timeoutMs = 500) const;
    // A window node's names: its app id, or under XWayland its X11 instance and class.
    static QStringList appIdsOf(const QJsonObject& node);
    // The focused window's node in a layout tree (depth first), or an empty object.
    static QJsonObject focusedNode(const QJsonObject& tree);

private:
    QJsonObject focused() const;

    QString m_socketPath;
};
