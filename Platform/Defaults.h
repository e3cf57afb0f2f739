#pragma once
// The typed settings store: one JSON object in a file, values keeping their JSON type.
// Binary data is stored as {"$data": "<base64>"}, so absent, false, 0, "" and empty data differ.

#include <QJsonObject>
#include <QSet>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <optional>

class Defaults : public QObject {
    Q_OBJECT
public:
    // Opens the store kept in filePath; a missing file is an empty store.
    explicit Defaults(const QString& filePath, QObject* parent = nullptr);

    // Where an application keeps its store: $XDG_CONFIG_HOME/<appDirectory>/settings.json.
    static QString standardFilePath(const QString& appDirectory);

    QString filePath() const { return m_filePath; }

    bool contains(const QString& key) const;
    QStringList keys() const;
    // The stored JSON value; Undefined when the key is absent.
    QJsonValue value(const QString& key) const;
    // Booleans: absent → false; a number → non-zero; a string → "true"/"yes"/"1" (any case).
    bool boolValue(const QString& key) const;
    // Integers: absent → 0; a Boolean → 0/1; a number → truncated; a string → its leading integer.
    qint64 integerValue(const QString& key) const;
    // Strings: a string as stored, a number in its shortest form; anything else → nullopt.
    std::optional<QString> stringValue(const QString& key) const;
    // Data: only values written by setData; anything else → nullopt.
    std::optional<QByteArray> dataValue(const QString& key) const;

    void setValue(const QString& key, const QJsonValue& value);
    void setBool(const QString& key, bool value) { setValue(key, value); }
    void setInteger(const QString& key, qint64 value) { setValue(key, value); }
    void setString(const QString& key, const QString& value) { setValue(key, value); }
    void setData(const QString& key, const QByteArray& value);
    void remove(const QString& key);

    // Re-reads the file (after another process changed it). A file that does not parse is
    // moved aside and the store keeps what it had in memory.
    void reload();
    // True while the settings file exists but cannot be read: the store runs on defaults and
    // writes nothing, so the user's file is never replaced.
    bool isUnreadable() const { return m_unreadable; }

Q_SIGNALS:
    void changed(const QString& key);

private:
    void load();
    bool save();
    void moveAsideCorruptFile(const QString& reason);

    QString m_filePath;
    QJsonObject m_values;
    // Set while the file exists but cannot be read; nothing is written then.
    bool m_unreadable = false;
    // Changes not yet written while the file was unreadable, applied on top once it reads.
    QJsonObject m_pendingValues;
    QSet<QString> m_pendingRemovals;
};
