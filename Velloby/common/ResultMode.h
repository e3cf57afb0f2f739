#pragma once
// What happens to a corrected selection: pasted over it at once, or shown in a preview first.
// The values are the ones kept in the settings store.

#include <QtGlobal>

enum class ResultMode : qint64 {
    ReplaceAtOnce = 0,
    PreviewFirst = 1,
};
