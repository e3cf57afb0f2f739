#pragma once
// The PRIMARY selection read over a connection of its own, so that a slow or hung owner costs a
// bounded wait and Qt's clipboard is not involved; the owner's process comes from the
// X-Resource extension (or, without it, the owner's _NET_WM_PID).

#include "Platform/PrimarySelection.h"

struct xcb_connection_t;

class X11PrimarySelection : public PrimarySelection {
public:
    X11PrimarySelection();
    ~X11PrimarySelection() override;

    // The owner has this long to deliver the text.
    static constexpr int answerTimeoutMs = 300;

    QCoro::Task<std::optional<PrimaryText>> read() override;

private:
    bool connect();
    quint32 owner() const;

    xcb_connection_t* m_connection = nullptr;
    quint32 m_window = 0;
    quint32 m_primary = 0;
    quint32 m_utf8 = 0;
    quint32 m_property = 0;
    quint32 m_incr = 0;
};
