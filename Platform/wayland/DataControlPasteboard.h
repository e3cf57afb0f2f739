#pragma once
// The Wayland clipboard through the compositor's data-control protocol (ext-data-control-v1,
// else wlroots' data-control v2): every format read and written without keyboard focus, which
// QClipboard cannot do on Wayland. The change count follows the compositor's selection events;
// the primary selection (the last selected text) is readable too. Each format arrives through a
// pipe that is read as a coroutine step: the main thread goes on while the owner answers.

#include "Platform/Pasteboard.h"
#include "Platform/PipeTransfer.h"

#include <QHash>
#include <QObject>
#include <functional>

class WaylandConnection;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

class DataControlPasteboard : public QObject, public Pasteboard {
    Q_OBJECT
public:
    // Binds the protocol on `connection`; check isAvailable().
    explicit DataControlPasteboard(WaylandConnection& connection, QObject* parent = nullptr);
    ~DataControlPasteboard() override;

    // Whether the compositor offers data control for a seat.
    bool isAvailable() const { return m_device != nullptr; }
    // Which protocol is in use ("ext-data-control-v1", "wlr-data-control v2"), or empty.
    QString protocolName() const { return m_protocol; }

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
    // Our source stays until the compositor cancels it for another program's.
    bool holdsOwnContents() const override { return m_ownSource != nullptr; }

    // The primary selection's plain text (what is selected now in most applications), or a
    // null string when there is none or the compositor does not offer it.
    QCoro::Task<QString> primaryText() const;
    // Whether the primary selection offers this format, and the bytes of it: none when it is not
    // offered or its owner does not send it.
    bool primaryOffers(const QString& format) const { return m_primary.types.contains(format); }
    QCoro::Task<std::optional<QByteArray>> primaryFormatData(QString format) const;
    // Called each time another program (or the user's selecting) changes the primary selection.
    std::function<void()> onPrimaryChanged;
    // Called each time the clipboard changes; `cleared` when nobody holds it now.
    std::function<void(bool cleared)> onClipboardChanged;

    // How long another program may stay silent while it sends one format, and how many silent
    // formats end a read (a program that does not answer at all). Every read also stops at
    // readMaxBytes and readMaxMs.
    static constexpr int silenceLimitMs = 1000;
    static constexpr int maxSilentFormats = 2;

    // Per-listener entry points (the protocol's C callbacks); not for other callers.
    void offerIntroduced(zwlr_data_control_offer_v1* offer);
    void offerType(zwlr_data_control_offer_v1* offer, const QString& type);
    void selectionChanged(zwlr_data_control_offer_v1* offer, bool primary);
    void deviceFinished();
    void sendRequested(zwlr_data_control_source_v1* source, const QString& type, int fd);
    void sourceCancelled(zwlr_data_control_source_v1* source);

private:
    struct Offer {
        zwlr_data_control_offer_v1* offer = nullptr;
        QStringList types;
    };
    // The offer's formats (or the first of `onlyTypes` that answers), within one byte limit and
    // one deadline for the whole read. A format too large or out of time is left out of a read
    // of every format; a read of `onlyTypes` then fails and gives nothing.
    QCoro::Task<Item> readOffer(Offer offer, QStringList onlyTypes) const;
    // One format of an offer, read on its own; none when it is not offered or not sent.
    QCoro::Task<std::optional<QByteArray>> offeredFormatData(Offer offer, QString format) const;
    // One format of an offer through a pipe, within `bounds`.
    QCoro::Task<PipeRead> receive(zwlr_data_control_offer_v1* offer, QString type,
                                  PipeRead::Bounds bounds) const;
    // While reads are under way, offers replaced meanwhile are kept until the last read ends,
    // as a read still asks them for formats.
    void beginRead() const { ++m_readsUnderWay; }
    void endRead() const;
    void release(zwlr_data_control_offer_v1* offer);
    static QString textOf(const Item& item);
    static QStringList typesOf(const Item& item);
    // The item with each format once, keeping a repeated format's last data: a source offers a
    // type once.
    static Item withoutRepeatedFormats(const Item& item);
    void setSource(const Item& item, bool primary);

    WaylandConnection& m_connection;
    QString m_protocol;
    zwlr_data_control_manager_v1* m_manager = nullptr;
    zwlr_data_control_device_v1* m_device = nullptr;
    QHash<zwlr_data_control_offer_v1*, QStringList> m_pendingOffers;
    Offer m_selection;
    Offer m_primary;
    mutable int m_readsUnderWay = 0;
    mutable QList<zwlr_data_control_offer_v1*> m_released;
    // What Velloby itself offers while it owns the clipboard (cleared when another program
    // takes it), so that reading our own data never waits on ourselves.
    zwlr_data_control_source_v1* m_ownSource = nullptr;
    Item m_ownItem;
    int m_changeCount = 0;
    int m_deliveries = 0;
};
