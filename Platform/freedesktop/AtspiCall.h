#pragma once
// What every libatspi caller here needs: one owned GObject reference, a failed call's GError
// freed, and the one-time connection to the accessibility bus.

#include <QString>

// libatspi's headers use `signals` as an identifier, which Qt defines as a keyword.
#undef signals
#include <atspi/atspi.h>

namespace AtspiCall {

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
inline bool failed(GError*& error)
{
    if (!error)
        return false;
    g_error_free(error);
    error = nullptr;
    return true;
}

// Takes a string libatspi allocated (null: empty).
inline QString takeString(gchar* text)
{
    const QString value = QString::fromUtf8(text ? text : "");
    g_free(text);
    return value;
}

// Connects this process to the accessibility bus, once; false (and a warning, once) when it is
// not available.
bool connect();

} // namespace AtspiCall
