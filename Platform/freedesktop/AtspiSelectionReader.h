#pragma once
// Reads the selected text of the focused control through the accessibility bus (AT-SPI2): finds
// the focused accessible in the frontmost application and asks its Text interface.

#include "Platform/SelectionReader.h"

class Workspace;

class AtspiSelectionReader : public SelectionReader {
public:
    // With a workspace, only the frontmost application's accessibles are searched; without one
    // (or when the frontmost process is unknown) every application's active window is.
    explicit AtspiSelectionReader(Workspace* workspace = nullptr);

    // Every call to another application gives up after this long, so a hung program costs at
    // most about this much before the caller falls back to another way.
    static constexpr int callTimeoutMs = 200;
    // The whole search gives up after this long, however many applications answer slowly: the
    // primary selection or a copy then reads the selection sooner than a longer walk would.
    static constexpr int searchBudgetMs = 200;

    // Asks the workspace for the frontmost application (a coroutine step), then reads
    // synchronously on the main thread, bounded by the time-outs above.
    QCoro::Task<std::optional<QString>> focusedSelectedText() override;
    // The read itself, in the application with this process (0: any application).
    std::optional<QString> selectedTextIn(qint64 targetPid);
    bool lastFocusWasPassword() const override { return m_password; }
    // Connects to the accessibility bus and asks its registry for the desktop once.
    void prepare() override;

private:
    Workspace* m_workspace;
    bool m_password = false;
};
