// A small window with one text field whose whole text is selected: the target of a synthetic
// copy in tests. Prints "ready" once the field has the keyboard focus.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>
#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLineEdit field(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("selected text"));
    field.setWindowTitle(QStringLiteral("velloby-test-lineedit"));
    field.resize(300, 40);
    field.show();
    field.activateWindow();
    field.selectAll();

    bool announced = false;
    auto announceWhenFocused = [&] {
        if (!announced && field.isActiveWindow() && field.hasFocus()) {
            announced = true;
            std::puts("ready");
            std::fflush(stdout);
        }
    };
    QObject::connect(&app, &QApplication::focusChanged, announceWhenFocused);
    QObject::connect(&app, &QGuiApplication::focusWindowChanged, announceWhenFocused);
    QTimer::singleShot(0, announceWhenFocused);
    return app.exec();
}
