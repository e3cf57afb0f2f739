#pragma once
// The application's entry among the programs the desktop starts when the user logs in.
// Main thread only; the state lives in the system, never in memory.

#include <QString>

class LoginItem {
public:
    virtual ~LoginItem() = default;

    // Whether the desktop will start the application at the next login.
    virtual bool isEnabled() const = 0;
    // Adds (on) or removes (off) the entry. False with a description in `error` when the
    // system refused; the state is then whatever isEnabled() reports.
    virtual bool setEnabled(bool on, QString* error) = 0;
};
