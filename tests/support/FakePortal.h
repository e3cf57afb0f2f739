#pragma once
// A scriptable desktop portal on a test's own bus: owns org.freedesktop.portal.Desktop, answers
// the portal interfaces a test enables (with the version it chooses), records every call, and
// answers each request through its Request object the way the test scripts it — granted,
// refused, ended, or never. Answers come after the method reply, as a real portal's do.

#include "Platform/portal/PortalShortcut.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <QMap>
#include <QVariantList>
#include <functional>

class FakePortal : public QDBusVirtualObject {
public:
    struct Call {
        QString interface; // short name: "GlobalShortcuts", "RemoteDesktop", "Request", …
        QString member;
        QString path;
        QVariantList arguments;
        // The options map (last argument) of the call, unpacked.
        QVariantMap options() const;
    };
    // How a request ends: the Response code (0 granted, 1 refused, 2 ended) and its results;
    // `never` leaves the request unanswered.
    struct Answer {
        uint code = 0;
        QVariantMap results;
        bool never = false;
        // Sends the Response before the method's reply (a portal that answers at once).
        bool beforeReply = false;
        // Closes the session named by the call's first argument right after the Response, in
        // the same turn, as a portal does after a Start it did not grant.
        bool closesSession = false;
    };
    using Script = std::function<Answer(const Call&)>;

    // Claims the portal's bus name on `bus`; `isRegistered()` says whether that worked.
    explicit FakePortal(QDBusConnection bus);
    ~FakePortal() override;
    bool isRegistered() const { return m_registered; }

    // Interfaces offered, by short name, with their version; others answer "no such interface".
    QMap<QString, uint> versions;
    // RemoteDesktop's AvailableDeviceTypes (1 keyboard, 2 pointer, 4 touchscreen).
    uint availableDeviceTypes = 7;
    // Replaces the default answer of one request method, keyed "Interface.Method".
    QHash<QString, Script> scripts;
    // Every method call received, in order (Properties reads included).
    QList<Call> calls;
    QList<Call> callsTo(const QString& member) const;

    // Emits a signal of a portal interface from the portal object.
    void emitSignal(const QString& interface, const QString& member, const QVariantList& arguments);

    // Ends a session from the desktop's side (the user revoked it), as its Closed signal says.
    void endSession(const QString& sessionPath);

    // Sessions handed out so far by CreateSession (their object paths).
    QStringList sessions;
    // The restore tokens the RemoteDesktop portal has granted and not revoked.
    QStringList validRestoreTokens;
    // How often RemoteDesktop.Start would have shown its consent dialog (no valid token).
    int consentDialogs = 0;
    // While set, plain methods (keys, clipboard) are answered only when the test says so: a
    // portal busy elsewhere. releaseHeldReply() answers the oldest held call.
    bool holdPlainReplies = false;
    bool releaseHeldReply();
    qsizetype heldReplyCount() const { return m_heldReplies.size(); }

    // The Clipboard portal (offer "Clipboard" in `versions`). Whether Start grants clipboard
    // access to a session that asked for it:
    bool grantsClipboard = true;
    // Another program's clipboard, as the session sees it; formats listed in `silentFormats`
    // are never written (an owner that does not answer), formats in `endlessFormats` are written
    // without end until the reader closes its end (the test process must ignore SIGPIPE).
    QList<QPair<QString, QByteArray>> foreignClipboard;
    QStringList silentFormats;
    QStringList endlessFormats;
    // Another program takes the clipboard with `foreignClipboard`: the session is told.
    void announceForeignClipboard(const QString& sessionPath);
    // The formats the session offered in its last SetSelection.
    QStringList sessionOffer;
    // Another program pastes: asks the session for one format; transferred(serial) has the
    // bytes once the session has written them all and said it is done.
    uint requestTransfer(const QString& sessionPath, const QString& format);
    struct Transfer {
        QByteArray bytes;
        bool done = false;
        bool success = false;
    };
    Transfer transferred(uint serial) const { return m_transfers.value(serial); }

    // Shortcuts bound in the last BindShortcuts (id → trigger description).
    QList<PortalShortcut> boundShortcuts;

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

    static QVariantMap mapFrom(const QVariant& value);

private:
    Answer defaultAnswer(const Call& call);
    void answerClipboard(const QDBusMessage& message, const Call& call);
    void answerProperties(const QDBusMessage& message, const Call& call);
    // Writes into `fd` for as long as its reader reads, then closes it.
    void streamWithoutEnd(int fd);

    QDBusConnection m_bus;
    QList<QDBusMessage> m_heldReplies;
    QHash<uint, Transfer> m_transfers;
    uint m_nextSerial = 1;
    // Write ends kept open for formats that never answer, and those still streaming.
    QList<int> m_silentPipes;
    QList<int> m_streamingPipes;
    bool m_registered = false;
    int m_tokens = 0;
};
