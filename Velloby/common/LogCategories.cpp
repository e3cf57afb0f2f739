/*
 * Defines the categories the header declares, each exactly once for the program.
 */
#include "Velloby/common/LogCategories.h"

Q_LOGGING_CATEGORY(lcVellobyApp, "velloby.app")
Q_LOGGING_CATEGORY(lcVellobyHud, "velloby.hud")
Q_LOGGING_CATEGORY(lcVellobyPipeline, "velloby.pipeline")
