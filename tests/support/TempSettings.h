#pragma once
// A settings store in a temporary directory that disappears with the test.

#include "Platform/Defaults.h"

#include <QTemporaryDir>
#include <memory>

class TempSettings {
public:
    TempSettings() : m_store(std::make_unique<Defaults>(filePath())) {}

    Defaults& store() { return *m_store; }
    QString filePath() const { return m_dir.filePath(QStringLiteral("settings.json")); }
    // Opens the file again, as the next launch would.
    std::unique_ptr<Defaults> reopen() const { return std::make_unique<Defaults>(filePath()); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<Defaults> m_store;
};
