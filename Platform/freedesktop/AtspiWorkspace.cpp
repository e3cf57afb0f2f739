/*
 * Finds the active window by walking the accessibility tree from the desktop through its
 * applications to their windows, and reports the first window whose state set contains ACTIVE. The
 * coroutine entry point never suspends: it runs the same synchronous walk on the calling thread.
 * An application or window that fails to answer is passed over, so one broken program does not end
 * the search.
 */
#include "Platform/freedesktop/AtspiWorkspace.h"

#include "Platform/LogCategories.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QHash>

// Last: it undefines Qt's `signals` keyword for libatspi.
#include "Platform/freedesktop/AtspiCall.h"

using AtspiCall::failed;
using AtspiCall::takeString;
using AtspiCall::Ref;

// The newline keeps the two parts apart, so "ab" + "c" and "a" + "bc" hash different text. The
// fixed seed gives the same pair the same id on each call.
quint32 AtspiWorkspace::windowId(const QString& busName, const QString& objectPath)
{
    const quint32 hash = quint32(qHash(busName + u'\n' + objectPath, 0x5eed));
    return hash == 0 ? 1 : hash;
}

QCoro::Task<std::optional<RunningApplication>> AtspiWorkspace::frontmostApplication() const
{
    co_return activeApplication();
}

std::optional<RunningApplication> AtspiWorkspace::activeApplication() const
{
    if (!AtspiCall::connect())
        return std::nullopt;
    // Set before the first request of the walk, because the time-out applies to the calls made
    // after it.
    atspi_set_timeout(callTimeoutMs, callTimeoutMs);
    const qint64 ownPid = QCoreApplication::applicationPid();
    QElapsedTimer clock;
    clock.start();
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return std::nullopt;
    GError* error = nullptr;
    const int applications = atspi_accessible_get_child_count(desktop.get(), &error);
    if (failed(error))
        return std::nullopt;
    // The budget is checked only between steps and does not interrupt a call: an application begun
    // at 399 ms may still overrun by its own time-outs.
    for (int i = 0; i < applications && clock.elapsed() < searchBudgetMs; ++i) {
        Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
        if (failed(error) || !app)
            continue;
        // This process is skipped, so its own active window is never reported as the frontmost
        // one.
        const qint64 pid = atspi_accessible_get_process_id(app.get(), &error);
        if (failed(error) || pid == ownPid)
            continue;
        // libatspi caches what it has read; without this, the states below could date from an
        // earlier search.
        atspi_accessible_clear_cache(app.get());
        const int windows = atspi_accessible_get_child_count(app.get(), &error);
        if (failed(error))
            continue;
        for (int w = 0; w < windows && clock.elapsed() < searchBudgetMs; ++w) {
            Ref<AtspiAccessible> window(atspi_accessible_get_child_at_index(app.get(), w, &error));
            if (failed(error) || !window)
                continue;
            Ref<AtspiStateSet> states(atspi_accessible_get_state_set(window.get()));
            if (!states || !atspi_state_set_contains(states.get(), ATSPI_STATE_ACTIVE))
                continue;
            // A failed name read does not reject the window; process id and window id still
            // identify it.
            const QString name = takeString(atspi_accessible_get_name(app.get(), &error));
            failed(error);
            // The window's accessible is its application's bus name and its object path.
            const AtspiObject& object = window.get()->parent;
            const QString bus = QString::fromUtf8(object.app && object.app->bus_name ? object.app->bus_name : "");
            const QString path = QString::fromUtf8(object.path ? object.path : "");
            // Without an object path there is nothing to derive a window id from, so the next
            // window is tried.
            if (path.isEmpty())
                continue;
            RunningApplication front;
            front.processId = pid;
            front.window = windowId(bus, path);
            // For an application called "Text Editor" this holds "text editor" and "Text Editor".
            front.windowClass = {name.toLower(), name};
            return front;
        }
    }
    return std::nullopt;
}

void AtspiWorkspace::activate(const RunningApplication&) {}

QPoint AtspiWorkspace::cursorPosition() const
{
    return QCursor::pos();
}

bool AtspiWorkspace::openURL(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}
