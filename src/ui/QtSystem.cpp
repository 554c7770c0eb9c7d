#include "ui/QtSystem.hpp"

#include <QClipboard>
#include <QGuiApplication>

QtSystem::QtSystem(std::optional<std::string> linkHost) : linkHost_(std::move(linkHost)) {}

std::optional<std::string> QtSystem::lanAddress()
{
    return linkHost_ ? linkHost_ : HostSystem::lanAddress();
}

void QtSystem::copyText(const std::string& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}
