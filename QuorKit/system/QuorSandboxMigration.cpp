#include "QuorKit/system/QuorSandboxMigration.h"

#include "Platform/Defaults.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {
// A settings file is small; a huge one is not read.
constexpr qint64 maxSettingsSize = 16 * 1024 * 1024;

bool existsNoFollow(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void mergeSettings(const QString& path, Defaults& store)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() > maxSettingsSize)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject values = document.object();
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (!store.contains(it.key()))
            store.setValue(it.key(), it.value());
    }
}

// Copies the folder `from` to `to` (which does not exist yet) with its whole content. Links are
// not followed: a link inside the old folder could point anywhere, so only real files and
// folders are copied.
void copyFolder(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to))
        return;
    QDirIterator it(from, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString target = to + u'/' + info.fileName();
        if (info.isSymLink())
            continue;
        if (info.isDir())
            copyFolder(info.filePath(), target);
        else if (info.isFile())
            QFile::copy(info.filePath(), target);
    }
}

void copySupportFiles(const QString& from, const QString& bundleID)
{
    const QFileInfo source(from);
    if (!existsNoFollow(from) || source.isSymLink() || !source.isDir())
        return;
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty())
        return;
    const QString destination = dataHome + u'/' + bundleID;
    // Existing files are never merged into or replaced.
    if (existsNoFollow(destination))
        return;
    if (!QDir().mkpath(dataHome))
        return;
    copyFolder(from, destination);
}

// The store's file relative to the configuration directory; "../…" or absolute when it lies
// elsewhere, which the migration then leaves alone.
QString settingsPathInConfigHome(const Defaults& store)
{
    const QString configHome =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(configHome).relativeFilePath(store.filePath());
}
} // namespace

bool QuorSandboxMigration::isValidBundleID(const QString& bundleID)
{
    if (bundleID.isEmpty() || bundleID.size() > 255)
        return false;
    const QStringList elements = bundleID.split(u'.');
    if (elements.size() < 2)
        return false;
    for (const QString& element : elements) {
        if (element.isEmpty() || element.front().isDigit())
            return false;
        for (const QChar c : element) {
            const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                               (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
            if (!plain)
                return false;
        }
    }
    return true;
}

void QuorSandboxMigration::migrateIfNeeded(const QString& bundleID, Defaults& store,
                                           const QString& settingsPath)
{
    const QString marker = QString::fromLatin1(markerKey);
    if (store.boolValue(marker))
        return;
    // The identifier is joined to paths; one with "/" or ".." could lead out of the folders.
    if (!isValidBundleID(bundleID)) {
        qWarning("[QuorKit] Sandbox migration skipped: \"%s\" is not an application ID",
                 qPrintable(bundleID));
        store.setBool(marker, true);
        return;
    }
    const QString root = QDir::homePath() + QStringLiteral("/.var/app/") + bundleID;
    if (!existsNoFollow(root)) {
        store.setBool(marker, true);
        return;
    }
    const QString relativeSettings = QDir::cleanPath(settingsPath);
    if (!relativeSettings.startsWith(QStringLiteral("..")) &&
        !QDir::isAbsolutePath(relativeSettings))
        mergeSettings(root + QStringLiteral("/config/") + relativeSettings, store);
    copySupportFiles(root + QStringLiteral("/data/") + bundleID, bundleID);
    store.setBool(marker, true);
    qInfo("[QuorKit] Sandbox→standard data migration completed for %s", qPrintable(bundleID));
}

void QuorSandboxMigration::migrateIfNeeded(const QString& bundleID, Defaults& store)
{
    migrateIfNeeded(bundleID, store, settingsPathInConfigHome(store));
}
