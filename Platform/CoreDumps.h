#pragma once
// Keeps what Velloby holds in memory (the text being corrected, API keys) out of crash dumps
// and away from other programs: no core file is written, and the process is not dumpable, so
// neither a dump helper nor a debugger or other program of the same user can read its memory.
// VELLOBY_ALLOW_CORE_DUMPS=1 leaves both as they were, for debugging a crash.

// Call first thing in main, in every mode, before anything secret is in memory. False when the
// variable allowed dumps and nothing was changed.
bool disableCoreDumpsUnlessAllowed();

// The desktop portal names its caller through /proc/<pid>/root, which a process that is not
// dumpable closes to it: every portal call would be refused. Called before the first portal
// call; the core limit stays 0, so a crash still writes no core file.
void letPortalIdentifyProcess();
