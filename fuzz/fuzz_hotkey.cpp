// A stored shortcut record, as a damaged or hand-edited settings file may hold it.
#include "fuzz/FuzzInput.h"
#include "Velloby/shortcuts/Hotkey.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<Hotkey> hotkey = Hotkey::fromJson(FuzzInput::bytes(data, size));
    if (!hotkey)
        return 0;
    Hotkey::displayString(*hotkey);
    Hotkey::menuKeyEquivalent(hotkey);
    Hotkey::qtModifiers(hotkey->modifiers);
    Hotkey::keyName(hotkey->keyCode, hotkey->label);
    // What is read back is written out and read again unchanged.
    FuzzInput::require(Hotkey::fromJson(hotkey->toJson()) == hotkey,
                       "a record survives a round trip");
    return 0;
}
