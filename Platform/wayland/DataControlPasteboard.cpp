#include "Platform/wayland/DataControlPasteboard.h"

#include "Platform/PasteboardReadBudget.h"
#include "Platform/wayland/WaylandConnection.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "wayland-wlr-data-control-unstable-v1-client-protocol.h"

namespace {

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
    static const wl_interface ext = [] {
        wl_interface copy = zwlr_data_control_manager_v1_interface;
        copy.name = "ext_data_control_manager_v1";
        copy.version = 1;
        return copy;
    }();
    return &ext;
}

// Writes one format's bytes into the pipe a reader gave us, without blocking: the rest waits
// for the pipe to drain. Deletes itself when done or when the reader goes away.
class PipeWriter : public QObject {
public:
    PipeWriter(int fd, QByteArray bytes, QObject* parent)
        : QObject(parent), m_fd(fd), m_bytes(std::move(bytes)),
          m_notifier(fd, QSocketNotifier::Write)
    {
        fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { writeSome(); });
        writeSome();
    }
    ~PipeWriter() override { ::close(m_fd); }

private:
    void writeSome()
    {
        while (m_written < m_bytes.size()) {
            const ssize_t n =
                ::write(m_fd, m_bytes.constData() + m_written, size_t(m_bytes.size() - m_written));
            if (n > 0) {
                m_written += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                return; // the notifier calls again once the reader has taken some
            break;      // the reader closed its end: nothing more to do
        }
        m_notifier.setEnabled(false);
        deleteLater();
    }

    int m_fd;
    QByteArray m_bytes;
    qsizetype m_written = 0;
    QSocketNotifier m_notifier;
};

// Reads a pipe to its end; gives up when the writer stays silent for `silenceMs`.
std::optional<QByteArray> readPipe(int fd, int silenceMs)
{
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, silenceMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return bytes;
        bytes.append(buffer, n);
    }
}

} // namespace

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

DataControlPasteboard::~DataControlPasteboard()
{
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

const QStringList& DataControlPasteboard::textFormats()
{
    static const QStringList formats = {
        QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("UTF8_STRING"),
        QStringLiteral("text/plain"), QStringLiteral("STRING"), QStringLiteral("TEXT"),
    };
    return formats;
}

void DataControlPasteboard::offerIntroduced(zwlr_data_control_offer_v1* offer)
{
    m_pendingOffers.insert(offer, {});
}

void DataControlPasteboard::offerType(zwlr_data_control_offer_v1* offer, const QString& type)
{
    auto it = m_pendingOffers.find(offer);
    if (it != m_pendingOffers.end() && !it->contains(type))
        it->append(type);
}

void DataControlPasteboard::selectionChanged(zwlr_data_control_offer_v1* offer, bool primary)
{
    Offer& slot = primary ? m_primary : m_selection;
    if (slot.offer && slot.offer != offer)
        zwlr_data_control_offer_v1_destroy(slot.offer);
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
    zwlr_data_control_device_v1_destroy(m_device);
    m_device = nullptr;
}

void DataControlPasteboard::sendRequested(zwlr_data_control_source_v1* source,
                                          const QString& type, int fd)
{
    if (source != m_ownSource) {
        ::close(fd);
        return;
    }
    for (const Format& format : m_ownItem)
        if (format.first == type) {
            if (textFormats().contains(type))
                ++m_deliveries;
            new PipeWriter(fd, format.second, this);
            return;
        }
    ::close(fd);
}

void DataControlPasteboard::sourceCancelled(zwlr_data_control_source_v1* source)
{
    zwlr_data_control_source_v1_destroy(source);
    if (source == m_ownSource) {
        m_ownSource = nullptr;
        m_ownItem.clear();
    }
}

Pasteboard::Item DataControlPasteboard::readOffer(const Offer& offer,
                                                  const QStringList& onlyTypes) const
{
    Item item;
    if (!offer.offer || !m_connection.isConnected())
        return item;
    int silent = 0;
    for (const QString& type : offer.types) {
        if (!onlyTypes.isEmpty() && !onlyTypes.contains(type))
            continue;
        if (silent >= maxSilentFormats) {
            qWarning("Clipboard owner does not answer; format %s is left out", qPrintable(type));
            continue;
        }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            break;
        zwlr_data_control_offer_v1_receive(offer.offer, type.toUtf8().constData(), fds[1]);
        const_cast<WaylandConnection&>(m_connection).flush();
        ::close(fds[1]);
        const std::optional<QByteArray> bytes = readPipe(fds[0], silenceLimitMs);
        ::close(fds[0]);
        if (!bytes) {
            // Restoring it would advertise data we never had.
            qWarning("Clipboard owner did not answer for format %s; it is left out",
                     qPrintable(type));
            ++silent;
            continue;
        }
        item.append({type, *bytes});
        if (!onlyTypes.isEmpty())
            break; // the first text format that answers is enough
    }
    return item;
}

QList<Pasteboard::Item> DataControlPasteboard::items() const
{
    if (m_ownSource)
        return {m_ownItem};
    if (!m_selection.offer || m_selection.types.isEmpty())
        return {};
    return {readOffer(m_selection, {})};
}

Pasteboard::Reading DataControlPasteboard::readAll(const Limits& limits) const
{
    QElapsedTimer total;
    total.start();
    PasteboardReadBudget budget(limits, [&total] { return total.elapsed(); });
    if (m_ownSource) {
        budget.readItem(typesOf(m_ownItem), [this](const QString& type) -> std::optional<QByteArray> {
            for (const Format& format : m_ownItem)
                if (format.first == type)
                    return format.second;
            return std::nullopt;
        });
        return budget.reading();
    }
    if (!m_selection.offer || m_selection.types.isEmpty())
        return budget.reading();
    budget.readItem(m_selection.types, [this](const QString& type) -> std::optional<QByteArray> {
        const Item item = readOffer(m_selection, {type});
        if (item.isEmpty())
            return std::nullopt;
        return item.first().second;
    });
    return budget.reading();
}

QStringList DataControlPasteboard::typesOf(const Item& item)
{
    QStringList types;
    for (const Format& format : item)
        types.append(format.first);
    return types;
}

std::optional<QByteArray> DataControlPasteboard::formatData(const QString& format) const
{
    if (m_ownSource) {
        for (const Format& own : m_ownItem)
            if (own.first == format)
                return own.second;
        return std::nullopt;
    }
    if (!m_selection.types.contains(format))
        return std::nullopt;
    const Item item = readOffer(m_selection, {format});
    if (item.isEmpty())
        return std::nullopt;
    return item.first().second;
}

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

QString DataControlPasteboard::text() const
{
    if (m_ownSource)
        return textOf(m_ownItem);
    QStringList wanted;
    for (const QString& type : textFormats())
        if (m_selection.types.contains(type))
            wanted.append(type);
    if (wanted.isEmpty())
        return QString();
    // Ask in order of preference: the first format that answers gives the text.
    QStringList ordered;
    for (const QString& type : m_selection.types)
        if (wanted.contains(type))
            ordered.append(type);
    std::sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) {
        return textFormats().indexOf(a) < textFormats().indexOf(b);
    });
    Offer preferredFirst{m_selection.offer, ordered};
    return textOf(readOffer(preferredFirst, ordered));
}

QString DataControlPasteboard::primaryText() const
{
    if (!m_primary.offer)
        return QString();
    QStringList ordered;
    for (const QString& type : textFormats())
        if (m_primary.types.contains(type))
            ordered.append(type);
    if (ordered.isEmpty())
        return QString();
    return textOf(readOffer(Offer{m_primary.offer, ordered}, ordered));
}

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

void DataControlPasteboard::clear()
{
    if (!m_device)
        return;
    zwlr_data_control_device_v1_set_selection(m_device, nullptr);
    m_ownSource = nullptr;
    m_ownItem.clear();
    m_connection.flush();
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
    Item item;
    for (const Format& format : items.first()) {
        // A format listed twice keeps its last data.
        auto existing = std::find_if(item.begin(), item.end(),
                                     [&](const Format& f) { return f.first == format.first; });
        if (existing != item.end())
            existing->second = format.second;
        else
            item.append(format);
    }
    // Plain text alone reaches toolkits that ask for other text names too.
    const auto plain = std::find_if(item.begin(), item.end(), [](const Format& f) {
        return f.first == QLatin1String("text/plain");
    });
    if (plain != item.end()) {
        const QByteArray bytes = plain->second;
        for (const QString& alias : {QStringLiteral("text/plain;charset=utf-8"),
                                     QStringLiteral("UTF8_STRING")})
            if (std::none_of(item.begin(), item.end(),
                             [&](const Format& f) { return f.first == alias; }))
                item.append({alias, bytes});
    }
    setSource(item, false);
}

void DataControlPasteboard::setText(const QString& text)
{
    writeItems({{{QStringLiteral("text/plain"), text.toUtf8()}}});
}
