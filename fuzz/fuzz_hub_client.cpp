// The hub's roll calls and requests as any process on the session bus may send them.
#include "fuzz/FuzzInput.h"
#include "fuzz/SilentBus.h"
#include "QuorKit/hub/QuorHubClient.h"
#include "QuorKit/hub/QuorHubProtocol.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput::ensureGuiApplication();
    FuzzInput::quiet();
    if (size < 1)
        return 0;
    using namespace QuorHubProtocol;
    // With four keys, FuzzInput::userInfo maps key bytes below 32 to one of these by remainder, so
    // 5 gives anchorXKey; larger bytes make up a key.
    static const QStringList keys{targetIDKey, anchorXKey, anchorYKey, appIDKey};
    SilentBus bus;
    QuorHubClient client(bus);
    client.start(QuorAppConfig{QStringLiteral("velloby"), QStringLiteral("Velloby"),
                               QStringLiteral("http://127.0.0.1:1")});
    std::optional<QPointF> activatedAt;
    client.onActivate = [&activatedAt](std::optional<QPointF> point) { activatedAt = point; };
    const QVariantMap info = FuzzInput::userInfo(FuzzInput::bytes(data + 1, size - 1), keys);
    // The low two bits cover all four cases, so no default is needed: a first byte of 6 gives 2,
    // handleShow.
    switch (data[0] & 3) {
    case 0:
        client.handleDiscover(info);
        break;
    case 1:
        client.handleHide(info);
        break;
    case 2:
        client.handleShow(info);
        break;
    case 3:
        client.handleActivate(info);
        break;
    }
    // Both points are checked whichever handler ran; an unset one is skipped. Doubles in the user
    // info are raw input bytes, so NaN and infinity do reach the handlers.
    for (const std::optional<QPointF>& point : {client.hubAnchor, activatedAt})
        if (point)
            FuzzInput::require(std::isfinite(point->x()) && std::isfinite(point->y()) &&
                                   std::abs(point->x()) <= maxCoordinate &&
                                   std::abs(point->y()) <= maxCoordinate,
                               "an anchor is a finite point on some screen");
    client.stop();
    return 0;
}
