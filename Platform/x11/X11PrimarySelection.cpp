#include "Platform/x11/X11PrimarySelection.h"

#include "Platform/LogCategories.h"
#include "Platform/PasswordManagerHint.h"
#include "Platform/ReadableWait.h"
#include "Platform/x11/X11WindowProcess.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>

#include <algorithm>
#include <cstring>

#include <xcb/xcb.h>

namespace {

quint32 internAtom(xcb_connection_t* c, const char* name)
{
    auto* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name), nullptr);
    if (!reply)
        return 0;
    const quint32 atom = reply->atom;
    free(reply);
    return atom;
}

// A window property as the owner left it: its type, unit size and bytes.
struct PropertyValue {
    quint32 type = XCB_NONE;
    quint8 format = 0;
    QByteArray bytes;
};

// Reads and deletes a property of `window`, up to `maxUnits` 32-bit units; none when it cannot be
// read.
std::optional<PropertyValue> takeProperty(xcb_connection_t* c, quint32 window, quint32 property,
                                          quint32 maxUnits)
{
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, maxUnits),
        nullptr);
    if (!reply)
        return std::nullopt;
    PropertyValue value{reply->type, reply->format,
                        QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                                   xcb_get_property_value_length(reply))};
    free(reply);
    return value;
}

// Whether a TARGETS answer lists `target`.
bool listsTarget(const PropertyValue& targets, quint32 target)
{
    if (targets.type != XCB_ATOM_ATOM || targets.format != 32)
        return false;
    for (qsizetype offset = 0; offset + 4 <= targets.bytes.size(); offset += 4) {
        quint32 atom = 0;
        std::memcpy(&atom, targets.bytes.constData() + offset, sizeof atom);
        if (atom == target)
            return true;
    }
    return false;
}

// Waits until the owner has answered each of `targets` on `requestor`, or `clock` reaches the
// read's time limit. Each answer lands in `delivered`: true when the owner converted the target,
// false when it refused. False when an answer is missing.
QCoro::Task<bool> awaitAnswers(xcb_connection_t* c, quint32 requestor, quint32 selection,
                               QList<quint32> targets, QHash<quint32, bool>* delivered,
                               const QElapsedTimer* clock)
{
    const auto allAnswered = [&targets, delivered] {
        return std::all_of(targets.cbegin(), targets.cend(),
                           [delivered](quint32 target) { return delivered->contains(target); });
    };
    const int limitMs = X11PrimarySelection::answerTimeoutMs;
    while (!allAnswered() && clock->elapsed() < limitMs && !xcb_connection_has_error(c)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            if ((event->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                if (notify->requestor == requestor && notify->selection == selection &&
                    targets.contains(notify->target))
                    delivered->insert(notify->target, notify->property != XCB_NONE);
            }
            free(event);
        }
        // Woken by the answer itself: the events the polls above took are all handled, so the
        // next one makes the connection readable.
        const qint64 left = limitMs - clock->elapsed();
        if (!allAnswered() && left > 0)
            co_await waitUntilReadable(xcb_get_file_descriptor(c), std::chrono::milliseconds(left));
    }
    co_return allAnswered();
}

} // namespace

X11PrimarySelection::X11PrimarySelection() = default;

X11PrimarySelection::~X11PrimarySelection()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11PrimarySelection::connect()
{
    if (m_connection && !xcb_connection_has_error(m_connection))
        return true;
    if (m_connection) {
        // The server went away; a later read may find a new one.
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(c);
        return false;
    }
    m_connection = c;
    // An unmapped window of our own to receive the converted text on.
    m_window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, it.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    m_primary = XCB_ATOM_PRIMARY;
    m_utf8 = internAtom(c, "UTF8_STRING");
    m_property = internAtom(c, "_VELLOBY_PRIMARY");
    m_incr = internAtom(c, "INCR");
    m_targets = internAtom(c, "TARGETS");
    m_targetsProperty = internAtom(c, "_VELLOBY_PRIMARY_TARGETS");
    m_hint = internAtom(c, PasswordManagerHint::format().toLatin1().constData());
    m_hintProperty = internAtom(c, "_VELLOBY_PRIMARY_HINT");
    xcb_flush(c);
    return true;
}

quint32 X11PrimarySelection::owner() const
{
    auto* reply = xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_primary), nullptr);
    if (!reply)
        return XCB_NONE;
    const quint32 window = reply->owner;
    free(reply);
    return window;
}

void X11PrimarySelection::request(quint32 target, quint32 property)
{
    xcb_delete_property(m_connection, m_window, property);
    xcb_convert_selection(m_connection, m_window, m_primary, target, property, XCB_CURRENT_TIME);
    xcb_flush(m_connection);
}

QCoro::Task<std::optional<PrimaryText>> X11PrimarySelection::read()
{
    if (!connect())
        co_return std::nullopt;
    xcb_connection_t* c = m_connection;
    const quint32 ownerBefore = owner();
    if (ownerBefore == XCB_NONE)
        co_return std::nullopt;
    const qint64 pid = X11WindowProcess::processOf(c, ownerBefore);

    // Events of earlier, abandoned reads must not be taken for this one's answer.
    while (xcb_generic_event_t* stale = xcb_poll_for_event(c))
        free(stale);
    QElapsedTimer clock;
    clock.start();
    // The text and the list of targets are asked for together: the list tells whether the owner
    // offers a password manager's mark. An owner that leaves either unanswered gives nothing.
    request(m_utf8, m_property);
    request(m_targets, m_targetsProperty);
    QHash<quint32, bool> delivered;
    const QList<quint32> textAndTargets{m_utf8, m_targets};
    if (!co_await awaitAnswers(c, m_window, m_primary, textAndTargets, &delivered, &clock))
        co_return std::nullopt;
    if (!delivered.value(m_utf8))
        co_return std::nullopt;

    // The text of a selection Velloby accepts fits in one property; an incremental transfer
    // means far more than that, and is not taken.
    const std::optional<PropertyValue> text = takeProperty(c, m_window, m_property, 1 << 20);
    if (!text)
        co_return std::nullopt;
    if (text->type == m_incr) {
        qCInfo(lcPlatformX11, "The selection is offered in pieces (very large); it is not read");
        co_return std::nullopt;
    }
    if (text->type != m_utf8 || text->format != 8)
        co_return std::nullopt;
    PrimaryText result{QString::fromUtf8(text->bytes), pid};

    const std::optional<PropertyValue> targets =
        delivered.value(m_targets) ? takeProperty(c, m_window, m_targetsProperty, 1024)
                                   : std::nullopt;
    if (m_hint != XCB_NONE && targets && listsTarget(*targets, m_hint)) {
        request(m_hint, m_hintProperty);
        const QList<quint32> hintOnly{m_hint};
        // An owner that offers the mark but refuses to hand it over counts as marked; one that
        // does not answer in time gives nothing, as for the text.
        if (!co_await awaitAnswers(c, m_window, m_primary, hintOnly, &delivered, &clock))
            co_return std::nullopt;
        const std::optional<PropertyValue> hint =
            delivered.value(m_hint) ? takeProperty(c, m_window, m_hintProperty, 64) : std::nullopt;
        result.markedSecret = !hint || PasswordManagerHint::marksSecret(hint->bytes);
    }

    // A selection that changed hands meanwhile may be anyone's.
    if (owner() != ownerBefore)
        co_return std::nullopt;
    co_return result;
}
