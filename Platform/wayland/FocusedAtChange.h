#pragma once
// The window that had the focus when something last changed (the clipboard, the primary
// selection), for the data-control protocol, which names no owner: a copy or a selection
// happens in the focused window. Asking the compositor is a coroutine step; an answer that
// arrives after a newer change is dropped.

#include "Platform/Workspace.h"

#include <coroutine>
#include <functional>
#include <memory>
#include <vector>

class FocusedAtChange {
public:
    // Tells the focused window (none when unknown).
    using FocusedWindow = std::function<QCoro::Task<std::optional<RunningApplication>>()>;

    explicit FocusedAtChange(FocusedWindow focusedWindow);

    // Something changed now; `cleared` when nobody holds it any more.
    void changed(bool cleared);
    // The window found for the last change; none while its answer is still out, or when
    // unknown.
    std::optional<RunningApplication> window() const;
    // The same, once the answer for the last change is in (the question is bounded).
    QCoro::Task<std::optional<RunningApplication>> settledWindow() const;

private:
    struct State {
        int change = 0;
        bool settled = true;
        std::optional<RunningApplication> window;
        // Readers of settledWindow suspended until the answer for the last change is in.
        std::vector<std::coroutine_handle<>> waiting;
    };
    struct UntilSettled;
    static void settle(const std::shared_ptr<State>& state);
    // Shares the state, so that an answer arriving after this object is gone harms nothing.
    static QCoro::Task<> lookUp(std::shared_ptr<State> state, int change,
                                FocusedWindow focusedWindow);

    FocusedWindow m_focusedWindow;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};
