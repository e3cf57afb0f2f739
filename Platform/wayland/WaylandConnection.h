#pragma once
// Velloby's own connection to the Wayland compositor, apart from Qt's (which Qt 6.4 does not
// share): the globals the compositor offers, listed once, the seat, and event dispatch on the
// main thread through a socket notifier, so it works whichever platform plugin Qt runs on.

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct wl_interface;
class QSocketNotifier;

class WaylandConnection : public QObject {
    Q_OBJECT
public:
    struct Global {
        quint32 name = 0;
        QString interface;
        quint32 version = 0;
    };

    // Connects to $WAYLAND_DISPLAY and lists the globals (one round trip). Check isConnected().
    explicit WaylandConnection(QObject* parent = nullptr);
    ~WaylandConnection() override;

    bool isConnected() const { return m_display != nullptr && !m_broken; }
    wl_display* display() const { return m_display; }
    // The first seat, bound at connection time; null when the compositor has none.
    wl_seat* seat() const { return m_seat; }
    const QList<Global>& globals() const { return m_globals; }
    // The version offered for `interface`, or 0 when the compositor lacks it.
    quint32 version(const QString& interface) const;
    // Binds the global `name` with `interface` (whose own name need not match: protocols with
    // identical wire messages can share generated code) at min(offered, maxVersion). Null when
    // the compositor lacks it.
    void* bind(const QString& name, const wl_interface* interface, quint32 maxVersion) const;

    // Sends queued requests now (also done each time the event loop is about to sleep).
    void flush();
    // Blocks until the compositor has handled every request sent so far. Only for set-up.
    bool roundtrip();

Q_SIGNALS:
    // The compositor closed the connection or reported a protocol error; every object made on
    // it is dead from now on.
    void lost();

private:
    void dispatch();
    void fail(const char* what);

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    wl_seat* m_seat = nullptr;
    bool m_broken = false;
    QList<Global> m_globals;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
