/*
 * Keeps the settings in memory as one JSON object and writes the whole object to the file when
 * something changes. The typed getters convert what value() returns and never touch the file.
 * setValue and remove update m_values, note the change in a pending list, call save and then emit
 * changed. While the file exists but cannot be opened, m_unreadable holds writes back, and the
 * pending lists let a later save read the file first and lay the changes over it.
 */
#include "Platform/Defaults.h"

#include "Platform/LogCategories.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
const auto dataTag = QStringLiteral("$data");

bool isDataObject(const QJsonValue& v)
{
    // Exactly one member is required, so an object that has the tag among other members stays
    // ordinary JSON.
    return v.isObject() && v.toObject().size() == 1 && v.toObject().value(dataTag).isString();
}
} // namespace

Defaults::Defaults(const QString& filePath, QObject* parent) : QObject(parent), m_filePath(filePath)
{
    load();
}

QString Defaults::standardFilePath(const QString& appDirectory)
{
    // The generic location leaves out Qt's organisation and application names, so the path depends
    // on appDirectory alone.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           appDirectory + QStringLiteral("/settings.json");
}

bool Defaults::contains(const QString& key) const
{
    return m_values.contains(key);
}

QStringList Defaults::keys() const
{
    return m_values.keys();
}

QJsonValue Defaults::value(const QString& key) const
{
    return m_values.contains(key) ? m_values.value(key) : QJsonValue(QJsonValue::Undefined);
}

bool Defaults::boolValue(const QString& key) const
{
    const QJsonValue v = value(key);
    if (v.isBool())
        return v.toBool();
    if (v.isDouble())
        return v.toDouble() != 0;
    if (v.isString()) {
        // Trimmed and lowered first, so " Yes " counts as true; other words, such as "on", give
        // false.
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("true") || s == QLatin1String("yes") || s == QLatin1String("1");
    }
    return false;
}

qint64 Defaults::integerValue(const QString& key) const
{
    const QJsonValue v = value(key);
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Casting a double outside the qint64 range is undefined in C++, so values near the limit
        // (about 9.22e18) and NaN, which is unequal to itself, give 0.
        if (d >= 9.2e18 || d <= -9.2e18 || d != d)
            return 0;
        return static_cast<qint64>(d);
    }
    if (v.isString()) {
        const QString s = v.toString().trimmed();
        // end passes an optional sign and then the digits: for "42px" it stops at 2 and the result
        // is 42, for "-7.9" it stops at 2 and the result is -7.
        int end = 0;
        if (end < s.size() && (s[end] == u'-' || s[end] == u'+'))
            ++end;
        // isDigit also accepts digits of other scripts, hence the ASCII test.
        while (end < s.size() && s[end].isDigit() && s[end].unicode() < 128)
            ++end;
        bool ok = false;
        // No digits ("abc") or a number too large for qint64 clears ok, which gives 0.
        const qint64 n = s.left(end).toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

std::optional<QString> Defaults::stringValue(const QString& key) const
{
    const QJsonValue v = value(key);
    if (v.isString())
        return v.toString();
    // The shortest form that reads back as the same double: 5 gives "5" and 0.1 gives "0.1".
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    return std::nullopt;
}

std::optional<QByteArray> Defaults::dataValue(const QString& key) const
{
    const QJsonValue v = value(key);
    if (!isDataObject(v))
        return std::nullopt;
    // Without the abort option Qt skips invalid characters and returns other bytes than were
    // stored.
    const auto decoded = QByteArray::fromBase64Encoding(
        v.toObject().value(dataTag).toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

void Defaults::setValue(const QString& key, const QJsonValue& value)
{
    // A JSON object cannot hold Undefined, so storing it means removing the key.
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    // An equal value causes neither a write nor a signal.
    if (m_values.contains(key) && m_values.value(key) == value)
        return;
    m_values.insert(key, value);
    // A key stands in at most one pending list, so the latest change to it wins when save applies
    // both.
    m_pendingRemovals.remove(key);
    m_pendingValues.insert(key, value);
    save();
    // Emitted whether or not save succeeded, since memory already holds the new value and a
    // receiver can read it.
    Q_EMIT changed(key);
}

void Defaults::setData(const QString& key, const QByteArray& value)
{
    setValue(key, QJsonObject{{dataTag, QString::fromLatin1(value.toBase64())}});
}

void Defaults::remove(const QString& key)
{
    if (!m_values.contains(key))
        return;
    m_values.remove(key);
    m_pendingValues.remove(key);
    m_pendingRemovals.insert(key);
    save();
    Q_EMIT changed(key);
}

// Emits no changed signal, even for keys whose values differ afterwards.
void Defaults::reload()
{
    load();
}

void Defaults::load()
{
    QFile file(m_filePath);
    // Leaves m_values as it is: empty during construction, the values in memory on a later reload.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // The user's settings are there but out of reach (permissions, a stale mount): run on
        // defaults and keep every change in memory until the file can be read again.
        if (!m_unreadable)
            qCWarning(lcPlatformSettings,
                      "Cannot read %s (%s); running with defaults and leaving the file untouched "
                      "until it can be read",
                      qPrintable(m_filePath), qPrintable(file.errorString()));
        // Set after the test above, so repeated failures warn only once until the file opens
        // again.
        m_unreadable = true;
        return;
    }
    m_unreadable = false;
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        moveAsideCorruptFile(error.error != QJsonParseError::NoError
                                 ? error.errorString()
                                 : QStringLiteral("not an object"));
        return;
    }
    m_values = doc.object();
}

bool Defaults::save()
{
    if (m_unreadable) {
        // Never replace a file that could not be read. Once it reads again, its contents come
        // first and the changes made meanwhile go on top.
        QFile check(m_filePath);
        if (!check.exists()) {
            m_unreadable = false; // gone: what is in memory is all there is
        } else {
            if (!check.open(QIODevice::ReadOnly))
                return false;
            check.close();
            // Replaces m_values with the file's contents, which is why the pending changes have to
            // be applied again below.
            load();
            if (m_unreadable)
                return false;
        }
        // With {"a":1,"b":2} in the file and a pending value of 5 for a, the result is
        // {"a":5,"b":2}: keys not touched meanwhile keep the file's values.
        for (auto it = m_pendingValues.constBegin(); it != m_pendingValues.constEnd(); ++it)
            m_values.insert(it.key(), it.value());
        for (const QString& key : std::as_const(m_pendingRemovals))
            m_values.remove(key);
    }
    m_pendingValues = QJsonObject();
    m_pendingRemovals.clear();
    // QSaveFile does not create missing directories, so the first save would fail without this.
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    // The file may have been replaced since it was read (another program, a broken disk, a
    // hand edit gone wrong). What the store writes next would destroy it, so a file that no
    // longer reads as settings is moved aside first, as it is on start.
    QFile current(m_filePath);
    if (current.open(QIODevice::ReadOnly)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(current.readAll(), &error);
        current.close();
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            moveAsideCorruptFile(error.error != QJsonParseError::NoError
                                     ? error.errorString()
                                     : QStringLiteral("not an object"));
    }
    // Writes go to a temporary file that replaces the real one only in commit, so the returns
    // before that leave the existing file whole.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcPlatformSettings, "Cannot write %s: %s", qPrintable(m_filePath),
                  qPrintable(file.errorString()));
        return false;
    }
    const QByteArray bytes = QJsonDocument(m_values).toJson(QJsonDocument::Indented);
    // A short write (a full disk, a file size limit) is no error to QSaveFile: committing it
    // would put half of the new file in place of the user's whole one.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        qCWarning(lcPlatformSettings, "Cannot write %s: %s", qPrintable(m_filePath),
                  qPrintable(file.errorString()));
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcPlatformSettings, "Cannot write %s: %s", qPrintable(m_filePath),
                  qPrintable(file.errorString()));
        return false;
    }
    return true;
}

void Defaults::moveAsideCorruptFile(const QString& reason)
{
    // The UTC time with milliseconds keeps names apart, as QFile::rename refuses to replace an
    // existing file.
    const QString aside =
        m_filePath + QStringLiteral(".corrupt-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    if (QFile::rename(m_filePath, aside))
        qCWarning(lcPlatformSettings, "%s could not be read (%s); kept it as %s and started afresh",
                  qPrintable(m_filePath), qPrintable(reason), qPrintable(aside));
    else
        qCWarning(lcPlatformSettings, "%s could not be read (%s) and could not be moved aside",
                  qPrintable(m_filePath), qPrintable(reason));
}
