#pragma once
// The text the user selected most recently anywhere on the desktop (on X11 the PRIMARY
// selection) and the process that owns it. Reading it sends no keystroke and leaves the
// clipboard alone. Main thread only.

#include <QCoroTask>
#include <QString>
#include <optional>

struct PrimaryText {
    QString text;
    // The process whose window owns the selection; 0 when that cannot be told.
    qint64 ownerProcessId = 0;
    // The owner marked the text as a password manager's secret (PasswordManagerHint).
    bool markedSecret = false;
    friend bool operator==(const PrimaryText&, const PrimaryText&) = default;
};

class PrimarySelection {
public:
    virtual ~PrimarySelection() = default;

    // The selection's text, owner and secret mark, or none: nobody owns it, the owner offers no
    // text, the owner changed while it was read, or it did not answer within a short, fixed time.
    virtual QCoro::Task<std::optional<PrimaryText>> read() = 0;
};
