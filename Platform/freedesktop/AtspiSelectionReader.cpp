#include "Platform/freedesktop/AtspiSelectionReader.h"

#include "Platform/LogCategories.h"
#include "Platform/Workspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <utility>

// Last: it undefines Qt's `signals` keyword for libatspi.
#include "Platform/freedesktop/AtspiCall.h"

namespace {

using AtspiCall::failed;
using AtspiCall::Ref;

bool ensureInitialised()
{
    static const bool ready = [] {
        if (!AtspiCall::connect())
            return false;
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

bool hasTextInterface(AtspiAccessible* accessible)
{
    Ref<AtspiText> text(atspi_accessible_get_text_iface(accessible));
    return bool(text);
}

// Finds the focused control of one window. A focused node without text (a tab of an editor's
// tab bar, a button) does not end the search: the text view that has the focus may be inside it
// or after it. The first pass enters only what is showing (closed menus and hidden pages are
// large); where it finds no focused text, a second pass enters everything, since some toolkits
// leave the showing state off ancestors of views that are on screen.
class FocusSearch {
public:
    explicit FocusSearch(const QElapsedTimer& clock) : m_clock(clock) {}

    bool expired() const { return m_clock.elapsed() > AtspiSelectionReader::searchBudgetMs; }
    int visited() const { return m_visited; }

    // The focused text control under `window` (or, when none has text, the first focused node),
    // with a reference, or null.
    AtspiAccessible* find(AtspiAccessible* window)
    {
        m_textFocus.reset();
        m_anyFocus.reset();
        // The collection keeps nothing when it finds nothing: the walk starts clean.
        m_viaCollection = askCollection(window);
        if (!m_viaCollection)
            walk(window);
        if (m_textFocus)
            return m_textFocus.take();
        return m_anyFocus.take();
    }

    // True when the last find was answered by the application's own search.
    bool answeredByCollection() const { return m_viaCollection; }

private:
    struct Held {
        AtspiAccessible* p = nullptr;
        ~Held() { reset(); }
        void reset()
        {
            if (p)
                g_object_unref(p);
            p = nullptr;
        }
        AtspiAccessible* take() { return std::exchange(p, nullptr); }
        explicit operator bool() const { return p != nullptr; }
    };
    enum class Pass { Showing, Everything };

    // Takes one focused node the search came across: a text control ends the search.
    bool consider(AtspiAccessible* node)
    {
        if (hasTextInterface(node)) {
            m_textFocus.p = static_cast<AtspiAccessible*>(g_object_ref(node));
            return true;
        }
        if (!m_anyFocus)
            m_anyFocus.p = static_cast<AtspiAccessible*>(g_object_ref(node));
        return false;
    }

    // One request instead of a walk of several calls per node: toolkits that serve the
    // collection interface search their own tree for the focused nodes. False when the window
    // cannot answer that way or names no focused node, and the walk has to look.
    bool askCollection(AtspiAccessible* window)
    {
        AtspiCollection* collection = atspi_accessible_get_collection_iface(window);
        if (!collection)
            return false;
        Ref<AtspiStateSet> focused(atspi_state_set_new(nullptr));
        atspi_state_set_add(focused.get(), ATSPI_STATE_FOCUSED);
        Ref<AtspiMatchRule> rule(atspi_match_rule_new(
            focused.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL,
            nullptr, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, false));
        GError* error = nullptr;
        GArray* matches = atspi_collection_get_matches(
            collection, rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, maxFocusedNodes, true,
            &error);
        g_object_unref(collection);
        if (failed(error) || !matches)
            return false;
        bool foundText = false;
        for (guint i = 0; i < matches->len; ++i) {
            Ref<AtspiAccessible> node(g_array_index(matches, AtspiAccessible*, i));
            ++m_visited;
            if (!foundText && node)
                foundText = consider(node.get());
        }
        g_array_free(matches, true);
        return m_textFocus || m_anyFocus;
    }

    void walk(AtspiAccessible* window)
    {
        Ref<AtspiStateSet> set(atspi_accessible_get_state_set(window));
        if (set && !visit(window, set.get(), 0, Pass::Showing))
            visit(window, set.get(), 0, Pass::Everything);
    }

    // True once the search is over: a focused text control was found, or the budget is spent.
    bool visit(AtspiAccessible* node, AtspiStateSet* states, int depth, Pass pass)
    {
        if (expired() || ++m_visited > maxNodes)
            return true;
        if (depth > maxDepth)
            return false;
        if (atspi_state_set_contains(states, ATSPI_STATE_FOCUSED) && consider(node))
            return true;
        // Containers that manage their own descendants (tables, lists, documents of thousands of
        // cells) are not entered: a focused text control does not hide in them.
        if (atspi_state_set_contains(states, ATSPI_STATE_MANAGES_DESCENDANTS))
            return false;
        GError* error = nullptr;
        const int count = atspi_accessible_get_child_count(node, &error);
        if (failed(error) || count <= 0)
            return false;
        for (int i = 0; i < count; ++i) {
            if (expired())
                return true;
            Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(node, i, &error));
            if (failed(error) || !child)
                continue;
            Ref<AtspiStateSet> childStates(atspi_accessible_get_state_set(child.get()));
            if (!childStates)
                continue;
            if (pass == Pass::Showing &&
                !atspi_state_set_contains(childStates.get(), ATSPI_STATE_SHOWING))
                continue;
            if (visit(child.get(), childStates.get(), depth + 1, pass))
                return true;
        }
        return false;
    }

    // A window of a large document application can hold thousands of accessibles; past these
    // bounds the caller's other ways of reading are faster than walking on.
    static constexpr int maxNodes = 800;
    static constexpr int maxDepth = 64;
    // Normally one node has the focus; a few more leave room for stale states of a toolkit.
    static constexpr int maxFocusedNodes = 4;
    const QElapsedTimer& m_clock;
    int m_visited = 0;
    bool m_viaCollection = false;
    Held m_textFocus;
    Held m_anyFocus;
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

void AtspiSelectionReader::prepare()
{
    if (!ensureInitialised())
        return;
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    GError* error = nullptr;
    if (desktop)
        (void)atspi_accessible_get_child_count(desktop.get(), &error);
    failed(error);
}

QCoro::Task<std::optional<QString>> AtspiSelectionReader::focusedSelectedText()
{
    m_password = false;
    qint64 targetPid = 0;
    if (m_workspace) {
        const std::optional<RunningApplication> front = co_await m_workspace->frontmostApplication();
        if (front)
            targetPid = front->processId;
    }
    co_return selectedTextIn(targetPid);
}

std::optional<QString> AtspiSelectionReader::selectedTextIn(qint64 targetPid)
{
    m_password = false;
    const qint64 ownPid = QCoreApplication::applicationPid();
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
            Ref<AtspiAccessible> focused(search.find(window.get()));
            qCDebug(lcPlatformAccessibility, "Focus search (%s): %d accessibles in %lld ms",
                    search.answeredByCollection() ? "collection" : "walk", search.visited(),
                    qlonglong(clock.elapsed()));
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
