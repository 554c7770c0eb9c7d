/*
 * Supplies the model with link addresses, clipboard access and the way ssh may prompt, leaving the
 * address search to HostSystem unless a link host was given.
 */
#include "ui/QtSystem.hpp"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdlib>

QtSystem::QtSystem(std::optional<std::string> linkHost) : linkHost_(std::move(linkHost)) {}

std::vector<Platform::NetworkAddress> QtSystem::addresses()
{
    if (linkHost_) return {Platform::givenAddress(*linkHost_)};
    return HostSystem::addresses();
}

void QtSystem::copyText(const std::string& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}

PairKit::Prompting QtSystem::prompting()
{
    // A variable set to an empty string counts as unset, so an empty DISPLAY alone still ends in
    // never().
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return PairKit::Prompting::dialogs(QCoreApplication::applicationFilePath().toStdString());
    }
    return PairKit::Prompting::never();
}
