#include "Platform/CoreDumps.h"

#include <QByteArray>
#include <sys/prctl.h>
#include <sys/resource.h>

bool disableCoreDumpsUnlessAllowed()
{
    if (qgetenv("VELLOBY_ALLOW_CORE_DUMPS") == "1")
        return false;
    // The soft limit only: a program Velloby starts (a browser for a link) may raise its own
    // limit again.
    rlimit limit{0, 0};
    ::getrlimit(RLIMIT_CORE, &limit);
    limit.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &limit);
    // Also for dump helpers that take a dump whatever the limit, and for ptrace and
    // /proc/<pid>/mem.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    return true;
}

void letPortalIdentifyProcess()
{
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0)
        ::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
}
