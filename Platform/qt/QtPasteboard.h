#pragma once
// The general clipboard over QClipboard (the CLIPBOARD selection on X11): items, formats and
// bytes, and a change count bumped whenever Qt reports that the clipboard changed.

#include "Platform/Pasteboard.h"

#include <QObject>
#include <memory>

class QtPasteboard : public QObject, public Pasteboard {
    Q_OBJECT
public:
    explicit QtPasteboard(QObject* parent = nullptr);

    // Formats that belong to the selection protocol or that Qt synthesises, not to the data:
    // copying them back would advertise targets the owner never had.
    static bool isPseudoFormat(const QString& format);

    int changeCount() const override { return m_changeCount; }
    // Qt's own reads wait inside the toolkit (bounded by its time-out); each is done before the
    // step returns.
    QCoro::Task<QList<Item>> items() const override;
    QCoro::Task<Reading> readAll(Limits limits) const override;
    QCoro::Task<std::optional<QByteArray>> formatData(QString format) const override;
    QCoro::Task<QString> text() const override;
    void clear() override;
    void writeItems(const QList<Item>& items) override;
    void setText(const QString& text) override;
    int deliveries() const override { return *m_fetches; }

private:
    int m_changeCount = 0;
    std::shared_ptr<int> m_fetches = std::make_shared<int>(0);
};
