/*
 * Reads and writes the Wayland clipboard through a data-control device, and reads the primary
 * selection too. The compositor's events arrive in C callbacks that forward to the object: an
 * offer is introduced, its types are collected, and a selection event then moves it into one of
 * two slots. Reads ask the offer's owner to write into a pipe and await the bytes, while contents
 * written here are answered from memory. Since a selection can change during such a wait, reads
 * work on a copied Offer, and replaced offers stay alive until the last read has ended.
 */
#include "Platform/wayland/DataControlPasteboard.h"

#include "Platform/LogCategories.h"
#include "Platform/PasteboardReadBudget.h"
#include "Platform/PipeTransfer.h"
#include "Platform/wayland/WaylandConnection.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "wayland-wlr-data-control-unstable-v1-client-protocol.h"

namespace {

// The user data of all three listeners is the pasteboard itself, so it has to outlive the protocol
// objects; the destructor destroys them for that reason.
DataControlPasteboard* self(void* data)
{
    return static_cast<DataControlPasteboard*>(data);
}

void offerOffer(void* data, zwlr_data_control_offer_v1* offer, const char* type)
{
    self(data)->offerType(offer, QString::fromUtf8(type));
}
const zwlr_data_control_offer_v1_listener offerListener{offerOffer};

void deviceDataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    // Attached before this callback returns, because the offer's type events come next and
    // libwayland drops events for an object without a listener.
    zwlr_data_control_offer_v1_add_listener(offer, &offerListener, data);
    self(data)->offerIntroduced(offer);
}
void deviceSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    self(data)->selectionChanged(offer, false);
}
void deviceFinished(void* data, zwlr_data_control_device_v1*)
{
    self(data)->deviceFinished();
}
void devicePrimarySelection(void* data, zwlr_data_control_device_v1*,
                            zwlr_data_control_offer_v1* offer)
{
    self(data)->selectionChanged(offer, true);
}
// The entries are matched by position, so they have to stay in the protocol's event order:
// data_offer, selection, finished, primary_selection.
const zwlr_data_control_device_v1_listener deviceListener{deviceDataOffer, deviceSelection,
                                                          deviceFinished, devicePrimarySelection};

void sourceSend(void* data, zwlr_data_control_source_v1* source, const char* type, int32_t fd)
{
    self(data)->sendRequested(source, QString::fromUtf8(type), fd);
}
void sourceCancelled(void* data, zwlr_data_control_source_v1* source)
{
    self(data)->sourceCancelled(source);
}
const zwlr_data_control_source_v1_listener sourceListener{sourceSend, sourceCancelled};

// ext-data-control-v1 has exactly the messages of wlroots' data-control v2 in the same order,
// under other names; only the name given when binding the manager reaches the compositor, so
// the same generated code serves both.
const wl_interface* extManagerInterface()
{
    // Static because the proxy made from it keeps a pointer to the interface. The copy changes
    // only name and version; the message tables are still those of the wlroots interface.
    static const wl_interface ext = [] {
        wl_interface copy = zwlr_data_control_manager_v1_interface;
        copy.name = "ext_data_control_manager_v1";
        copy.version = 1;
        return copy;
    }();
    return &ext;
}

} // namespace

// Prefers the ext protocol and falls back to wlroots' from version 2. Without a connection, a seat
// or either protocol, m_manager and m_device stay null, and setSource() and clear() then return
// without doing anything.
DataControlPasteboard::DataControlPasteboard(WaylandConnection& connection, QObject* parent)
    : QObject(parent), m_connection(connection)
{
    if (!connection.isConnected() || !connection.seat())
        return;
    if (connection.version(QStringLiteral("ext_data_control_manager_v1"))) {
        m_manager = static_cast<zwlr_data_control_manager_v1*>(
            connection.bind(QStringLiteral("ext_data_control_manager_v1"), extManagerInterface(), 1));
        m_protocol = QStringLiteral("ext-data-control-v1");
    } else if (connection.version(QStringLiteral("zwlr_data_control_manager_v1")) >= 2) {
        // Version 1 has no primary selection; the clipboard alone would still work, but every
        // compositor that has the protocol today offers version 2.
        m_manager = static_cast<zwlr_data_control_manager_v1*>(connection.bind(
            QStringLiteral("zwlr_data_control_manager_v1"), &zwlr_data_control_manager_v1_interface,
            2));
        m_protocol = QStringLiteral("wlr-data-control v2");
    }
    if (!m_manager)
        return;
    m_device = zwlr_data_control_manager_v1_get_data_device(m_manager, connection.seat());
    zwlr_data_control_device_v1_add_listener(m_device, &deviceListener, this);
    // The current selections arrive right after binding.
    connection.roundtrip();
}

// An offer moves from m_pendingOffers to a slot and from there possibly to m_released, so going
// through all three places covers those still alive. The device and manager go after the objects
// obtained through them. The flush is needed because libwayland only queues the destroy requests.
DataControlPasteboard::~DataControlPasteboard()
{
    for (zwlr_data_control_offer_v1* offer : std::as_const(m_released))
        zwlr_data_control_offer_v1_destroy(offer);
    for (zwlr_data_control_offer_v1* offer : m_pendingOffers.keys())
        zwlr_data_control_offer_v1_destroy(offer);
    if (m_selection.offer)
        zwlr_data_control_offer_v1_destroy(m_selection.offer);
    if (m_primary.offer)
        zwlr_data_control_offer_v1_destroy(m_primary.offer);
    if (m_ownSource)
        zwlr_data_control_source_v1_destroy(m_ownSource);
    if (m_device)
        zwlr_data_control_device_v1_destroy(m_device);
    if (m_manager)
        zwlr_data_control_manager_v1_destroy(m_manager);
    m_connection.flush();
}

void DataControlPasteboard::offerIntroduced(zwlr_data_control_offer_v1* offer)
{
    m_pendingOffers.insert(offer, {});
}

// Keeps the types in the order advertised, without repeats. Once selectionChanged() has taken the
// offer out of the table, later types for it are ignored.
void DataControlPasteboard::offerType(zwlr_data_control_offer_v1* offer, const QString& type)
{
    auto it = m_pendingOffers.find(offer);
    if (it != m_pendingOffers.end() && !it->contains(type))
        it->append(type);
}

// Puts the offer and its collected types into the slot; a null offer means an empty selection and
// leaves an empty type list. The previous offer is released first, unless the same one is
// announced again. Only the clipboard raises m_changeCount, and it does so before the callbacks
// run, so they already see the new count.
void DataControlPasteboard::selectionChanged(zwlr_data_control_offer_v1* offer, bool primary)
{
    Offer& slot = primary ? m_primary : m_selection;
    if (slot.offer && slot.offer != offer)
        release(slot.offer);
    slot = Offer{offer, offer ? m_pendingOffers.take(offer) : QStringList()};
    if (primary) {
        if (onPrimaryChanged)
            onPrimaryChanged();
        return;
    }
    ++m_changeCount;
    if (onChange)
        onChange();
    if (onClipboardChanged)
        onClipboardChanged(offer == nullptr);
}

void DataControlPasteboard::deviceFinished()
{
    qWarning("Velloby: the compositor ended clipboard access (data-control device finished)");
    // With m_device null, later writes are dropped instead of being sent through a destroyed
    // device.
    zwlr_data_control_device_v1_destroy(m_device);
    m_device = nullptr;
}

// Serves a program that pastes our contents. The descriptor belongs to this method: it is closed
// here for a source that is no longer current or a format we do not have, and handed to a
// PipeWriter otherwise. A text request counts as a delivery when its transfer is started, without
// waiting for its end.
void DataControlPasteboard::sendRequested(zwlr_data_control_source_v1* source,
                                          const QString& type, int fd)
{
    if (source != m_ownSource) {
        ::close(fd);
        return;
    }
    for (const Format& format : m_ownItem)
        if (format.first == type) {
            // The writer holds its own copy: the transfer completes whatever is written next.
            new PipeWriter(fd, format.second, std::chrono::milliseconds(readMaxMs), this);
            if (textFormats().contains(type)) {
                ++m_deliveries;
                if (onDelivery)
                    onDelivery();
            }
            return;
        }
    ::close(fd);
}

void DataControlPasteboard::sourceCancelled(zwlr_data_control_source_v1* source)
{
    zwlr_data_control_source_v1_destroy(source);
    // After a second write, m_ownSource already names the newer source when the older one is
    // cancelled; the comparison keeps that late event from wiping the new contents.
    if (source == m_ownSource) {
        m_ownSource = nullptr;
        m_ownItem.clear();
    }
}

// A read under way holds a copy of the offer pointer and may use it for its next format, so
// destruction is put off until endRead() sees the last read finish.
void DataControlPasteboard::release(zwlr_data_control_offer_v1* offer)
{
    if (m_readsUnderWay > 0)
        m_released.append(offer);
    else
        zwlr_data_control_offer_v1_destroy(offer);
}

// Reads can overlap: with two under way, the first to end lowers the count to 1 and returns, the
// second reaches 0 and destroys the offers collected meanwhile. Each beginRead() needs this
// counterpart while the object lives.
void DataControlPasteboard::endRead() const
{
    if (--m_readsUnderWay > 0)
        return;
    for (zwlr_data_control_offer_v1* offer : std::exchange(m_released, {}))
        zwlr_data_control_offer_v1_destroy(offer);
}

QCoro::Task<PipeRead> DataControlPasteboard::receive(zwlr_data_control_offer_v1* offer,
                                                     QString type, PipeRead::Bounds bounds) const
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        co_return PipeRead{};
    // libwayland queues its own duplicate of the descriptor, so ours can be closed right
    // afterwards. The flush has to come before the wait: otherwise the request could stay in the
    // queue and the owner would not know that it should write.
    zwlr_data_control_offer_v1_receive(offer, type.toUtf8().constData(), fds[1]);
    const_cast<WaylandConnection&>(m_connection).flush();
    // The owner writes into its own copy of the write end; ours goes, so that the read ends
    // when the owner closes its copy.
    ::close(fds[1]);
    co_return co_await readPipeToEnd(fds[0], bounds);
}

// Reads an offer in one of two modes. An empty `onlyTypes` collects all formats that can be read
// and leaves out the others; a non-empty one stops at the first listed format that answers. The
// offer comes by value, so a selection change during a wait does not alter the list being walked.
QCoro::Task<Pasteboard::Item> DataControlPasteboard::readOffer(Offer offer,
                                                               QStringList onlyTypes) const
{
    Item item;
    if (!offer.offer || !m_connection.isConnected())
        co_return item;
    // The object may be destroyed during a wait. The coroutine then has to return without touching
    // a member, endRead() included; the destructor has dealt with the offers by then.
    const QPointer<const DataControlPasteboard> alive(this);
    const bool everyType = onlyTypes.isEmpty();
    // The same limits as a snapshot of the clipboard, for the read as a whole.
    const QDeadlineTimer deadline(readMaxMs, Qt::PreciseTimer);
    // Shared by all formats of this read: were the limit 100 bytes, a first format of 60 would
    // leave 40 for the next.
    qint64 bytesLeft = readMaxBytes;
    beginRead();
    int silent = 0;
    for (const QString& type : std::as_const(offer.types)) {
        if (!everyType && !onlyTypes.contains(type))
            continue;
        // A format that answers does not reset the count. Once it reaches the limit, the remaining
        // formats are skipped without another wait, so an owner that hangs cannot cost one silence
        // limit per format.
        if (silent >= maxSilentFormats) {
            qWarning("Clipboard owner does not answer; format %s is left out", qPrintable(type));
            continue;
        }
        if (deadline.hasExpired()) {
            qCWarning(lcPlatformClipboard, "Clipboard format %s is left out: the time limit passed",
                      qPrintable(type));
            continue;
        }
        const PipeRead::Bounds bounds{std::chrono::milliseconds(silenceLimitMs), bytesLeft,
                                      deadline};
        const PipeRead read = co_await receive(offer.offer, type, bounds);
        if (!alive)
            co_return item;
        if (read.isComplete()) {
            item.append({type, read.bytes});
            bytesLeft -= read.bytes.size();
            if (!everyType)
                break; // the first text format that answers is enough
            continue;
        }
        if (read.end == PipeRead::End::Silent || read.end == PipeRead::End::Failed) {
            // Restoring it would advertise data we never had.
            qWarning("Clipboard owner did not answer for format %s; it is left out",
                     qPrintable(type));
            ++silent;
            continue;
        }
        if (everyType) {
            // Too large, or out of time: this format is left out, what was read is kept.
            qCWarning(lcPlatformClipboard, "Clipboard format %s is left out: %s",
                      qPrintable(type), read.shortfall());
            continue;
        }
        qCWarning(lcPlatformClipboard, "Reading the text (format %s) failed: %s",
                  qPrintable(type), read.shortfall());
        // Text that is too large or too slow gives no text at all rather than a part of it. The
        // search ends here, whereas after a silent or failed format the next one is still tried.
        item.clear();
        break;
    }
    endRead();
    co_return item;
}

// Our own contents come from memory, without a pipe. For another owner the list has one item,
// which is empty if none of the formats could be read.
QCoro::Task<QList<Pasteboard::Item>> DataControlPasteboard::items() const
{
    if (m_ownSource)
        co_return QList<Item>{m_ownItem};
    if (!m_selection.offer || m_selection.types.isEmpty())
        co_return QList<Item>{};
    // (Named arguments: g++ 12 mishandles braced temporaries inside co_await.)
    const QStringList everyType;
    const Item item = co_await readOffer(m_selection, everyType);
    co_return QList<Item>{item};
}

QCoro::Task<Pasteboard::Reading> DataControlPasteboard::readAll(Limits limits) const
{
    QElapsedTimer total;
    total.start();
    // The budget reads the clock through a reference; both live in the coroutine's frame, so the
    // reference stays valid across the waits below.
    PasteboardReadBudget budget(limits, [&total] { return total.elapsed(); });
    if (m_ownSource) {
        budget.readItem(typesOf(m_ownItem), [this](const QString& type) -> std::optional<QByteArray> {
            for (const Format& format : m_ownItem)
                if (format.first == type)
                    return format.second;
            return std::nullopt;
        });
        co_return budget.reading();
    }
    if (!m_selection.offer || m_selection.types.isEmpty() || !m_connection.isConnected())
        co_return budget.reading();
    // Copied because selectionChanged() may replace m_selection while a format is awaited, and the
    // loop is still walking its types.
    const Offer offer = m_selection;
    const QPointer<const DataControlPasteboard> alive(this);
    beginRead();
    for (const QString& type : offer.types) {
        if (!budget.mayRead(type))
            break;
        // The pipe itself stops where the snapshot would: past the bytes or the time left.
        const PipeRead::Bounds bounds =
            budget.pipeBounds(std::chrono::milliseconds(silenceLimitMs));
        const PipeRead read = co_await receive(offer.offer, type, bounds);
        // Only the local budget is used here, as the object is gone; what was read so far is still
        // returned.
        if (!alive)
            co_return budget.reading();
        if (!read.isComplete())
            qCWarning(lcPlatformClipboard, "Clipboard format %s is not kept: %s", qPrintable(type),
                      read.shortfall());
        // The budget is told of incomplete reads as well, and its answer decides whether the next
        // format is tried.
        if (!budget.addReceived(type, read))
            break;
    }
    budget.finishItem();
    endRead();
    co_return budget.reading();
}

QStringList DataControlPasteboard::typesOf(const Item& item)
{
    QStringList types;
    for (const Format& format : item)
        types.append(format.first);
    return types;
}

QCoro::Task<std::optional<QByteArray>> DataControlPasteboard::formatData(QString format) const
{
    if (m_ownSource) {
        for (const Format& own : m_ownItem)
            if (own.first == format)
                co_return own.second;
        co_return std::nullopt;
    }
    co_return co_await offeredFormatData(m_selection, format);
}

// Shared by the clipboard and the primary selection. A format that was not advertised gives
// nullopt at once, without asking the owner.
QCoro::Task<std::optional<QByteArray>> DataControlPasteboard::offeredFormatData(Offer offer,
                                                                               QString format) const
{
    if (!offer.offer || !offer.types.contains(format))
        co_return std::nullopt;
    const QStringList onlyThis{format};
    const Item item = co_await readOffer(offer, onlyThis);
    // An empty item means that the read failed. A format that was read but holds zero bytes is
    // still in the item and gives an empty array, not nullopt.
    if (item.isEmpty())
        co_return std::nullopt;
    co_return item.first().second;
}

// The order of textFormats() decides, not the order within the item. STRING is Latin-1 by X11
// convention and the others are read as UTF-8: the single byte 0xE9 is "é" in the first and
// malformed in the second.
QString DataControlPasteboard::textOf(const Item& item)
{
    for (const QString& preferred : textFormats())
        for (const Format& format : item)
            if (format.first == preferred) {
                QStringDecoder decoder(format.first == QLatin1String("STRING")
                                           ? QStringDecoder::Latin1
                                           : QStringDecoder::Utf8);
                return decoder.decode(format.second);
            }
    return QString();
}

QCoro::Task<QString> DataControlPasteboard::text() const
{
    if (m_ownSource)
        co_return textOf(m_ownItem);
    // Ask in order of preference: the first format that answers gives the text.
    QStringList ordered;
    for (const QString& type : textFormats())
        if (m_selection.types.contains(type))
            ordered.append(type);
    if (ordered.isEmpty())
        co_return QString();
    // readOffer() walks the offer's own type list, so the preferred order has to be put there;
    // passing m_selection would let the owner's order decide which text format is asked first.
    const Offer preferredFirst{m_selection.offer, ordered};
    const Item item = co_await readOffer(preferredFirst, ordered);
    co_return textOf(item);
}

// Works like text(), but has no shortcut for our own contents: the text is requested from the
// primary offer through a pipe.
QCoro::Task<QString> DataControlPasteboard::primaryText() const
{
    if (!m_primary.offer)
        co_return QString();
    QStringList ordered;
    for (const QString& type : textFormats())
        if (m_primary.types.contains(type))
            ordered.append(type);
    if (ordered.isEmpty())
        co_return QString();
    const Offer preferredFirst{m_primary.offer, ordered};
    const Item item = co_await readOffer(preferredFirst, ordered);
    co_return textOf(item);
}

QCoro::Task<std::optional<QByteArray>>
DataControlPasteboard::primaryFormatData(QString format) const
{
    co_return co_await offeredFormatData(m_primary, format);
}

// Makes a new source for each write, since the protocol allows a source to be set only once. The
// formats have to be offered before the source is set as the selection; the protocol treats a
// later offer as an error.
void DataControlPasteboard::setSource(const Item& item, bool primary)
{
    if (!m_device)
        return;
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(m_manager);
    zwlr_data_control_source_v1_add_listener(source, &sourceListener, this);
    for (const Format& format : item)
        zwlr_data_control_source_v1_offer(source, format.first.toUtf8().constData());
    if (primary) {
        zwlr_data_control_device_v1_set_primary_selection(m_device, source);
    } else {
        // The old source is cancelled by the compositor and destroyed then.
        m_ownSource = source;
        m_ownItem = item;
        m_deliveries = 0;
        zwlr_data_control_device_v1_set_selection(m_device, source);
    }
    m_connection.flush();
}

// Forgets our contents at once instead of waiting for the cancellation, so reads stop answering
// from m_ownItem. The source object itself is destroyed later, in sourceCancelled().
void DataControlPasteboard::clear()
{
    if (!m_device)
        return;
    zwlr_data_control_device_v1_set_selection(m_device, nullptr);
    m_ownSource = nullptr;
    m_ownItem.clear();
    m_connection.flush();
}

// A repeated format keeps its first position but takes the last data: text/plain "a", text/html
// "b", text/plain "c" becomes text/plain "c", text/html "b".
Pasteboard::Item DataControlPasteboard::withoutRepeatedFormats(const Item& item)
{
    Item once;
    for (const Format& format : item) {
        auto existing = std::find_if(once.begin(), once.end(),
                                     [&](const Format& f) { return f.first == format.first; });
        if (existing != once.end())
            existing->second = format.second;
        else
            once.append(format);
    }
    return once;
}

void DataControlPasteboard::writeItems(const QList<Item>& items)
{
    if (items.isEmpty()) {
        clear();
        return;
    }
    if (items.size() > 1)
        qWarning("The clipboard holds one item; %lld further items are dropped",
                 qlonglong(items.size() - 1));
    // Exactly the formats given: a saved clipboard goes back without names it never had.
    setSource(withoutRepeatedFormats(items.first()), false);
}

void DataControlPasteboard::writeTextItem(const Item& item)
{
    Item offered = withoutRepeatedFormats(item);
    // Plain text alone reaches toolkits that ask for other text names too.
    const auto plain = std::find_if(offered.begin(), offered.end(), [](const Format& f) {
        return f.first == QLatin1String("text/plain");
    });
    if (plain != offered.end()) {
        // Copied out because append() may reallocate the list and leave `plain` dangling before
        // the second alias is added. An alias that the caller supplied keeps its own bytes.
        const QByteArray bytes = plain->second;
        for (const QString& alias : {QStringLiteral("text/plain;charset=utf-8"),
                                     QStringLiteral("UTF8_STRING")})
            if (std::none_of(offered.begin(), offered.end(),
                             [&](const Format& f) { return f.first == alias; }))
                offered.append({alias, bytes});
    }
    setSource(offered, false);
}

// The text ends up on offer under three names with the same UTF-8 bytes, as writeTextItem() adds
// both aliases.
void DataControlPasteboard::setText(const QString& text)
{
    writeTextItem(Item{Format{QStringLiteral("text/plain"), text.toUtf8()}});
}
