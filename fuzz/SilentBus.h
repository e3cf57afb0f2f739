#pragma once
// A notification bus that goes nowhere, for fuzzing the hub's handlers without a session bus.

#include "Platform/NotificationBus.h"

class SilentBus : public NotificationBus {
public:
    void addObserver(QObject*, const QString&, Handler) override {}
    void removeObserver(QObject*) override {}
    void post(const QString&, const QVariantMap&) override {}
    bool claimName(const QString&) override { return true; }
    bool hasOwner(const QString&) const override { return false; }
};
