#pragma once
// Reading provider answers: a value of the wrong JSON kind counts as absent, so a number or null
// is never taken for a string, and a list with one element that is not an object is no list of
// objects.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace AnswerJson {
std::optional<QString> string(const QJsonObject& o, const QString& key);
// Whether o[key] is the string expected.
bool isString(const QJsonObject& o, const QString& key, const QString& expected);
std::optional<QJsonObject> object(const QJsonObject& o, const QString& key);
std::optional<QList<QJsonObject>> objects(const QJsonObject& o, const QString& key);
std::optional<QStringList> strings(const QJsonObject& o, const QString& key);
} // namespace AnswerJson
