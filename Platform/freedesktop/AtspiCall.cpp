#include "Platform/freedesktop/AtspiCall.h"

#include "Platform/LogCategories.h"

bool AtspiCall::connect()
{
    static const bool connected = [] {
        const int status = atspi_init();
        // 0: connected now, 1: already connected by someone else in this process.
        if (status != 0 && status != 1) {
            qCWarning(lcPlatformAccessibility, "The accessibility bus is not available (atspi_init %d)", status);
            return false;
        }
        return true;
    }();
    return connected;
}
