#include "Platform/freedesktop/SecretServiceStore.h"

#include "Platform/freedesktop/GAsyncCall.h"

// GLib headers use "signals" as an identifier, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
// The item-path calls (no item proxies, no extra round trips) are marked unstable in
// libsecret's headers but have not changed since they appeared.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <QScopeGuard>
#include <memory>

// Reads never ask to unlock a locked keyring: an unlock prompt belongs to an explicit user
// action (unlock()), so a locked keyring reads as Locked and the caller decides.

namespace {

// The unlock prompt waits for the user; a service that shows none is still given up on.
constexpr int unlockTimeoutMs = 5 * 60 * 1000;
const char* const defaultCollectionPath = "/org/freedesktop/secrets/aliases/default";

// The generic schema name that command-line tools use too; DONT_MATCH_NAME makes lookups
// match on the two attributes only, so items stored by other tools are found as well.
const SecretSchema* schema()
{
    static const SecretSchema s = [] {
        SecretSchema schema{};
        schema.name = "org.freedesktop.Secret.Generic";
        schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return schema;
    }();
    return &s;
}

struct HashTableDeleter {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;
using Properties = std::unique_ptr<GHashTable, HashTableDeleter>;

Attributes attributes(const QString& service, const QString& account)
{
    Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(table.get(), g_strdup("account"), g_strdup(account.toUtf8().constData()));
    return table;
}

struct ObjectDeleter {
    void operator()(gpointer o) const { g_object_unref(o); }
};
using ServiceRef = std::unique_ptr<SecretService, ObjectDeleter>;

// Frees a GError on every path.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
};

// Frees a NULL-terminated path list on every path.
struct PathList {
    gchar** paths = nullptr;
    ~PathList() { g_strfreev(paths); }
    bool isEmpty() const { return !paths || !paths[0]; }
};

SecretStore::Reply failure(const GAsyncCall& call, GError* error)
{
    if (call.timedOut())
        return {SecretStore::Status::Unavailable, {},
                QStringLiteral("The desktop keyring is not answering.")};
    const QString reason = error && error->message ? QString::fromUtf8(error->message)
                                                   : QStringLiteral("unknown error");
    return {SecretStore::Status::Unavailable, {},
            QStringLiteral("The desktop keyring is not available (%1).").arg(reason)};
}

SecretStore::Reply lockedReply()
{
    return {SecretStore::Status::Locked, {}, QStringLiteral("The desktop keyring is locked.")};
}

// The D-Bus properties of a new item: its label, and its attributes with the schema's name, as
// libsecret's own store writes them. Keys are static strings; values are owned by the table.
Properties itemProperties(const QString& service, const QString& account, const QByteArray& label)
{
    GVariantBuilder fields;
    g_variant_builder_init(&fields, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&fields, "{ss}", "service", service.toUtf8().constData());
    g_variant_builder_add(&fields, "{ss}", "account", account.toUtf8().constData());
    g_variant_builder_add(&fields, "{ss}", "xdg:schema", schema()->name);
    Properties properties(g_hash_table_new_full(g_str_hash, g_str_equal, nullptr,
                                                reinterpret_cast<GDestroyNotify>(g_variant_unref)));
    g_hash_table_insert(properties.get(), const_cast<gchar*>("org.freedesktop.Secret.Item.Label"),
                        g_variant_ref_sink(g_variant_new_string(label.constData())));
    g_hash_table_insert(properties.get(),
                        const_cast<gchar*>("org.freedesktop.Secret.Item.Attributes"),
                        g_variant_ref_sink(g_variant_builder_end(&fields)));
    return properties;
}

// A default collection that is locked or not there yet: libsecret's own store unlocks or
// creates it (with the keyring's own prompt) and then stores the item there.
bool needsCollectionPrompt(const GError* error)
{
    return g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ||
           g_error_matches(error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
}

// The connection to the service with an open session; libsecret opens it once and shares it.
QCoro::Task<std::pair<ServiceRef, SecretStore::Reply>> connectService(int timeoutMs)
{
    GAsyncCall call(
        [](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
            secret_service_get(SECRET_SERVICE_OPEN_SESSION, c, cb, data);
        },
        timeoutMs);
    GAsyncResult* result = co_await call.run();
    ErrorHolder e;
    ServiceRef service(secret_service_get_finish(result, &e.error));
    if (!service)
        co_return {nullptr, failure(call, e.error)};
    co_return {std::move(service), SecretStore::Reply{}};
}

struct Search {
    PathList unlocked;
    PathList locked;
    SecretStore::Reply reply;
};

QCoro::Task<std::unique_ptr<Search>> searchPaths(SecretService* service, GHashTable* attrs,
                                                 int timeoutMs)
{
    GAsyncCall call(
        [service, attrs](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
            secret_service_search_for_dbus_paths(service, schema(), attrs, c, cb, data);
        },
        timeoutMs);
    GAsyncResult* result = co_await call.run();
    auto search = std::make_unique<Search>();
    ErrorHolder e;
    if (!secret_service_search_for_dbus_paths_finish(service, result, &search->unlocked.paths,
                                                     &search->locked.paths, &e.error))
        search->reply = failure(call, e.error);
    co_return search;
}

} // namespace

SecretServiceStore::SecretServiceStore(int answerTimeoutMs) : m_timeoutMs(answerTimeoutMs) {}

QCoro::Task<SecretStore::Reply> SecretServiceStore::read(QString service, QString account)
{
    auto [secrets, connected] = co_await connectService(m_timeoutMs);
    if (!secrets)
        co_return connected;
    const Attributes attrs = attributes(service, account);
    const auto search = co_await searchPaths(secrets.get(), attrs.get(), m_timeoutMs);
    if (!search->reply.ok())
        co_return search->reply;
    if (search->unlocked.isEmpty())
        co_return search->locked.isEmpty() ? Reply{} : lockedReply();

    SecretService* raw = secrets.get();
    const QByteArray path(search->unlocked.paths[0]);
    GAsyncCall call(
        [raw, path](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
            secret_service_get_secret_for_dbus_path(raw, path.constData(), c, cb, data);
        },
        m_timeoutMs);
    GAsyncResult* result = co_await call.run();
    ErrorHolder e;
    SecretValue* value = secret_service_get_secret_for_dbus_path_finish(raw, result, &e.error);
    if (!value) {
        // An item that vanished between the search and the read is simply absent.
        if (!e.error)
            co_return Reply{};
        co_return failure(call, e.error);
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    Reply reply;
    reply.secret = QString::fromUtf8(bytes, qsizetype(length));
    secret_value_unref(value);
    co_return reply;
}

QCoro::Task<SecretStore::Reply> SecretServiceStore::remove(QString service, QString account)
{
    auto [secrets, connected] = co_await connectService(m_timeoutMs);
    if (!secrets)
        co_return connected;
    const Attributes attrs = attributes(service, account);
    SecretService* raw = secrets.get();
    GHashTable* table = attrs.get();
    GAsyncCall call(
        [raw, table](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
            secret_service_clear(raw, schema(), table, c, cb, data);
        },
        m_timeoutMs);
    GAsyncResult* result = co_await call.run();
    ErrorHolder e;
    secret_service_clear_finish(raw, result, &e.error);
    if (e.error) {
        if (g_error_matches(e.error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
            co_return lockedReply();
        co_return failure(call, e.error);
    }
    co_return Reply{};
}

QCoro::Task<SecretStore::Reply> SecretServiceStore::replace(QString service, QString account,
                                                            QString secret, QString label)
{
    auto [secrets, connected] = co_await connectService(m_timeoutMs);
    if (!secrets)
        co_return connected;
    SecretService* raw = secrets.get();
    // Items with these attributes may sit in other collections too. They go only once the new
    // secret is stored, so that a failure on the way leaves the old one where it was; then
    // exactly one secret answers for service and account.
    const Attributes attrs = attributes(service, account);
    const auto earlier = co_await searchPaths(raw, attrs.get(), m_timeoutMs);
    if (!earlier->reply.ok())
        co_return earlier->reply;

    QByteArray bytes = secret.toUtf8();
    SecretValue* value = secret_value_new(bytes.constData(), bytes.size(), "text/plain");
    bytes.fill('\0');
    const auto releaseValue = qScopeGuard([value] { secret_value_unref(value); });
    const QByteArray labelText = label.toUtf8();
    const Properties properties = itemProperties(service, account, labelText);
    GHashTable* props = properties.get();
    // CreateItem with replace: an earlier item of the default collection with the same
    // attributes takes the new secret in place and keeps its path.
    GAsyncCall create(
        [raw, props, value](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
            secret_service_create_item_dbus_path(raw, defaultCollectionPath, props, value,
                                                 SECRET_ITEM_CREATE_REPLACE, c, cb, data);
        },
        m_timeoutMs);
    GAsyncResult* created = co_await create.run();
    ErrorHolder createError;
    gchar* createdPath =
        secret_service_create_item_dbus_path_finish(raw, created, &createError.error);
    const QByteArray storedPath(createdPath);
    g_free(createdPath);
    if (storedPath.isEmpty()) {
        if (!needsCollectionPrompt(createError.error))
            co_return failure(create, createError.error);
        // Stored in a collection that was locked or did not exist: no earlier unlocked item
        // is in it, so every one of them goes below.
        GHashTable* table = attrs.get();
        GAsyncCall store(
            [raw, table, value, &labelText](GCancellable* c, GAsyncReadyCallback cb,
                                            gpointer data) {
                secret_service_store(raw, schema(), table, SECRET_COLLECTION_DEFAULT,
                                     labelText.constData(), value, c, cb, data);
            },
            m_timeoutMs);
        GAsyncResult* result = co_await store.run();
        ErrorHolder e;
        const gboolean stored = secret_service_store_finish(raw, result, &e.error);
        if (!stored || e.error) {
            if (e.error && g_error_matches(e.error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
                co_return lockedReply();
            co_return failure(store, e.error);
        }
    }

    // The new secret is stored; the earlier items other than the one it replaced go now.
    if (earlier->unlocked.isEmpty())
        co_return Reply{};
    for (gchar** path = earlier->unlocked.paths; *path; ++path) {
        const QByteArray oldPath(*path);
        if (oldPath == storedPath)
            continue;
        GAsyncCall drop(
            [raw, oldPath](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
                secret_service_delete_item_dbus_path(raw, oldPath.constData(), c, cb, data);
            },
            m_timeoutMs);
        GAsyncResult* result = co_await drop.run();
        ErrorHolder e;
        secret_service_delete_item_dbus_path_finish(raw, result, &e.error);
        // An item someone else deleted meanwhile is gone all the same.
        if (e.error && !g_error_matches(e.error, SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT))
            co_return failure(drop, e.error);
    }
    co_return Reply{};
}

QCoro::Task<SecretStore::Reply> SecretServiceStore::unlock(QString service, QString account)
{
    auto [secrets, connected] = co_await connectService(m_timeoutMs);
    if (!secrets)
        co_return connected;
    const Attributes attrs = attributes(service, account);
    const auto search = co_await searchPaths(secrets.get(), attrs.get(), m_timeoutMs);
    if (!search->reply.ok())
        co_return search->reply;
    // The locked items themselves, or the collection a new key would go to.
    const gchar* fallback[] = {defaultCollectionPath, nullptr};
    const gchar** paths =
        search->locked.isEmpty() ? fallback : const_cast<const gchar**>(search->locked.paths);
    SecretService* raw = secrets.get();
    GAsyncCall call(
        [raw, paths](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
            secret_service_unlock_dbus_paths(raw, paths, c, cb, data);
        },
        unlockTimeoutMs);
    GAsyncResult* result = co_await call.run();
    ErrorHolder e;
    PathList unlocked;
    const gint count = secret_service_unlock_dbus_paths_finish(raw, result, &unlocked.paths,
                                                               &e.error);
    if (e.error)
        co_return failure(call, e.error);
    if (count <= 0)
        co_return lockedReply();
    co_return Reply{};
}
