#pragma once
// Waiting for a file descriptor (a pipe or a socket) to have something to read, as a coroutine
// step: the main thread goes on while another program takes its time, and the wait ends after
// `bound` at the latest.

#include <QCoroTask>
#include <chrono>

// True once `fd` is readable (data or its end), false when `bound` passed first.
QCoro::Task<bool> waitUntilReadable(int fd, std::chrono::milliseconds bound);
