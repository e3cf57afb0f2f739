#pragma once
// Tests that need the private test desktop (scripts/test-desktop.sh) declare it with
// `static void initMain() { TestDesktop::require(); }`. Qt Test calls initMain before the
// application object exists; outside the desktop the program ends there with skippedExitCode,
// which CTest reports as "Not Run" (SKIP_RETURN_CODE) and a shell as a failure, never a pass.

namespace TestDesktop {

inline constexpr int skippedExitCode = 77;

// True inside scripts/test-desktop.sh (it exports VELLOBY_TEST_DESKTOP).
bool isPresent();

// Returns when the desktop is present; otherwise says why on stderr and exits with
// skippedExitCode.
void require();

} // namespace TestDesktop
