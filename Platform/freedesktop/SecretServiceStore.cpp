#include "Platform/freedesktop/SecretServiceStore.h"

// GLib headers use "signals" as an identifier, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
// The item-path calls (two D-Bus round trips for a read, no item proxies) are marked unstable
// in libsecret's headers but have not changed since they appeared.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <memory>

// The calls below are synchronous D-Bus round trips to the keyring daemon (about a millisecond
// each). Reads never ask to unlock a locked keyring: an unlock prompt would hold the caller
// until the user answers it, so a locked keyring reads as empty with a reason instead.

namespace {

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

Attributes attributes(const QString& service, const QString& account)
{
    Attributes table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(table.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
    g_hash_table_insert(table.get(), g_strdup("account"), g_strdup(account.toUtf8().constData()));
    return table;
}

QString unavailable(GError* error)
{
    const QString reason = error && error->message ? QString::fromUtf8(error->message)
                                                   : QStringLiteral("unknown error");
    return QStringLiteral("The desktop keyring is not available (%1).").arg(reason);
}

// Frees a GError on every path.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
};

} // namespace

QString SecretServiceStore::read(const QString& service, const QString& account)
{
    ErrorHolder e;
    // The connection to the service is opened once and shared by libsecret afterwards.
    SecretService* secrets =
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &e.error);
    if (!secrets) {
        m_lastError = unavailable(e.error);
        return {};
    }
    const Attributes attrs = attributes(service, account);
    gchar** unlocked = nullptr;
    gchar** locked = nullptr;
    const gboolean searched = secret_service_search_for_dbus_paths_sync(
        secrets, schema(), attrs.get(), nullptr, &unlocked, &locked, &e.error);
    QString result;
    if (!searched || e.error) {
        m_lastError = unavailable(e.error);
    } else if (unlocked && unlocked[0]) {
        SecretValue* value =
            secret_service_get_secret_for_dbus_path_sync(secrets, unlocked[0], nullptr, &e.error);
        if (value) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            result = QString::fromUtf8(bytes, qsizetype(length));
            secret_value_unref(value);
            m_lastError.clear();
        } else {
            m_lastError = unavailable(e.error);
        }
    } else if (locked && locked[0]) {
        m_lastError = QStringLiteral("The desktop keyring is locked.");
    } else {
        m_lastError.clear();
    }
    g_strfreev(unlocked);
    g_strfreev(locked);
    g_object_unref(secrets);
    return result;
}

bool SecretServiceStore::remove(const QString& service, const QString& account)
{
    ErrorHolder e;
    const Attributes attrs = attributes(service, account);
    secret_service_clear_sync(nullptr, schema(), attrs.get(), nullptr, &e.error);
    if (e.error) {
        m_lastError = unavailable(e.error);
        return false;
    }
    m_lastError.clear();
    return true;
}

bool SecretServiceStore::replace(const QString& service, const QString& account,
                                 const QString& secret, const QString& label)
{
    // Items with these attributes may sit in other collections too; clear them all so that
    // exactly one secret answers for service and account.
    if (!remove(service, account))
        return false;
    ErrorHolder e;
    const Attributes attrs = attributes(service, account);
    QByteArray bytes = secret.toUtf8();
    SecretValue* value = secret_value_new(bytes.constData(), bytes.size(), "text/plain");
    const gboolean stored =
        secret_service_store_sync(nullptr, schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                  label.toUtf8().constData(), value, nullptr, &e.error);
    secret_value_unref(value);
    bytes.fill('\0');
    if (!stored || e.error) {
        m_lastError = unavailable(e.error);
        return false;
    }
    m_lastError.clear();
    return true;
}
