#include "Platform/wayland/FocusedAtChange.h"

#include <QCoreApplication>

// Suspends a reader until the answer for the last change is in. The reader keeps the state
// alive; the awaiter holds a plain pointer, as the compiler may destroy an awaiter temporary
// twice.
struct FocusedAtChange::UntilSettled {
    State* state;
    bool await_ready() const noexcept { return state->settled; }
    void await_suspend(std::coroutine_handle<> reader) { state->waiting.push_back(reader); }
    void await_resume() const noexcept {}
};

FocusedAtChange::FocusedAtChange(FocusedWindow focusedWindow)
    : m_focusedWindow(std::move(focusedWindow))
{
}

void FocusedAtChange::changed(bool cleared)
{
    const int change = ++m_state->change;
    m_state->window.reset();
    if (cleared || !m_focusedWindow) {
        settle(m_state);
        return;
    }
    m_state->settled = false;
    lookUp(m_state, change, m_focusedWindow);
}

QCoro::Task<> FocusedAtChange::lookUp(std::shared_ptr<State> state, int change,
                                      FocusedWindow focusedWindow)
{
    const std::optional<RunningApplication> window = co_await focusedWindow();
    if (state->change != change)
        co_return; // a newer change has its own question out
    state->window = window;
    settle(state);
}

void FocusedAtChange::settle(const std::shared_ptr<State>& state)
{
    state->settled = true;
    // The readers go on from the event loop, not inside the compositor's event that settled
    // it; one that causes a new change starts a list of its own.
    for (const std::coroutine_handle<> reader : std::exchange(state->waiting, {}))
        QMetaObject::invokeMethod(QCoreApplication::instance(), [reader] { reader.resume(); },
                                  Qt::QueuedConnection);
}

std::optional<RunningApplication> FocusedAtChange::window() const
{
    return m_state->settled ? m_state->window : std::nullopt;
}

QCoro::Task<std::optional<RunningApplication>> FocusedAtChange::settledWindow() const
{
    const std::shared_ptr<State> state = m_state;
    // Woken from the event loop, the reader may find a newer change's question out by then.
    while (!state->settled)
        co_await UntilSettled{state.get()};
    co_return state->window;
}
