/*
 * Gives access to the desktop clipboard over the portal's D-Bus interface, on the session that
 * PortalKeySender sets up. Content written here stays in memory: offer() announces its type names,
 * and serve() pipes the bytes out when a SelectionTransfer signal asks for them. Content of other
 * programs is known by the type names from SelectionOwnerChanged until a read fetches the bytes
 * through a pipe. m_ownsClipboard chooses between the two sources, so m_ownItem and m_offered have
 * to change together with it. Reads and transfers are coroutines, and the clipboard may change
 * hands whenever one is suspended.
 */
#include "Platform/portal/PortalPasteboard.h"

#include "Platform/LogCategories.h"
#include "Platform/PipeTransfer.h"
#include "Platform/PasteboardReadBudget.h"
#include "Platform/portal/PortalClipboardChange.h"
#include "Platform/portal/PortalKeySender.h"
#include "Platform/portal/PortalRequest.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QPointer>
#include <algorithm>
#include <unistd.h>

namespace {
// Names used inside coroutines are kept here: g++ 12 cannot keep a string literal of a
// coroutine's body alive across a suspension.
const QString clipboardInterface = QStringLiteral("org.freedesktop.portal.Clipboard");
const QString selectionRead = QStringLiteral("SelectionRead");
const QString selectionWrite = QStringLiteral("SelectionWrite");
const QString selectionWriteDone = QStringLiteral("SelectionWriteDone");
const QString noAccess = QStringLiteral("(no clipboard access)");

// The outer loop runs over textFormats(), so the order of that list decides which entry wins, not
// the order within the item. Without a text entry the result is a null string, which
// withTextUnderEveryType() tests for.
QString textOf(const Pasteboard::Item& item)
{
    for (const QString& type : Pasteboard::textFormats())
        for (const Pasteboard::Format& format : item)
            if (format.first == type)
                return QString::fromUtf8(format.second);
    return {};
}

// The item with its plain text also under every text type it lacks: toolkits ask for
// different ones.
Pasteboard::Item withTextUnderEveryType(Pasteboard::Item item)
{
    const QString text = textOf(item);
    if (text.isNull())
        return item;
    // Existing entries keep their bytes and their place. An item with HTML and one text type, for
    // example, gets an appended entry for each other text type, all holding the same UTF-8 bytes.
    const QByteArray bytes = text.toUtf8();
    for (const QString& type : Pasteboard::textFormats())
        if (std::none_of(item.cbegin(), item.cend(),
                         [&type](const Pasteboard::Format& f) { return f.first == type; }))
            item.append({type, bytes});
    return item;
}
} // namespace

// The session is held by reference and must outlive this object. The subscriptions name only the
// service and the path, not a session, so both slots check the handle themselves.
PortalPasteboard::PortalPasteboard(QDBusConnection bus, PortalKeySender& session, QString service)
    : m_bus(bus), m_session(session), m_service(std::move(service))
{
    const QString path = QString::fromLatin1(PortalRequest::desktopPath);
    m_bus.connect(m_service, path, clipboardInterface, QStringLiteral("SelectionOwnerChanged"), this,
                  SLOT(onOwnerChanged(QDBusMessage)));
    m_bus.connect(m_service, path, clipboardInterface, QStringLiteral("SelectionTransfer"), this,
                  SLOT(onTransfer(QDBusMessage)));
}

bool PortalPasteboard::isAvailable() const
{
    // This is computed on each call because access can end at any time: once the session closes,
    // the key sender leaves Ready and this turns false without a notification.
    return m_session.hasInputAccess() && m_session.clipboardEnabled();
}

bool PortalPasteboard::isOurSession(const QVariant& handle) const
{
    return isAvailable() && PortalRequest::objectPathOf(handle) == m_session.sessionHandle();
}

// Puts the session handle in front of the given arguments, so a caller's first argument ends up at
// index 1 of the message. serve() relies on this when it fills in the result at index 2.
QDBusMessage PortalPasteboard::clipboardCall(const QString& method, const QVariantList& arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(m_service, QString::fromLatin1(PortalRequest::desktopPath),
                                                       clipboardInterface, method);
    QVariantList all{QVariant::fromValue(QDBusObjectPath(m_session.sessionHandle()))};
    all.append(arguments);
    call.setArguments(all);
    return call;
}

void PortalPasteboard::onOwnerChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2 || !isOurSession(arguments.at(0)))
        return;
    const PortalClipboardChange change = PortalClipboardChange::fromOptions(arguments.at(1));
    // Counts each accepted signal, including one that reports this session as owner, which comes
    // on top of the increment in offer().
    ++m_changeCount;
    // Another program has taken over: the kept item must go, or reads would still answer from it.
    // When this session is the owner, the item set by offer() stays as it is.
    if (!change.sessionIsOwner) {
        m_ownsClipboard = false;
        m_ownItem.clear();
        m_offered = change.mimeTypes;
    }
    if (onChange)
        onChange();
}

void PortalPasteboard::onTransfer(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 3 || !isOurSession(arguments.at(0)))
        return;
    serve(arguments.at(1).toString(), arguments.at(2).toUInt());
}

std::optional<QByteArray> PortalPasteboard::ownFormat(const QString& format) const
{
    for (const Format& own : m_ownItem)
        if (own.first == format)
            return own.second;
    return std::nullopt;
}

// Answers one request for the offered data. The format is taken by value because the coroutine
// goes on after onTransfer() has returned.
QCoro::Task<> PortalPasteboard::serve(QString format, uint serial)
{
    QPointer<PortalPasteboard> self(this);
    // The bytes are copied before the first suspension, since a new offer or owner may replace
    // m_ownItem while the portal answers. They stay unset when the type is not in the item or the
    // clipboard is no longer ours.
    std::optional<QByteArray> bytes;
    if (m_ownsClipboard)
        bytes = ownFormat(format);
    const QDBusMessage write = clipboardCall(selectionWrite, {serial});
    const QDBusMessage reply = co_await PortalRequest::callMethod(m_bus, write, silenceLimit);
    if (!self)
        co_return;
    // Tells the portal whether the other program got all of it.
    const QDBusMessage doneCall = clipboardCall(selectionWriteDone, {serial, false});
    // The arguments are session, serial, success, so index 2 replaces the placeholder false. The
    // lambda holds its own copies of the bus and the message and uses no member, so it can run
    // after this function has finished.
    auto done = [bus = m_bus, doneCall](bool success) mutable {
        QDBusMessage call = doneCall;
        QVariantList arguments = call.arguments();
        arguments[2] = success;
        call.setArguments(arguments);
        bus.asyncCall(call);
    };
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qCWarning(lcPlatformPortal).noquote() << "The clipboard portal did not take the data:" << reply.errorMessage();
        co_return;
    }
    // This object closes its descriptor when it goes out of scope, hence the duplicate passed to
    // the writer, which outlasts this function.
    const auto fd = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
    if (!bytes || !fd.isValid()) {
        done(false);
        co_return;
    }
    // The writer owns its copies of the descriptor and the bytes and closes it when all is
    // written, whatever the clipboard holds by then.
    new PipeWriter(::dup(fd.fileDescriptor()), *bytes, std::chrono::milliseconds(readMaxMs), this,
                   done);
    // Counts text requests only, and at the moment the writer is started, not when the other
    // program has read everything. offer() sets the count back to zero.
    if (textFormats().contains(format)) {
        ++m_deliveries;
        if (onDelivery)
            onDelivery();
    }
}

QCoro::Task<PipeRead> PortalPasteboard::readFormat(QString format, PipeRead::Bounds bounds) const
{
    // The portal's answer counts against the same deadline as the transfer.
    const qint64 leftMs = bounds.deadline.remainingTime();
    // remainingTime() gives 0 for an expired deadline and -1 for one that never expires; the
    // latter falls through to silenceLimit below.
    if (leftMs == 0)
        co_return PipeRead{PipeRead::End::PastDeadline, {}};
    // With 40 ms left and a longer silenceLimit, the portal gets 40 ms to answer; with more time
    // left than silenceLimit, it gets silenceLimit.
    const std::chrono::milliseconds answerWithin =
        leftMs > 0 ? std::clamp(std::chrono::milliseconds(leftMs), std::chrono::milliseconds(1),
                                silenceLimit)
                   : silenceLimit;
    const QDBusMessage read = clipboardCall(selectionRead, {format});
    const QDBusMessage reply = co_await PortalRequest::callMethod(m_bus, read, answerWithin);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return PipeRead{bounds.deadline.hasExpired() ? PipeRead::End::PastDeadline
                                                        : PipeRead::End::Failed,
                           {}};
    const auto fd = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
    if (!fd.isValid())
        co_return PipeRead{};
    co_return co_await readPipeToEnd(::dup(fd.fileDescriptor()), bounds);
}

QCoro::Task<std::optional<QByteArray>> PortalPasteboard::readOneFormat(QString format) const
{
    const PipeRead::Bounds bounds{silenceLimit, readMaxBytes,
                                  QDeadlineTimer(readMaxMs, Qt::PreciseTimer)};
    const PipeRead read = co_await readFormat(format, bounds);
    // All or nothing: bytes of a partial read are dropped here, while readAll() hands them to its
    // budget.
    if (!read.isComplete()) {
        qCWarning(lcPlatformPortal, "Reading clipboard format %s failed: %s", qPrintable(format),
                  read.shortfall());
        co_return std::nullopt;
    }
    co_return read.bytes;
}

QCoro::Task<Pasteboard::Reading> PortalPasteboard::readAll(Limits limits) const
{
    QElapsedTimer clock;
    clock.start();
    // The budget reads the clock by reference, so the clock is declared first and is destroyed
    // last.
    PasteboardReadBudget budget(limits, [&clock] { return clock.elapsed(); });
    if (!isAvailable()) {
        // Without access nothing can be saved: say so rather than report an empty clipboard,
        // which a run would then "restore" over the user's.
        co_return Reading{{}, Reading::Shortfall::TooSlow, noAccess};
    }
    // readFormat() uses members, so the loop may not go round again once this object is gone. The
    // budget is local and can still be returned then.
    const QPointer<const PortalPasteboard> alive(this);
    if (m_ownsClipboard) {
        for (const Format& own : m_ownItem)
            if (!budget.mayRead(own.first) || !budget.add(own.first, own.second))
                co_return budget.reading();
        budget.finishItem();
        co_return budget.reading();
    }
    // A copy, because onOwnerChanged() or offer() can replace m_offered during a read, in the
    // middle of the loop.
    const QStringList offered = m_offered;
    for (const QString& format : offered) {
        if (!budget.mayRead(format))
            break;
        // The pipe itself stops where the snapshot would: past the bytes or the time left.
        const PipeRead::Bounds bounds = budget.pipeBounds(silenceLimit);
        const PipeRead read = co_await readFormat(format, bounds);
        if (!alive)
            co_return budget.reading();
        if (!read.isComplete())
            qCWarning(lcPlatformPortal, "Clipboard format %s is not kept: %s", qPrintable(format),
                      read.shortfall());
        // A read that stops short still keeps what came before it.
        if (!budget.addReceived(format, read))
            break;
    }
    if (!offered.isEmpty())
        budget.finishItem();
    co_return budget.reading();
}

QCoro::Task<QList<Pasteboard::Item>> PortalPasteboard::items() const
{
    const Limits limits{readMaxBytes, readMaxMs};
    const Reading reading = co_await readAll(limits);
    // The shortfall is dropped here; a caller that must know whether the snapshot is complete
    // needs readAll().
    co_return reading.items;
}

QCoro::Task<std::optional<QByteArray>> PortalPasteboard::formatData(QString format) const
{
    if (!isAvailable())
        co_return std::nullopt;
    if (m_ownsClipboard)
        co_return ownFormat(format);
    if (!m_offered.contains(format))
        co_return std::nullopt;
    co_return co_await readOneFormat(format);
}

QCoro::Task<QString> PortalPasteboard::text() const
{
    if (!isAvailable())
        co_return QString();
    if (m_ownsClipboard)
        co_return textOf(m_ownItem);
    // Only the first offered type in textFormats() order is read. If that read fails the result is
    // empty, and no other type is tried.
    for (const QString& type : textFormats())
        if (m_offered.contains(type)) {
            const std::optional<QByteArray> bytes = co_await readOneFormat(type);
            co_return bytes ? QString::fromUtf8(*bytes) : QString();
        }
    co_return QString();
}

void PortalPasteboard::offer(const Item& item)
{
    if (!isAvailable()) {
        qCWarning(lcPlatformPortal) << "Cannot set the clipboard: no clipboard access";
        return;
    }
    QStringList types;
    // A type that occurs twice is announced once, and ownFormat() then serves its first entry.
    for (const Format& format : item)
        if (!types.contains(format.first))
            types.append(format.first);
    // The state is set before the call goes out, so a transfer request that follows finds the
    // item. Nothing waits for the answer to SetSelection.
    m_ownItem = item;
    m_ownsClipboard = true;
    m_offered.clear();
    m_deliveries = 0;
    ++m_changeCount;
    m_bus.asyncCall(clipboardCall(QStringLiteral("SetSelection"),
                                  {QVariantMap{{QStringLiteral("mime_types"), types}}}));
}

void PortalPasteboard::writeItems(const QList<Item>& items)
{
    // One selection holds one item, so items after the first are not offered.
    offer(items.isEmpty() ? Item() : items.first());
}

void PortalPasteboard::writeTextItem(const Item& item)
{
    offer(withTextUnderEveryType(item));
}

void PortalPasteboard::setText(const QString& text)
{
    writeTextItem(Item{Format{QStringLiteral("text/plain;charset=utf-8"), text.toUtf8()}});
}

void PortalPasteboard::clear()
{
    // Takes ownership with an empty item and no types, so later reads here answer from that empty
    // item.
    offer({});
}
