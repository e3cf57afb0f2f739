/*
 * Defines the logging categories that the kit's diagnostics are written to.
 */
#include "QuorKit/LogCategories.h"

Q_LOGGING_CATEGORY(lcQuorKitUpdater, "quorkit.updater")
Q_LOGGING_CATEGORY(lcQuorKitHub, "quorkit.hub")
Q_LOGGING_CATEGORY(lcQuorKitSystem, "quorkit.system")
