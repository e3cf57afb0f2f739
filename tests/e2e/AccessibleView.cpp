/*
 * Reads another process's window through AT-SPI, the accessibility bus. Both public functions take
 * the same path: withWindow finds the showing window by process id and title, walk goes through
 * its tree, and a lambda collects what is wanted. A window that is not found, or a bus that cannot
 * be reached, gives an empty result and no error. Objects and strings from the library are owned
 * here, so they go through Ref or take.
 */
#include "tests/e2e/AccessibleView.h"

#include <atspi/atspi.h>
#include <functional>

namespace {

// Owns one GObject reference and drops it at the end of the scope, on early continue and return
// paths too. Copying is deleted because two owners would unref the same reference twice. Null is
// accepted.
template <typename T> struct Ref {
    T* p = nullptr;
    explicit Ref(T* ptr) : p(ptr) {}
    Ref(const Ref&) = delete;
    ~Ref()
    {
        if (p)
            g_object_unref(p);
    }
    T* get() const { return p; }
    explicit operator bool() const { return p; }
};

// Copies the string and frees the original, so the argument must be one the caller owns. Null, as
// after a failed call, becomes an empty string.
QString take(gchar* chars)
{
    const QString s = QString::fromUtf8(chars ? chars : "");
    g_free(chars);
    return s;
}

bool ensureInit()
{
    // Runs once per process and keeps a failure too, so later calls do not retry. atspi_init
    // returns 1 when already initialised, which is no failure, hence the test for more than 1.
    static const bool ok = [] {
        if (atspi_init() > 1)
            return false;
        atspi_set_timeout(3000, 5000);
        return true;
    }();
    return ok;
}

bool showing(AtspiAccessible* accessible)
{
    Ref<AtspiStateSet> set(atspi_accessible_get_state_set(accessible));
    return set && atspi_state_set_contains(set.get(), ATSPI_STATE_SHOWING);
}

// Calls `visit` with the showing top-level window of the process named `windowName`.
bool withWindow(qint64 pid, const QString& windowName,
                const std::function<void(AtspiAccessible*)>& visit)
{
    if (!ensureInit())
        return false;
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    // One variable serves all the calls below, so an error has to be cleared before the next call
    // gets it.
    GError* error = nullptr;
    const int apps = atspi_accessible_get_child_count(desktop.get(), &error);
    g_clear_error(&error);
    for (int i = 0; i < apps; ++i) {
        Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, &error));
        g_clear_error(&error);
        if (!app)
            continue;
        // The process id comes from the bus, so no other program (this one included) is asked.
        if (atspi_accessible_get_process_id(app.get(), &error) != pid) {
            g_clear_error(&error);
            continue;
        }
        // Without a cache each query goes to the application, so a caller that polls sees the
        // present state and not an earlier answer.
        atspi_accessible_set_cache_mask(app.get(), ATSPI_CACHE_NONE);
        atspi_accessible_clear_cache(app.get());
        const int windows = atspi_accessible_get_child_count(app.get(), &error);
        g_clear_error(&error);
        for (int w = 0; w < windows; ++w) {
            Ref<AtspiAccessible> window(atspi_accessible_get_child_at_index(app.get(), w, &error));
            g_clear_error(&error);
            if (!window || !showing(window.get()))
                continue;
            if (take(atspi_accessible_get_name(window.get(), &error)) != windowName) {
                g_clear_error(&error);
                continue;
            }
            visit(window.get());
            return true;
        }
    }
    return false;
}

// A false from visit skips only the children of that node; its siblings are still visited. The
// depth is tested first, so visit sees depths 0 to 40 and nothing deeper.
void walk(AtspiAccessible* node, int depth, const std::function<bool(AtspiAccessible*, int)>& visit)
{
    if (depth > 40 || !visit(node, depth))
        return;
    GError* error = nullptr;
    const int count = atspi_accessible_get_child_count(node, &error);
    g_clear_error(&error);
    for (int i = 0; i < count; ++i) {
        Ref<AtspiAccessible> child(atspi_accessible_get_child_at_index(node, i, &error));
        g_clear_error(&error);
        if (child)
            walk(child.get(), depth + 1, visit);
    }
}

} // namespace

namespace AccessibleView {

QList<Node> controls(qint64 pid, const QString& windowName)
{
    QList<Node> nodes;
    withWindow(pid, windowName, [&](AtspiAccessible* window) {
        walk(window, 0, [&](AtspiAccessible* node, int depth) {
            GError* error = nullptr;
            Node n;
            n.role = take(atspi_accessible_get_role_name(node, &error));
            g_clear_error(&error);
            n.name = take(atspi_accessible_get_name(node, &error));
            g_clear_error(&error);
            n.showing = showing(node);
            n.depth = depth;
            nodes.append(n);
            return true;
        });
    });
    return nodes;
}

std::optional<TextContent> text(qint64 pid, const QString& windowName, const QString& controlName)
{
    std::optional<TextContent> content;
    withWindow(pid, windowName, [&](AtspiAccessible* window) {
        walk(window, 0, [&](AtspiAccessible* node, int) {
            // Returning false only prunes, so once the text is found this check turns away the
            // nodes still to come.
            if (content)
                return false;
            GError* error = nullptr;
            const QString name = take(atspi_accessible_get_name(node, &error));
            g_clear_error(&error);
            if (name != controlName)
                return true;
            Ref<AtspiText> iface(atspi_accessible_get_text_iface(node));
            // The name alone is not enough: a match without a text interface is passed over and
            // the search goes on below it.
            if (!iface)
                return true;
            TextContent found;
            const int length = atspi_text_get_character_count(iface.get(), &error);
            g_clear_error(&error);
            found.text = take(atspi_text_get_text(iface.get(), 0, length, &error));
            g_clear_error(&error);
            for (int offset = 0; offset < length;) {
                gint start = 0, end = 0;
                GHashTable* attributes =
                    atspi_text_get_attribute_run(iface.get(), offset, FALSE, &start, &end, &error);
                g_clear_error(&error);
                TextRun run{start, end, {}};
                if (attributes) {
                    GHashTableIter it;
                    gpointer key, value;
                    g_hash_table_iter_init(&it, attributes);
                    while (g_hash_table_iter_next(&it, &key, &value))
                        run.attributes.insert(QString::fromUtf8(static_cast<const char*>(key)),
                                              QString::fromUtf8(static_cast<const char*>(value)));
                    g_hash_table_unref(attributes);
                }
                found.runs.append(run);
                // For 9 characters in runs 0-5 and 5-9, offsets 0 and 5 are asked. If the call
                // fails and end stays 0, the step is one character, so the loop still finishes.
                offset = end > offset ? end : offset + 1;
            }
            content = found;
            return false;
        });
    });
    return content;
}

} // namespace AccessibleView
