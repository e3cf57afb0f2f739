#pragma once
// An in-memory clipboard with a change count, like the real one.

#include "Pasteboard.h"

class FakePasteboard : public Pasteboard {
public:
    QList<Item> contents;
    int count = 0;

    int changeCount() const override { return count; }
    QList<Item> items() const override { return contents; }
    QString text() const override
    {
        if (contents.isEmpty())
            return QString();
        for (const Format& f : contents.first())
            if (f.first == QLatin1String("text/plain") ||
                f.first == QLatin1String("text/plain;charset=utf-8"))
                return QString::fromUtf8(f.second);
        return QString();
    }
    void clear() override
    {
        contents.clear();
        ++count;
    }
    void writeItem(const Item& item) override
    {
        contents = {item};
        ++count;
    }
    void setText(const QString& text) override
    {
        contents = {Item{{QStringLiteral("text/plain"), text.toUtf8()}}};
        ++count;
    }
};
