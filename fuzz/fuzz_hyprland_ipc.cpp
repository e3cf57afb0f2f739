// An answer on Hyprland's command socket as any program listening there may send it: judged as
// its bytes arrive, then read as the active window (`j/activewindow`). A list of windows (the
// `j/clients` answer) has each of its windows read the same way.
#include "Platform/wayland/HyprlandActiveWindow.h"
#include "Platform/wayland/HyprlandIpc.h"
#include "fuzz/FuzzInput.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
void readWindow(const QByteArray& json)
{
    const HyprlandActiveWindow active = HyprlandActiveWindow::fromJson(json);
    if (!active.application) {
        FuzzInput::require(active.address.isEmpty(), "no address without a window");
        return;
    }
    FuzzInput::require(active.application->processId > 0, "a window has a process");
    FuzzInput::require(active.application->window != 0, "a window has a handle");
    // The handle is the whole address: it reads back from the text the compositor sent.
    bool ok = false;
    FuzzInput::require(
        active.address.startsWith(QLatin1String("0x")) &&
            active.address.mid(2).toULongLong(&ok, 16) == active.application->window && ok,
        "the handle is the address, all 64 bits of it");
    QStringList names = active.application->windowClass;
    for (const QString& name : names)
        FuzzInput::require(!name.isEmpty(), "no name is empty");
    FuzzInput::require(names.size() <= 2 && names.removeDuplicates() == 0,
                       "the class and the initial class, each once");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Answer = CompositorIpcSocket::Answer;
    const QByteArray input = FuzzInput::bytes(data, size);
    FuzzInput::require(HyprlandIpc::judge(input, false) != Answer::Complete,
                       "an answer is whole only once the compositor hangs up");
    const Answer closed = HyprlandIpc::judge(input, true);
    FuzzInput::require((closed == Answer::Complete) == (input.size() <= HyprlandIpc::maxReplySize),
                       "only an oversized answer is refused");
    if (closed != Answer::Complete)
        return 0;
    readWindow(input);
    const QJsonDocument document = QJsonDocument::fromJson(input);
    if (document.isArray())
        for (const QJsonValue& client : document.array())
            readWindow(QJsonDocument(client.toObject()).toJson(QJsonDocument::Compact));
    return 0;
}
