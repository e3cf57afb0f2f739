#pragma once
// A desktop whose frontmost application and pointer the test sets; records activations and
// opened links.

#include "Platform/Workspace.h"

#include <QList>
#include <QUrl>

class FakeWorkspace : public Workspace {
public:
    std::optional<RunningApplication> frontmost = RunningApplication{4242, 0x600001, {}};
    QPoint cursor{300, 200};
    QList<RunningApplication> activated;
    QList<QUrl> opened;

    QCoro::Task<std::optional<RunningApplication>> frontmostApplication() const override
    {
        co_return frontmost;
    }
    void activate(const RunningApplication& application) override { activated.append(application); }
    QPoint cursorPosition() const override { return cursor; }
    bool openURL(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
};
