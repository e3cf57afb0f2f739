#pragma once
// The clipboard's holder as the test sets it: the window whose program wrote last.

#include "Platform/ClipboardOwner.h"

class FakeClipboardOwner : public ClipboardOwner {
public:
    quint32 ownerWindow = 0;
    bool isHeldBy(const RunningApplication& application) const override
    {
        return ownerWindow != 0 && ownerWindow == application.window;
    }
};
