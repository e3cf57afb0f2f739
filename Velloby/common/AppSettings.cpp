/*
 * Reads and writes the general preferences through the store it was given, which must outlive this
 * object because only a reference is held. Each getter asks the store anew, so nothing is cached
 * here. The setters write one value each; the notification names are only supplied here, not
 * posted.
 */
#include "Velloby/common/AppSettings.h"

#include "Platform/Defaults.h"

namespace {
// These are the names under which values are saved; renaming one makes values saved earlier
// unreachable.
const auto kShowMenuBarIcon = QStringLiteral("showMenuBarIcon");
const auto kResultMode = QStringLiteral("resultMode");
const auto kAutoCheckUpdates = QStringLiteral("autoCheckUpdates");
const auto kHasShownPrivacyNotice = QStringLiteral("hasShownPrivacyNotice");
const auto kHasShownUpdatePrompt = QStringLiteral("hasShownUpdatePrompt");
} // namespace

QString AppSettings::storeFilePath()
{
    const QString overridePath = qEnvironmentVariable("VELLOBY_SETTINGS_FILE");
    // An empty variable counts as unset.
    if (!overridePath.isEmpty())
        return overridePath;
    return Defaults::standardFilePath(QStringLiteral("velloby"));
}

QString AppSettings::settingsChangedNotification()
{
    // The application id is a string literal macro, joined to the suffix at compile time.
    static const QString name = QStringLiteral(VELLOBY_APP_ID ".settingsChanged");
    return name;
}

QString AppSettings::shortcutsChangedNotification()
{
    static const QString name = QStringLiteral(VELLOBY_APP_ID ".hotkeysChanged");
    return name;
}

bool AppSettings::showMenuBarIcon() const
{
    // Reads the raw value instead of calling boolValue, so that a missing setting can be told from
    // a stored false and default to true.
    const QJsonValue v = m_d.value(kShowMenuBarIcon);
    return v.isBool() ? v.toBool() : true;
}

void AppSettings::setShowMenuBarIcon(bool show)
{
    m_d.setBool(kShowMenuBarIcon, show);
}

ResultMode AppSettings::resultMode() const
{
    // Compares instead of casting, so an unknown number such as 7 never becomes an invalid
    // ResultMode.
    return m_d.integerValue(kResultMode) == qint64(ResultMode::PreviewFirst)
               ? ResultMode::PreviewFirst
               : ResultMode::ReplaceAtOnce;
}

void AppSettings::setResultMode(ResultMode mode)
{
    m_d.setInteger(kResultMode, qint64(mode));
}

bool AppSettings::autoCheckUpdates() const
{
    return m_d.boolValue(kAutoCheckUpdates);
}

void AppSettings::setAutoCheckUpdates(bool check)
{
    m_d.setBool(kAutoCheckUpdates, check);
}

bool AppSettings::hasShownPrivacyNotice() const
{
    return m_d.boolValue(kHasShownPrivacyNotice);
}

void AppSettings::setHasShownPrivacyNotice(bool shown)
{
    m_d.setBool(kHasShownPrivacyNotice, shown);
}

bool AppSettings::hasShownUpdatePrompt() const
{
    return m_d.boolValue(kHasShownUpdatePrompt);
}

void AppSettings::setHasShownUpdatePrompt(bool shown)
{
    m_d.setBool(kHasShownUpdatePrompt, shown);
}
