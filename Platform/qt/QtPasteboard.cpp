#include "Platform/qt/QtPasteboard.h"

#include "Platform/LogCategories.h"
#include "Platform/PasteboardReadBudget.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>

namespace {
// Qt waits up to five seconds for another program's answer and then returns no data, exactly as
// for a format that really is empty. An empty answer that took this long was a time-out.
constexpr qint64 unansweredAfterMs = 4000;
// A program that let two formats time out is not answering at all; asking for each remaining
// format would freeze the interface five seconds apiece.
constexpr int maxUnanswered = 2;

// Our own clipboard data, counting each time another program fetches its text: Qt asks the
// data object for a format's bytes when it answers a request for it, and writes them into the
// answer before it returns to the event loop.
class CountingMimeData : public QMimeData {
public:
    explicit CountingMimeData(std::shared_ptr<QtPasteboard::Fetches> fetches)
        : m_fetches(std::move(fetches))
    {
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        const QVariant data = QMimeData::retrieveData(mimeType, type);
        if (mimeType.startsWith(QLatin1String("text/"))) {
            ++m_fetches->count;
            if (m_fetches->onFetch)
                m_fetches->onFetch();
        }
        return data;
    }

private:
    std::shared_ptr<QtPasteboard::Fetches> m_fetches;
};

} // namespace

QtPasteboard::QtPasteboard(QObject* parent) : QObject(parent)
{
    // On X11 Qt learns of other owners through XFixes, so this also counts foreign changes; it
    // is delivered by the event loop, which the callers' coroutine waits keep running.
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this,
            [this](QClipboard::Mode mode) {
                if (mode != QClipboard::Clipboard)
                    return;
                ++m_changeCount;
                if (onChange)
                    onChange();
            });
}

QtPasteboard::~QtPasteboard()
{
    // The clipboard may keep the data (and its counter) beyond this object.
    m_fetches->onFetch = nullptr;
}

QMimeData* QtPasteboard::newOwnData()
{
    // Fetches of earlier contents, still answered now and then, no longer count.
    m_fetches->onFetch = nullptr;
    m_fetches = std::make_shared<Fetches>();
    m_fetches->onFetch = [this] {
        if (onDelivery)
            onDelivery();
    };
    return new CountingMimeData(m_fetches);
}

bool QtPasteboard::isPseudoFormat(const QString& format)
{
    static const QStringList pseudo = {
        QStringLiteral("TARGETS"),
        QStringLiteral("MULTIPLE"),
        QStringLiteral("TIMESTAMP"),
        QStringLiteral("SAVE_TARGETS"),
        QStringLiteral("application/x-qt-image"),
    };
    return pseudo.contains(format);
}

QCoro::Task<QList<Pasteboard::Item>> QtPasteboard::items() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        co_return {};
    const QStringList formats = data->formats();
    if (formats.isEmpty())
        co_return {};
    Item item;
    int unanswered = 0;
    for (const QString& format : formats) {
        if (isPseudoFormat(format))
            continue;
        if (unanswered >= maxUnanswered) {
            qCWarning(lcPlatformClipboard, "Clipboard owner does not answer; format %s is left out",
                      qPrintable(format));
            continue;
        }
        QElapsedTimer clock;
        clock.start();
        const QByteArray bytes = data->data(format);
        if (bytes.isEmpty() && clock.elapsed() >= unansweredAfterMs) {
            // Restoring it would advertise data we never had.
            qCWarning(lcPlatformClipboard,
                      "Clipboard owner did not answer for format %s; it is left out",
                      qPrintable(format));
            ++unanswered;
            continue;
        }
        // A format listed twice keeps its last data.
        auto existing = std::find_if(item.begin(), item.end(),
                                     [&](const Format& f) { return f.first == format; });
        if (existing != item.end())
            existing->second = bytes;
        else
            item.append({format, bytes});
    }
    co_return {item};
}

QCoro::Task<Pasteboard::Reading> QtPasteboard::readAll(Limits limits) const
{
    QElapsedTimer total;
    total.start();
    PasteboardReadBudget budget(limits, [&total] { return total.elapsed(); });
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        co_return budget.reading();
    QStringList formats = data->formats();
    if (formats.isEmpty())
        co_return budget.reading();
    formats.removeIf([](const QString& format) { return isPseudoFormat(format); });
    budget.readItem(formats, [data](const QString& format) -> std::optional<QByteArray> {
        QElapsedTimer clock;
        clock.start();
        QByteArray bytes = data->data(format);
        // Qt gives no data both for an empty format and for one whose owner did not answer.
        if (bytes.isEmpty() && clock.elapsed() >= unansweredAfterMs)
            return std::nullopt;
        return bytes;
    });
    co_return budget.reading();
}

QCoro::Task<std::optional<QByteArray>> QtPasteboard::formatData(QString format) const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->formats().contains(format))
        co_return std::nullopt;
    co_return data->data(format);
}

QCoro::Task<QString> QtPasteboard::text() const
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        co_return QString();
    co_return data->text();
}

void QtPasteboard::clear()
{
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void QtPasteboard::writeItems(const QList<Item>& items)
{
    if (items.isEmpty()) {
        clear();
        return;
    }
    if (items.size() > 1)
        qCWarning(lcPlatformClipboard,
                  "The clipboard holds one item; %lld further items are dropped",
                  qlonglong(items.size() - 1));
    QMimeData* data = newOwnData();
    for (const Format& format : items.first())
        data->setData(format.first, format.second);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void QtPasteboard::setText(const QString& text)
{
    QMimeData* data = newOwnData();
    data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

bool QtPasteboard::holdsOwnContents() const
{
    return QGuiApplication::clipboard()->ownsClipboard();
}

void QtPasteboard::prepare()
{
    // Qt lists another program's formats together with the images it can read from them, and
    // finds those by loading every image plugin the first time it is asked.
    (void)QImageReader::supportedImageFormats();
}
