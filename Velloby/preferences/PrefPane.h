#pragma once
// The panes of the Preferences window, in sidebar order.

#include <QList>

enum class PrefPane { General, AI, Prompts, Shortcuts, About };

namespace PrefPanes {
inline const QList<PrefPane> all{PrefPane::General, PrefPane::AI, PrefPane::Prompts,
                                 PrefPane::Shortcuts, PrefPane::About};
}
