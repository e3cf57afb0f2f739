// quorhub server | quorhub client ID NAME [BUNDLE-ID]
//
// Server commands: hideAll [X Y] | showAll | hide ID [X Y] | show ID | activate ID [X Y]
//                  | rediscover | prune | registry | quit
// Server output:   "ready", then "registry NAME(ID),NAME(ID),…" whenever the registry changes
//                  (and on "registry").
// Client commands: symbol NAME | title TEXT | stop | quit
// Client output:   "ready", "hide ANCHOR", "show", "activate POINT ANCHOR" where POINT is the
//                  anchor received ("-" for none) and ANCHOR the remembered hub anchor.

#include "QuorKit/QuorApp.h"
#include "Platform/freedesktop/DBusNotificationBus.h"
#include "QuorKit/hub/QuorHubClient.h"
#include "QuorKit/hub/QuorHubProtocol.h"
#include "QuorKit/hub/QuorHubServer.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

namespace {
// Flushes after every line, because stdout is fully buffered when it is a pipe and a program
// waiting for "ready" would otherwise not see it yet.
void say(const QString& line)
{
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

QString point(const std::optional<QPointF>& p)
{
    if (!p)
        return QStringLiteral("-");
    return QuorHubProtocol::formatCoordinate(p->x()) + u' ' +
           QuorHubProtocol::formatCoordinate(p->y());
}

// Reads two coordinates starting at index `first`. "hide ID 10 20" has four words, enough for
// first = 2; with a missing or unreadable coordinate the result is empty and the command runs
// without an anchor.
std::optional<QPointF> anchorArgument(const QStringList& words, int first)
{
    if (words.size() < first + 2)
        return std::nullopt;
    const auto x = QuorHubProtocol::parseCoordinate(words[first]);
    const auto y = QuorHubProtocol::parseCoordinate(words[first + 1]);
    if (!x || !y)
        return std::nullopt;
    return QPointF(*x, *y);
}

// Calls `handle` with every line read from stdin; quits the application at end of input.
void readCommands(QObject* parent, std::function<void(const QStringList&)> handle)
{
    // Watching stdin through the event loop keeps D-Bus messages flowing between commands, which a
    // blocking read would prevent.
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, parent);
    // Held by pointer because the lambda captures by copy; the start of a line thus survives from
    // one activation to the next.
    auto* pending = new QByteArray;
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [=] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // Zero is the end of input, a negative value an error. The notifier is switched off
        // because a stdin at its end stays readable and would fire without pause. Passing "quit"
        // to the handler gives the same orderly end as the typed command.
        if (n <= 0) {
            notifier->setEnabled(false);
            handle({QStringLiteral("quit")});
            return;
        }
        pending->append(buffer, n);
        qsizetype end;
        // One read may hold several commands or part of one; what follows the last newline waits
        // for more input.
        while ((end = pending->indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending->left(end)).trimmed();
            pending->remove(0, end + 1);
            // After trimming, a line that is not empty has at least one word, so the handler
            // receives a command each time.
            if (!line.isEmpty())
                handle(line.split(u' ', Qt::SkipEmptyParts));
        }
    });
}

int runServer(QGuiApplication& app)
{
    DBusNotificationBus bus(QDBusConnection::sessionBus());
    QuorHubServer server(bus);
    auto registry = [&server] {
        QStringList entries;
        for (const QuorHubApp& a : server.apps())
            entries.append(a.name + u'(' + a.id + u')');
        say(QStringLiteral("registry ") + entries.join(u','));
    };
    // Assigned before start(), so that changes made while starting are reported too.
    server.onRegistryChanged = registry;
    auto appFor = [&server](const QString& id) {
        for (const QuorHubApp& a : server.apps()) {
            if (a.id == id)
                return a;
        }
        // An ID that is not registered still gives a usable entry, with the ID doubling as the
        // name, so commands can be tried on unknown applications.
        return QuorHubApp{id, id, QString()};
    };
    // The captured references stay valid because commands arrive only while app.exec() runs,
    // inside this function. value() gives an empty string for a missing word instead of reading
    // past the list.
    readCommands(&app, [&](const QStringList& words) {
        const QString command = words.value(0);
        if (command == u"hideAll")
            server.hideAll(anchorArgument(words, 1));
        else if (command == u"showAll")
            server.showAll();
        else if (command == u"hide")
            server.hide(appFor(words.value(1)), anchorArgument(words, 2));
        else if (command == u"show")
            server.show(appFor(words.value(1)));
        else if (command == u"activate")
            server.activate(appFor(words.value(1)), anchorArgument(words, 2));
        else if (command == u"rediscover")
            server.rediscover();
        else if (command == u"prune")
            server.pruneDeadApps();
        else if (command == u"registry")
            registry();
        else if (command == u"quit")
            QCoreApplication::quit();
        else
            say(QStringLiteral("error unknown command ") + command);
    });
    server.start();
    // Said once start() has returned; commands already waiting on stdin are read when the event
    // loop begins.
    say(QStringLiteral("ready"));
    return app.exec();
}

int runClient(QGuiApplication& app, const QStringList& arguments)
{
    // Index 0 is the program and 1 the word "client"; a bundle ID left out at index 4 becomes an
    // empty string.
    const QuorAppConfig config{arguments.value(2), arguments.value(3), QuorApp::defaultBaseURL()};
    DBusNotificationBus bus(QDBusConnection::sessionBus());
    QuorHubClient client(bus);
    client.bundleID = arguments.value(4);
    client.onHideIcon = [&client] { say(QStringLiteral("hide ") + point(client.hubAnchor)); };
    client.onShowIcon = [] { say(QStringLiteral("show")); };
    // Without a received point and without a remembered anchor this prints "activate - -", so the
    // two fields can still be told apart.
    client.onActivate = [&client](std::optional<QPointF> p) {
        say(QStringLiteral("activate ") + point(p) + u' ' + point(client.hubAnchor));
    };
    // Remembers an explicit "stop", so that "quit" does not stop the client a second time.
    bool stopped = false;
    readCommands(&app, [&](const QStringList& words) {
        const QString command = words.value(0);
        if (command == u"symbol") {
            client.updateStatus(std::nullopt, words.value(1), std::nullopt);
        } else if (command == u"title") {
            // The words are joined with single spaces, so runs of spaces in a title shrink to one;
            // "title" alone passes an empty text.
            client.updateStatus(std::nullopt, std::nullopt, words.mid(1).join(u' '));
        } else if (command == u"stop") {
            client.stop();
            stopped = true;
            say(QStringLiteral("stopped"));
        } else if (command == u"quit") {
            if (!stopped)
                client.stop();
            QCoreApplication::quit();
        } else {
            say(QStringLiteral("error unknown command ") + command);
        }
    });
    // The symbol and the callbacks are in place before start(), so nothing that it sets off finds
    // them unset.
    client.statusBarSymbolName = QStringLiteral("wand.and.stars");
    client.start(config);
    say(QStringLiteral("ready"));
    return app.exec();
}
} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.value(1) == u"server")
        return runServer(app);
    // Four arguments are the program, "client", ID and NAME; with fewer, the usage text and exit
    // code 2 follow.
    if (arguments.value(1) == u"client" && arguments.size() >= 4)
        return runClient(app, arguments);
    QTextStream(stderr) << "usage: quorhub server | quorhub client ID NAME [BUNDLE-ID]\n";
    return 2;
}
