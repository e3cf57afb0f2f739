#pragma once
// The clipboard's holder as the test sets it: the window whose program wrote last.

#include "Platform/ClipboardOwner.h"

class FakeClipboardOwner : public ClipboardOwner {
public:
    quint64 ownerWindow = 0;
    QCoro::Task<bool> isHeldBy(RunningApplication application) const override
    {
        co_return ownerWindow != 0 && ownerWindow == application.window;
    }
};
