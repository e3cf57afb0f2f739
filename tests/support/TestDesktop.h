#pragma once
// Tests that need one of the private test desktops declare it with
// `static void initMain() { TestDesktop::require(); }` (or require(Kind::Wayland), …). Qt Test
// calls initMain before the application object exists; outside that desktop the program ends
// there with skippedExitCode and the reason, which CTest reports as "Not Run"
// (SKIP_RETURN_CODE) and a shell as a failure, never a pass.

namespace TestDesktop {

inline constexpr int skippedExitCode = 77;

enum class Kind {
    X11,     // scripts/test-desktop.sh: Xvfb, keyring, accessibility bus
    Wayland, // scripts/wayland-desktop.sh: headless sway
    Plasma,  // scripts/kde-portal-desktop.sh: headless KWin with the KDE portals
};

// True inside the script that starts that desktop (it exports its marker variable).
bool isPresent(Kind kind = Kind::X11);

// Returns when the desktop is present; otherwise says why on stderr and exits with
// skippedExitCode.
void require(Kind kind = Kind::X11);

} // namespace TestDesktop
