#pragma once
// The clipboard through the desktop's Clipboard portal (GNOME 45 and later), for Wayland
// desktops without data control. It works on the RemoteDesktop session that also types
// Velloby's keys, once the desktop has granted that session clipboard access: every format is
// read and offered without focus, and the change count follows the portal's owner-change
// signals. Main thread only; every read is a coroutine step bounded in time.

#include "Platform/Pasteboard.h"
#include "Platform/PipeTransfer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <chrono>

class PortalKeySender;

class PortalPasteboard : public QObject, public Pasteboard {
    Q_OBJECT
public:
    // How long the portal, or the program holding the clipboard, may stay silent while a
    // format is read. Every read also stops at readMaxBytes and readMaxMs.
    static constexpr std::chrono::milliseconds silenceLimit{1000};

    // `session` is the RemoteDesktop session asked for clipboard access (see
    // PortalKeySender::setWantsClipboard); `service` is the portal's bus name.
    PortalPasteboard(QDBusConnection bus, PortalKeySender& session,
                     QString service = QStringLiteral("org.freedesktop.portal.Desktop"));

    // Whether the session has clipboard access now.
    bool isAvailable() const;

    int changeCount() const override { return m_changeCount; }
    QCoro::Task<QList<Item>> items() const override;
    QCoro::Task<Reading> readAll(Limits limits) const override;
    QCoro::Task<std::optional<QByteArray>> formatData(QString format) const override;
    QCoro::Task<QString> text() const override;
    void clear() override;
    void writeItems(const QList<Item>& items) override;
    void writeTextItem(const Item& item) override;
    void setText(const QString& text) override;
    int deliveries() const override { return m_deliveries; }
    // Until the portal reports another owner.
    bool holdsOwnContents() const override { return m_ownsClipboard; }

private Q_SLOTS:
    void onOwnerChanged(const QDBusMessage& message);
    void onTransfer(const QDBusMessage& message);

private:
    bool isOurSession(const QVariant& handle) const;
    // One format of another program's clipboard, asked of the portal and read through the pipe
    // it hands over, within `bounds`.
    QCoro::Task<PipeRead> readFormat(QString format, PipeRead::Bounds bounds) const;
    // A single format or the text, within the limits of a whole read; none (with the reason in
    // the log) when it is too large, too slow or not there.
    QCoro::Task<std::optional<QByteArray>> readOneFormat(QString format) const;
    QCoro::Task<> serve(QString format, uint serial);
    // The bytes of one format of our own item, or none when it has no such format.
    std::optional<QByteArray> ownFormat(const QString& format) const;
    // Offers exactly the item's formats; only those are served.
    void offer(const Item& item);
    QDBusMessage clipboardCall(const QString& method, const QVariantList& arguments) const;

    QDBusConnection m_bus;
    PortalKeySender& m_session;
    QString m_service;
    // The formats another program offers now (empty while Velloby holds the clipboard).
    QStringList m_offered;
    // What Velloby offers while it holds the clipboard.
    Item m_ownItem;
    bool m_ownsClipboard = false;
    int m_changeCount = 0;
    int m_deliveries = 0;
};
