#pragma once
// The PRIMARY selection read over a connection of its own, so that a slow or hung owner costs a
// bounded wait and Qt's clipboard is not involved; the owner's process comes from the
// X-Resource extension (or, without it, the owner's _NET_WM_PID). The owner's list of targets
// tells whether a password manager marked the text as a secret.

#include "Platform/PrimarySelection.h"

struct xcb_connection_t;

class X11PrimarySelection : public PrimarySelection {
public:
    X11PrimarySelection();
    ~X11PrimarySelection() override;

    // The owner has this long to deliver the text, its targets and the secret mark together.
    static constexpr int answerTimeoutMs = 300;

    QCoro::Task<std::optional<PrimaryText>> read() override;

private:
    bool connect();
    quint32 owner() const;
    // Asks the owner to put the selection as `target` into `property` of our window.
    void request(quint32 target, quint32 property);

    xcb_connection_t* m_connection = nullptr;
    quint32 m_window = 0;
    quint32 m_primary = 0;
    quint32 m_utf8 = 0;
    quint32 m_property = 0;
    quint32 m_incr = 0;
    quint32 m_targets = 0;
    quint32 m_targetsProperty = 0;
    quint32 m_hint = 0;
    quint32 m_hintProperty = 0;
};
