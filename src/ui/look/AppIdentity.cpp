/*
 * Sets the application-wide name, desktop file name and icon, then installs the window style, all
 * through static calls.
 */
#include "ui/look/AppIdentity.hpp"

#include "ui/look/AppIcon.hpp"
#include "ui/look/WindowStyle.hpp"

#include <QApplication>

void identifyApplication()
{
    QApplication::setApplicationName(QStringLiteral("Tarnwick Pair"));
    QApplication::setDesktopFileName(QStringLiteral("tarnwick-pair"));
    QApplication::setWindowIcon(appIcon());
    WindowStyle::install();
}
