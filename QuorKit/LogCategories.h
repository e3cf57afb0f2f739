#pragma once
// The logging categories of the kit, one per area. The kit's diagnostics keep their bracketed
// tag in the text itself ("[QuorKit] ", "[QuorHub] "), so they read the same in any log.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcQuorKitUpdater) // quorkit.updater: update checks
Q_DECLARE_LOGGING_CATEGORY(lcQuorKitHub)     // quorkit.hub: the hub registry
Q_DECLARE_LOGGING_CATEGORY(lcQuorKitSystem)  // quorkit.system: login item, data migration
