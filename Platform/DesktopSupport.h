#pragma once
// What the desktop session offers Velloby and what it lacks, in words a user can act on: shown
// beside the input-access status. Empty lists where the key sender's input access says it all.

#include <QStringList>

struct DesktopSupport {
    QStringList available;
    QStringList missing;
};
