#pragma once
// Awaits one GIO-style asynchronous call (a function taking a GCancellable and a
// GAsyncReadyCallback) from a coroutine. The call's callback runs on the GLib main context,
// which is the Qt event loop's own, so the coroutine resumes on the main thread. After
// timeoutMs the call is cancelled and its finish function reports G_IO_ERROR_CANCELLED.
// Usage: GAsyncCall call(start, timeout); GAsyncResult* r = co_await call.run();

#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QTimer>
#include <coroutine>
#include <functional>

class GAsyncCall {
public:
    using Start = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

    GAsyncCall(Start start, int timeoutMs) : m_start(std::move(start)), m_timeoutMs(timeoutMs) {}
    ~GAsyncCall()
    {
        if (m_result)
            g_object_unref(m_result);
        g_object_unref(m_cancellable);
    }
    GAsyncCall(const GAsyncCall&) = delete;
    GAsyncCall& operator=(const GAsyncCall&) = delete;

    // The awaiter that starts the call; the result stays valid while this object lives.
    struct Run {
        GAsyncCall* call;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { call->start(waiter); }
        GAsyncResult* await_resume() const noexcept { return call->m_result; }
    };
    Run run() { return Run{this}; }

    // True when the call was cancelled because it did not finish in time.
    bool timedOut() const { return m_timedOut; }

private:
    void start(std::coroutine_handle<> waiter)
    {
        m_waiter = waiter;
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_timedOut = true;
            g_cancellable_cancel(m_cancellable);
        });
        if (m_timeoutMs > 0)
            m_timer.start(m_timeoutMs);
        m_start(m_cancellable, &GAsyncCall::finished, this);
    }
    static void finished(GObject*, GAsyncResult* result, gpointer self)
    {
        auto* call = static_cast<GAsyncCall*>(self);
        call->m_timer.stop();
        call->m_result = G_ASYNC_RESULT(g_object_ref(result));
        call->m_waiter.resume();
    }

    Start m_start;
    int m_timeoutMs;
    GCancellable* m_cancellable = g_cancellable_new();
    GAsyncResult* m_result = nullptr;
    QTimer m_timer;
    bool m_timedOut = false;
    std::coroutine_handle<> m_waiter;
};
