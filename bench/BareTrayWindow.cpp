// The yardstick for the app's start: a bare Qt window and a tray icon with a one-entry menu, nothing
// else. With --text the window also shows one line of text, so the start includes loading fonts.
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::darkBlue);
    QSystemTrayIcon tray{QIcon(pixmap)};
    QMenu menu;
    menu.addAction(QStringLiteral("Quit"), &app, &QApplication::quit);
    tray.setContextMenu(&menu);
    tray.show();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    if (QApplication::arguments().contains(QStringLiteral("--text")))
        (new QVBoxLayout(&window))->addWidget(new QLabel(QStringLiteral("Pair iPhone Or iPad")), 0, Qt::AlignCenter);
    window.resize(820, 600);
    window.show();
    return QApplication::exec();
}
