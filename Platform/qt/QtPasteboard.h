#pragma once
// The general clipboard over QClipboard (the CLIPBOARD selection on X11): items, formats and
// bytes, and a change count bumped whenever Qt reports that the clipboard changed.

#include "Platform/Pasteboard.h"

#include <QObject>
#include <functional>
#include <memory>

class QMimeData;

class QtPasteboard : public QObject, public Pasteboard {
    Q_OBJECT
public:
    explicit QtPasteboard(QObject* parent = nullptr);
    ~QtPasteboard() override;

    // How often other programs fetched the text of what was written last.
    struct Fetches {
        int count = 0;
        std::function<void()> onFetch;
    };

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
    int deliveries() const override { return m_fetches->count; }
    // Qt drops our data object when another program takes the selection.
    bool holdsOwnContents() const override;
    // Loads Qt's image plugins.
    void prepare() override;

private:
    // A new data object for our own contents, with a fresh fetch counter.
    QMimeData* newOwnData();

    int m_changeCount = 0;
    std::shared_ptr<Fetches> m_fetches = std::make_shared<Fetches>();
};
