/*
 * Decides whether a test runs inside the private desktop it needs. Each kind maps to a marker
 * variable, which is looked up in the environment, and to the script named in the message when the
 * marker is absent.
 */
#include "tests/support/TestDesktop.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct DesktopMarker {
    const char* variable;
    const char* script;
};

DesktopMarker markerOf(TestDesktop::Kind kind)
{
    switch (kind) {
    case TestDesktop::Kind::Wayland:
        return {"VELLOBY_WAYLAND_DESKTOP", "scripts/wayland-desktop.sh"};
    case TestDesktop::Kind::Plasma:
        return {"VELLOBY_KDE_DESKTOP", "scripts/kde-portal-desktop.sh"};
    case TestDesktop::Kind::X11:
        break;
    }
    return {"VELLOBY_TEST_DESKTOP", "scripts/test-desktop.sh"};
}

} // namespace

bool TestDesktop::isPresent(Kind kind)
{
    const char* value = std::getenv(markerOf(kind).variable);
    // A variable that is set but empty counts as absent.
    return value && *value;
}

void TestDesktop::require(Kind kind)
{
    if (isPresent(kind))
        return;
    std::fprintf(stderr, "NOT RUN: this test needs its private desktop; run it as %s <test>\n",
                 markerOf(kind).script);
    std::fflush(stderr);
    std::exit(skippedExitCode);
}
