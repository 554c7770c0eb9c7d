/*
 * Gives the application its name, desktop file name and window icon, then installs the window
 * style.
 */
#include "ui/AppIdentity.hpp"

#include "ui/AppIcon.hpp"
#include "ui/WindowStyle.hpp"

#include <QApplication>

void identifyApplication()
{
    QApplication::setApplicationName(QStringLiteral("Tarnwick Pair"));
    QApplication::setDesktopFileName(QStringLiteral("tarnwick-pair"));
    QApplication::setWindowIcon(appIcon());
    WindowStyle::install();
}
