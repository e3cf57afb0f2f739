#include "Platform/wayland/FocusedAtChange.h"

#include <QCoroTimer>

namespace {
// How often a reader looks whether the answer for the last change is in.
constexpr std::chrono::milliseconds settlePoll{5};
} // namespace

FocusedAtChange::FocusedAtChange(FocusedWindow focusedWindow)
    : m_focusedWindow(std::move(focusedWindow))
{
}

void FocusedAtChange::changed(bool cleared)
{
    const int change = ++m_state->change;
    m_state->window.reset();
    if (cleared || !m_focusedWindow) {
        m_state->settled = true;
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
    state->settled = true;
}

std::optional<RunningApplication> FocusedAtChange::window() const
{
    return m_state->settled ? m_state->window : std::nullopt;
}

QCoro::Task<std::optional<RunningApplication>> FocusedAtChange::settledWindow() const
{
    const std::shared_ptr<State> state = m_state;
    while (!state->settled)
        co_await QCoro::sleepFor(settlePoll);
    co_return state->window;
}
