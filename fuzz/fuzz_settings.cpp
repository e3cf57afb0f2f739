// The settings file as another program (or a broken disk) may leave it.
#include "Platform/Defaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

// Writes the input as a settings file, loads it, reads each key as four types whatever its value
// is, then sets a value on top of what was loaded.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.json"));
    // The directory outlives a single input, so files left by the previous one go first.
    for (const QString& f : QDir(dir.path()).entryList(QDir::Files))
        QFile::remove(dir.filePath(f));
    {
        // Leaving this scope closes the file, so the bytes are written out before Defaults reads
        // them.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    Defaults d(path);
    for (const QString& key : d.keys()) {
        d.boolValue(key);
        d.integerValue(key);
        d.stringValue(key);
        d.dataValue(key);
    }
    d.setBool(QStringLiteral("showMenuBarIcon"), true);
    return 0;
}
