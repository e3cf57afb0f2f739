#pragma once
// Workspace pinning that records which windows were asked to show on every workspace.

#include "Platform/StickyWindows.h"

#include <QList>
#include <QPointer>
#include <QWindow>

class FakeStickyWindows : public StickyWindows {
public:
    QList<QPointer<QWindow>> pinned;

    void showOnAllWorkspaces(QWindow* window) override { pinned.append(window); }
};
