#pragma once
// Moves an application's settings and support files once out of its Flatpak per-app
// directory (~/.var/app/B/) into the ordinary per-user places. Main thread only.

#include <QString>

class Defaults;

namespace QuorSandboxMigration {

// The Boolean settings key that records that the migration has run.
inline constexpr const char* markerKey = "QuorKit.sandboxMigrated";

// Runs the migration for bundle identifier B unless the marker says it already ran:
// settings from ~/.var/app/B/config/<settings path>, merged key by key into `store` (values
// already in the store win); support files from ~/.var/app/B/data/B copied to
// $XDG_DATA_HOME/B when nothing is there yet. The marker is set whatever happened. An
// identifier that is not a well-formed application ID migrates nothing.
// settingsPath is the store's file relative to the configuration directory
// ("velloby/settings.json").
void migrateIfNeeded(const QString& bundleID, Defaults& store, const QString& settingsPath);
// The same for a store kept inside the configuration directory; the settings path is where
// the store's file lies in it (a store elsewhere takes no settings from the sandbox).
void migrateIfNeeded(const QString& bundleID, Defaults& store);

// Whether `bundleID` is a well-formed application ID (reverse-DNS, letters, digits, "_" and
// "-"), so that it can only name one folder inside the directories it is joined to.
bool isValidBundleID(const QString& bundleID);

} // namespace QuorSandboxMigration
