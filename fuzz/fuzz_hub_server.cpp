// Registrations and sign-offs as any process on the session bus may send them to the hub.
#include "fuzz/FuzzInput.h"
#include "fuzz/SilentBus.h"
#include "QuorKit/hub/QuorHubProtocol.h"
#include "QuorKit/hub/QuorHubServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput::ensureGuiApplication();
    FuzzInput::quiet();
    using namespace QuorHubProtocol;
    static const QStringList keys{
        appIDKey,       appNameKey, bundleIDKey, statusSymbolNameKey, statusImageDataKey,
        statusTitleKey, anchorXKey, anchorYKey,  targetIDKey};
    SilentBus bus;
    QuorHubServer server(bus);
    server.symbolImage = [](const QString&) { return QIcon(); };
    // Two messages from one input: a registration followed by a second one or a sign-off.
    const QByteArray input = FuzzInput::bytes(data, size);
    const qsizetype half = input.size() / 2;
    server.handleRegister(FuzzInput::userInfo(input.left(half), keys));
    const QVariantMap second = FuzzInput::userInfo(input.mid(half), keys);
    if (size % 2)
        server.handleUnregister(second);
    else
        server.handleRegister(second);
    for (const QuorHubApp& app : server.apps()) {
        FuzzInput::require(!app.id.isEmpty() && app.id.size() <= 255, "registered ids are sane");
        if (const auto info = server.statusInfo(app))
            info->image.pixmap(QSize(22, 22));
    }
    return 0;
}
