// The version manifest the updater downloads from the maker's web site.
#include "fuzz/FuzzInput.h"
#include "QuorKit/updater/QuorUpdater.h"

// Parses arbitrary bytes as a manifest and, if that succeeds, builds the update alert from it,
// which must offer at least one button.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<QuorUpdateManifest> manifest =
        QuorUpdater::parseManifest(FuzzInput::bytes(data, size));
    // Refusing the bytes is a proper outcome; the checks below apply to a parsed manifest only.
    if (!manifest)
        return 0;
    FuzzInput::require(manifest->url.isValid(), "a manifest's address is valid");
    const QuorAppConfig config{QStringLiteral("velloby"), QStringLiteral("Velloby"),
                               QStringLiteral("http://127.0.0.1:1")};
    const QuorUpdateAlert alert = QuorUpdater::updateAlert(config, *manifest);
    FuzzInput::require(!alert.buttons.isEmpty(), "an alert has a button");
    return 0;
}
