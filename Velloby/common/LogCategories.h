#pragma once
// The logging categories of the application, one per area; every folder of Velloby/ may use
// them. Messages never carry an API key or the text the user is correcting.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcVellobyApp)      // velloby.app: start-up, single instance, access
Q_DECLARE_LOGGING_CATEGORY(lcVellobyHud)      // velloby.hud: what the heads-up display says
Q_DECLARE_LOGGING_CATEGORY(lcVellobyPipeline) // velloby.pipeline: correction runs
