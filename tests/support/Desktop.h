#pragma once
// What a person does and sees on the test desktop, through the ordinary X tools: keys and
// clicks (xdotool), the clipboard as another program reads it (xclip), windows and their
// places (xdotool, xwininfo), and pictures of the screen.

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <optional>

namespace Desktop {

struct Result {
    int exitCode = -1;
    QByteArray out;
};

// Runs a tool to its end while this process's event loop keeps going (it may own the
// clipboard that the tool asks for).
inline Result run(const QString& program, const QStringList& arguments,
                  const QByteArray& input = {}, int timeoutMs = 20000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {};
    if (!input.isNull())
        process.write(input);
    process.closeWriteChannel();
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return {process.exitCode(), process.readAllStandardOutput()};
}

inline bool xdotool(const QStringList& arguments)
{
    return run(QStringLiteral("xdotool"), arguments).exitCode == 0;
}
inline bool key(const QString& chord)
{
    return xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), chord});
}
inline bool movePointer(QPoint p)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y())});
}
inline QPoint pointer()
{
    const QByteArray out = run(QStringLiteral("xdotool"),
                               {QStringLiteral("getmouselocation"), QStringLiteral("--shell")})
                               .out;
    const QRegularExpression x(QStringLiteral("X=(\\d+)")), y(QStringLiteral("Y=(\\d+)"));
    const QString text = QString::fromLatin1(out);
    return QPoint(x.match(text).captured(1).toInt(), y.match(text).captured(1).toInt());
}
inline bool click(QPoint p, int button = 1)
{
    return movePointer(p) && xdotool({QStringLiteral("click"), QString::number(button)});
}

// Visible windows whose title matches `namePattern` (a regular expression), optionally of one
// process.
inline QRect geometry(quint32 window);

inline QList<quint32> windows(const QString& namePattern, qint64 pid = 0)
{
    QStringList args{QStringLiteral("search"), QStringLiteral("--all"),
                     QStringLiteral("--onlyvisible")};
    if (pid)
        args << QStringLiteral("--pid") << QString::number(pid);
    args << QStringLiteral("--name") << namePattern;
    QList<quint32> ids;
    for (const QByteArray& line : run(QStringLiteral("xdotool"), args).out.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        // Real windows only: the tray icon carries the program's name too.
        const quint32 id = line.trimmed().toUInt();
        if (geometry(id).width() > 100)
            ids.append(id);
    }
    return ids;
}
inline std::optional<quint32> waitForWindow(const QString& namePattern, qint64 pid = 0,
                                            int timeoutMs = 10000)
{
    std::optional<quint32> found;
    (void)QTest::qWaitFor(
        [&] {
            const QList<quint32> ids = windows(namePattern, pid);
            if (!ids.isEmpty())
                found = ids.first();
            return found.has_value();
        },
        timeoutMs);
    return found;
}
inline bool waitForNoWindow(const QString& namePattern, qint64 pid = 0, int timeoutMs = 10000)
{
    return QTest::qWaitFor([&] { return windows(namePattern, pid).isEmpty(); }, timeoutMs);
}

// The window's inside (without the frame the window manager adds), in root coordinates.
inline QRect geometry(quint32 window)
{
    const QString text = QString::fromLatin1(
        run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)}).out);
    auto field = [&](const char* name) {
        const QRegularExpression re(QLatin1String(name) + QStringLiteral(":\\s+(-?\\d+)"));
        return re.match(text).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
                 field("Height"));
}
inline quint32 activeWindow()
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")})
        .out.trimmed()
        .toUInt();
}
inline bool activate(quint32 window)
{
    return xdotool(
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
}

// The clipboard read as another program reads it (xclip), with xclip's exit code.
inline Result readClipboard(const QString& target)
{
    return run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                         QStringLiteral("clipboard"), QStringLiteral("-t"), target});
}
// The clipboard as another program sees it: one format, or nothing when it is not offered.
inline std::optional<QByteArray> clipboard(const QString& target = QStringLiteral("UTF8_STRING"))
{
    const Result r = readClipboard(target);
    if (r.exitCode != 0)
        return std::nullopt;
    return r.out;
}
inline QStringList clipboardTargets()
{
    const std::optional<QByteArray> out = clipboard(QStringLiteral("TARGETS"));
    QStringList targets;
    if (out)
        for (const QByteArray& line : out->split('\n'))
            if (!line.trimmed().isEmpty())
                targets.append(QString::fromLatin1(line.trimmed()));
    return targets;
}

// The tray icon windows that the window manager's tray holds for a velloby process (or for any,
// when pid is 0): each embedded client is a child of the tray whose _NET_WM_PID is the process.
inline QList<quint32> trayIcons(qint64 pid = 0)
{
    QList<quint32> icons;
    const QByteArray tree =
        run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}).out;
    const QRegularExpression id(QStringLiteral("^\\s*(0x[0-9a-f]+)\\s"));
    for (const QByteArray& line : tree.split('\n')) {
        const QRegularExpressionMatch m = id.match(QString::fromLatin1(line));
        if (!m.hasMatch())
            continue;
        bool ok = false;
        const quint32 window = m.captured(1).toUInt(&ok, 16);
        if (!ok || !line.contains("velloby"))
            continue;
        const QByteArray prop =
            run(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_PID")})
                .out;
        if (pid && !prop.endsWith(" " + QByteArray::number(pid) + "\n"))
            continue;
        const QRect g = geometry(window);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // Mapped, small and inside the screen: the icon in the tray, not a hidden helper.
        if (g.width() > 0 && g.width() <= 64 && g.height() <= 64 && screen.contains(g.center()) &&
            run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)})
                .out.contains("IsViewable"))
            icons.append(window);
    }
    return icons;
}

// A picture of the whole screen, when pictures are asked for (E2E_SCREENSHOT_DIR). Windows
// fade in, so the picture waits `settleMs` first; without pictures nothing waits.
inline void screenshot(const QString& name, int settleMs = 400)
{
    const QString dir = qEnvironmentVariable("E2E_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QTest::qWait(settleMs);
    QDir().mkpath(dir);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + u'/' + name +
                                                         QStringLiteral(".png"));
}

} // namespace Desktop
