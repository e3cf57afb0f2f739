/*
 * Reads typed fields from a provider's JSON without converting between kinds; callers get an empty
 * optional and decide what a missing field means.
 */
#include "Velloby/ai/providers/AnswerJson.h"

#include <QJsonArray>
#include <QJsonValue>

namespace AnswerJson {

std::optional<QString> string(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

bool isString(const QJsonObject& o, const QString& key, const QString& expected)
{
    // An absent or non-string value is an empty optional, which equals no string, so it does not
    // match even when the expected text is empty.
    return string(o, key) == expected;
}

std::optional<QJsonObject> object(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    return v.isObject() ? std::optional<QJsonObject>(v.toObject()) : std::nullopt;
}

std::optional<QList<QJsonObject>> objects(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (!v.isArray())
        return std::nullopt;
    QList<QJsonObject> list;
    for (const QJsonValue& element : v.toArray()) {
        // One wrong element rejects the whole list, so callers do not work on a partly read
        // answer. An empty array still gives an empty list, not an absent one.
        if (!element.isObject())
            return std::nullopt;
        list.append(element.toObject());
    }
    return list;
}

std::optional<QStringList> strings(const QJsonObject& o, const QString& key)
{
    const QJsonValue v = o.value(key);
    if (!v.isArray())
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& element : v.toArray()) {
        if (!element.isString())
            return std::nullopt;
        list.append(element.toString());
    }
    return list;
}

} // namespace AnswerJson
