
#include "tests/support/TestDesktop.h"

#include <cstdio>
#include <cstdlib>

bool TestDesktop::isPresent()
{
    const char* marker = std::getenv("VELLOBY_TEST_DESKTOP");
    return marker && *marker;
}

void TestDesktop::require()
{
    if (isPresent())
        return;
    std::fprintf(stderr, "NOT RUN: this test needs the private test desktop; run it as "
                         "scripts/test-desktop.sh <test>\n");
    std::fflush(stderr);
    std::exit(skippedExitCode);
}
