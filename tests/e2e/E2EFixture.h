#pragma once
// Shared set-up of the end-to-end tests: a fake provider, the real velloby program with its own
// settings, editor windows and clipboard owners in their own processes, and the tray menu.

#include "tests/e2e/AccessibleView.h"
#include "tests/support/Desktop.h"
#include "tests/support/FakeProviderServer.h"
#include "tests/support/TestDesktop.h"
#include "tests/support/TestEditorProcess.h"
#include "tests/support/VellobyProcess.h"
#include "Velloby/common/VellMode.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

class E2EFixture : public QObject {
    Q_OBJECT
protected:
    FakeProviderServer provider;
    std::unique_ptr<VellobyProcess> app;
    std::vector<std::unique_ptr<TestEditorProcess>> editors;
    QTemporaryDir files;

    // The provider's answer to a chat-completions request.
    static FakeProviderServer::Reply answer(const QString& content)
    {
        return FakeProviderServer::Reply::json(
            QJsonObject{{QStringLiteral("choices"),
                         QJsonArray{QJsonObject{
                             {QStringLiteral("message"),
                              QJsonObject{{QStringLiteral("role"), QStringLiteral("assistant")},
                                          {QStringLiteral("content"), content}}},
                             {QStringLiteral("finish_reason"), QStringLiteral("stop")}}}}});
    }

public:
    // The user text of a recorded request, and its system prompt.
    static QString userMessage(const FakeProviderServer::Request& r)
    {
        return r.json()
            .value(QStringLiteral("messages"))
            .toArray()
            .at(1)
            .toObject()
            .value(QStringLiteral("content"))
            .toString();
    }
    static QString systemMessage(const FakeProviderServer::Request& r)
    {
        const QJsonObject first =
            r.json().value(QStringLiteral("messages")).toArray().at(0).toObject();
        return first.value(QStringLiteral("role")) == QLatin1String("system")
                   ? first.value(QStringLiteral("content")).toString()
                   : QString();
    }

protected:

    static QByteArray pngBytes()
    {
        QImage image(40, 24, QImage::Format_ARGB32);
        image.fill(QColor(200, 60, 30, 220));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(files.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(bytes);
        return file.fileName();
    }

    // A window of the test editor, focused, with `length` characters from `start` selected
    // (-1: to the end). Returns nullptr when it does not come up.
    TestEditorProcess* openEditor(const QString& text, int start, int length,
                                  QStringList extra = {})
    {
        auto editor = std::make_unique<TestEditorProcess>(QStringLiteral(VELLOBY_TEST_EDITOR));
        QStringList args{
            QStringLiteral("--multiline"), QStringLiteral("--report-text"),
            QStringLiteral("--text"),      text,
            QStringLiteral("--select"),    QStringLiteral("%1,%2").arg(start).arg(length)};
        args += extra;
        if (!editor->start(args))
            return nullptr;
        editors.push_back(std::move(editor));
        return editors.back().get();
    }
    // Another program owns the clipboard with this text and, when given, a PNG image.
    bool ownClipboard(const QByteArray& text, const QByteArray& png = {})
    {
        auto owner = std::make_unique<TestEditorProcess>(QStringLiteral(VELLOBY_TEST_EDITOR));
        QStringList args{QStringLiteral("--clipboard-only"), QStringLiteral("--clipboard"),
                         QStringLiteral("text/plain=") +
                             writeFile(QStringLiteral("clip.txt"), text)};
        if (!png.isEmpty())
            args << QStringLiteral("--clipboard")
                 << QStringLiteral("image/png=") + writeFile(QStringLiteral("clip.png"), png);
        if (!owner->start(args, "clipboard-owned"))
            return false;
        editors.push_back(std::move(owner));
        if (!QTest::qWaitFor([&] { return Desktop::clipboard() == text; }, 10000))
            return false;
        offeredByOwner = sorted(Desktop::clipboardTargets());
        return true;
    }
    // The formats the clipboard owner of ownClipboard() offered to other programs, sorted.
    QStringList offeredByOwner;
    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }
    static QString text(TestEditorProcess* editor)
    {
        return editor->text().value_or(QStringLiteral("<no answer from the editor>"));
    }
    static QByteArray clip(const QString& target = QStringLiteral("UTF8_STRING"))
    {
        return Desktop::clipboard(target).value_or(QByteArray("<not offered>"));
    }
    // Whether the editor has reported a text other than `original` since it started.
    static bool textChanged(const TestEditorProcess& editor, const QString& original)
    {
        for (const QByteArray& line : editor.lines())
            if (line.startsWith("text ") &&
                QJsonDocument::fromJson("[" + line.mid(5) + "]").array().at(0).toString() !=
                    original)
                return true;
        return false;
    }

    // The controls of velloby's window `window` once one named `name` is on screen; empty when
    // none appears in time.
    QList<AccessibleView::Node> waitForShowing(const QString& window, const QString& name)
    {
        QList<AccessibleView::Node> controls;
        const bool found = QTest::qWaitFor(
            [&] {
                controls = AccessibleView::controls(app->processId(), window);
                return std::any_of(
                    controls.begin(), controls.end(),
                    [&](const AccessibleView::Node& n) { return n.name == name && n.showing; });
            },
            15000);
        return found ? controls : QList<AccessibleView::Node>();
    }

    // Starts velloby and waits for its tray icon: by then the launch sequence has run and the
    // shortcuts are registered.
    bool launch(const QStringList& arguments = {})
    {
        if (!app->start(arguments))
            return false;
        return QTest::qWaitFor([&] { return !Desktop::trayIcons(app->processId()).isEmpty(); },
                               15000);
    }

    // Opens the tray menu and picks the item `downs` rows down (separators are skipped).
    bool chooseFromTrayMenu(int downs)
    {
        const QList<quint32> icons = Desktop::trayIcons(app->processId());
        if (icons.isEmpty())
            return false;
        const QRect icon = Desktop::geometry(icons.first());
        // A menu that is still closing would swallow the click.
        if (!QTest::qWaitFor([&] { return !menuShowing(); }, 5000))
            return false;
        // The menu is velloby's own popup; a click that lands while the tray is busy is lost,
        // and a person simply clicks again.
        bool shown = false;
        for (int attempt = 0; attempt < 3 && !shown; ++attempt) {
            if (!Desktop::click(icon.center(), 3))
                return false;
            shown = QTest::qWaitFor([&] { return menuShowing(); }, 3000);
        }
        if (!shown)
            return false;
        Desktop::screenshot(QStringLiteral("e2e-1-tray-menu"));
        for (int i = 0; i < downs; ++i)
            if (!Desktop::key(QStringLiteral("Down")))
                return false;
        return Desktop::key(QStringLiteral("Return"));
    }
    // Whether velloby has a popup menu on screen. Menus bypass the window manager, so they
    // are children of the root window, not of a frame (and Qt marks them as normal windows).
    bool menuShowing()
    {
        const QByteArray tree = Desktop::run(QStringLiteral("xwininfo"),
                                             {QStringLiteral("-root"), QStringLiteral("-children")})
                                    .out;
        for (const QByteArray& line : tree.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (!trimmed.startsWith("0x") || !trimmed.contains("(\"velloby\""))
                continue;
            bool ok = false;
            const quint32 window = trimmed.left(trimmed.indexOf(' ')).toUInt(&ok, 16);
            if (!ok)
                continue;
            // Taller than any heads-up message, outside the window manager's care, on screen.
            const QByteArray info = Desktop::run(QStringLiteral("xwininfo"),
                                                 {QStringLiteral("-id"), QString::number(window)})
                                        .out;
            if (info.contains("IsViewable") && info.contains("Override Redirect State: yes") &&
                Desktop::geometry(window).height() > 100)
                return true;
        }
        return false;
    }

public:
    static void initMain() { TestDesktop::require(); }

protected Q_SLOTS:
    void init()
    {
        provider.reset();
        provider.setFallback(FakeProviderServer::Reply::json({}, 404));
        app = std::make_unique<VellobyProcess>();
        app->useProvider(provider.baseUrl());
        Desktop::movePointer(QPoint(420, 260));
    }
    void cleanup()
    {
        if (QTest::currentTestFailed() && app)
            qWarning("velloby said:\n%s", qPrintable(app->log()));
        if (app)
            QVERIFY(app->stop());
        app.reset();
        editors.clear();
    }
};
