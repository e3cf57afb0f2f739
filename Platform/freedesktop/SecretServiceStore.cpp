#include "SecretServiceStore.h"

// GLib headers use "signals" as an identifier, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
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

SecretStore& SecretStore::shared()
{
    static SecretServiceStore* instance = new SecretServiceStore;
    return *instance;
}

QString SecretServiceStore::read(const QString& service, const QString& account)
{
    ErrorHolder e;
    const Attributes attrs = attributes(service, account);
    GList* items = secret_service_search_sync(
        nullptr, schema(), attrs.get(),
        SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr, &e.error);
    if (e.error) {
        m_lastError = unavailable(e.error);
        return {};
    }
    QString result;
    bool lockedOnly = items != nullptr;
    for (GList* l = items; l; l = l->next) {
        auto* item = static_cast<SecretItem*>(l->data);
        if (secret_item_get_locked(item))
            continue;
        lockedOnly = false;
        if (SecretValue* value = secret_item_get_secret(item)) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value, &length);
            result = QString::fromUtf8(bytes, qsizetype(length));
            secret_value_unref(value);
            break;
        }
    }
    g_list_free_full(items, g_object_unref);
    m_lastError = lockedOnly ? QStringLiteral("The desktop keyring is locked.") : QString();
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
