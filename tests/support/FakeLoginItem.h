#pragma once
// A login item whose state the test sets; records every change asked for and can refuse.

#include "Platform/LoginItem.h"

#include <QList>

class FakeLoginItem : public LoginItem {
public:
    bool enabled = false;
    bool refuse = false;
    QList<bool> requests;

    bool isEnabled() const override { return enabled; }
    bool setEnabled(bool on, QString* error) override
    {
        requests.append(on);
        if (refuse) {
            if (error)
                *error = QStringLiteral("refused by the test");
            return false;
        }
        enabled = on;
        return true;
    }
};
