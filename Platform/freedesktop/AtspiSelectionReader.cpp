#include "Platform/freedesktop/AtspiSelectionReader.h"

#include "Platform/LogCategories.h"
#include "Platform/Workspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>

// libatspi's headers use `signals` as an identifier, which Qt defines as a keyword.
#undef signals
#include <atspi/atspi.h>

namespace {

// Owns one GObject reference.
template <typename T> struct Ref {
    T* p = nullptr;
    explicit Ref(T* object = nullptr) : p(object) {}
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref()
    {
        if (p)
            g_object_unref(p);
    }
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// A failed call: libatspi reports it through a GError, which is freed here.
bool failed(GError*& error)
{
    if (!error)
        return false;
    g_error_free(error);
    error = nullptr;
    return true;
}

bool ensureInitialised()
{
    static const bool ready = [] {
        const int status = atspi_init();
        // 0: connected now, 1: already connected by someone else in this process.
        if (status != 0 && status != 1) {
            qCWarning(lcPlatformAccessibility,
                      "The accessibility bus is not available (atspi_init %d)", status);
            return false;
        }
        atspi_set_timeout(AtspiSelectionReader::callTimeoutMs, AtspiSelectionReader::callTimeoutMs);
        return true;
    }();
    return ready;
}

bool hasState(AtspiAccessible* accessible, AtspiStateType state)
{
    Ref<AtspiStateSet> set(atspi_accessible_get_state_set(accessible));
    return set && atspi_state_set_contains(set.get(), state);
}

class FocusSearch {
public:
    explicit FocusSearch(const QElapsedTimer& clock) : m_clock(clock) {}

    bool expired() const { return m_clock.elapsed() > AtspiSelectionReader::searchBudgetMs; }

    // The focused descendant of `node` (or node itself), with a reference, or null. Large
    // containers that manage their own descendants (tables, lists) are not entered: a focused
    // text control does not hide in them, and they can have thousands of children.
    AtspiAccessible* find(AtspiAccessible* node, int depth)
    {
        if (expired() || ++m_visited > maxNodes || depth > maxDepth)
            return nullptr;
        Ref<AtspiStateSet> set(atspi_accessible_get_state_set(node));
        if (!set)
            return nullptr;
        if (atspi_state_set_contains(set.get(), ATSPI_STATE_FOCUSED))
            return static_cast<AtspiAccessible*>(g_object_ref(node));
        if (atspi_state_set_contains(set.get(), ATSPI_STATE_MANAGES_DESCENDANTS))
            return nullptr;
        if (depth > 0 && !atspi_state_set_contains(set.get(), ATSPI_STATE_SHOWING))
            return nullptr;
        GError* error = nullptr;
        const int count = atspi_accessible_get_child_count(node, &error);
        if (failed(error))
            return nullptr;
        for (int i = 0; i < count && !expired(); ++i) {
            Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(node, i, &error));
            if (failed(error) || !child)
                continue;
            if (AtspiAccessible* found = find(child.get(), depth + 1))
                return found;
        }
        return nullptr;
    }

private:
    static constexpr int maxNodes = 3000;
    static constexpr int maxDepth = 64;
    const QElapsedTimer& m_clock;
    int m_visited = 0;
};

std::optional<QString> selectedTextOf(AtspiAccessible* accessible)
{
    Ref<AtspiText> text(atspi_accessible_get_text_iface(accessible));
    if (!text)
        return std::nullopt;
    GError* error = nullptr;
    const int selections = atspi_text_get_n_selections(text.get(), &error);
    if (failed(error))
        return std::nullopt;
    if (selections <= 0)
        return QString();
    // Several ranges (a selection spanning several objects, or a multiple selection): the first
    // range alone would be only part of what the user selected.
    if (selections > 1)
        return std::nullopt;
    AtspiRange* range = atspi_text_get_selection(text.get(), 0, &error);
    if (failed(error) || !range)
        return std::nullopt;
    const int start = range->start_offset;
    const int end = range->end_offset;
    g_free(range);
    if (end <= start)
        return QString();
    gchar* chars = atspi_text_get_text(text.get(), start, end, &error);
    if (failed(error) || !chars)
        return std::nullopt;
    const QString result = QString::fromUtf8(chars);
    g_free(chars);
    return result;
}

} // namespace

AtspiSelectionReader::AtspiSelectionReader(Workspace* workspace) : m_workspace(workspace) {}

std::optional<QString> AtspiSelectionReader::focusedSelectedText()
{
    m_password = false;
    const qint64 ownPid = QCoreApplication::applicationPid();
    qint64 targetPid = 0;
    if (m_workspace) {
        if (const auto front = m_workspace->frontmostApplication())
            targetPid = front->processId;
    }
    // Our own accessibles are served by this very thread, which is about to block on the call.
    if (targetPid == ownPid)
        return std::nullopt;
    if (!ensureInitialised())
        return std::nullopt;

    QElapsedTimer clock;
    clock.start();
    FocusSearch search(clock);
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return std::nullopt;
    GError* error = nullptr;
    const int applications = atspi_accessible_get_child_count(desktop.get(), &error);
    if (failed(error))
        return std::nullopt;

    for (int i = 0; i < applications && !search.expired(); ++i) {
        Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
        if (failed(error) || !app)
            continue;
        const qint64 pid = atspi_accessible_get_process_id(app.get(), &error);
        if (failed(error) || pid == ownPid || (targetPid != 0 && pid != targetPid))
            continue;
        // Cached states may lag behind focus changes whose events have not been handled yet.
        atspi_accessible_clear_cache(app.get());
        const int windows = atspi_accessible_get_child_count(app.get(), &error);
        if (failed(error))
            continue;
        for (int w = 0; w < windows && !search.expired(); ++w) {
            Ref<AtspiAccessible> window(atspi_accessible_get_child_at_index(app.get(), w, &error));
            if (failed(error) || !window)
                continue;
            if (!hasState(window.get(), ATSPI_STATE_ACTIVE))
                continue;
            Ref<AtspiAccessible> focused(search.find(window.get(), 0));
            if (!focused)
                continue;
            const AtspiRole role = atspi_accessible_get_role(focused.get(), &error);
            if (failed(error) || role == ATSPI_ROLE_PASSWORD_TEXT) {
                // A password is never read; a failed role query may hide one.
                m_password = true;
                return std::nullopt;
            }
            return selectedTextOf(focused.get());
        }
    }
    return std::nullopt;
}
