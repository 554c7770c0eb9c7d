#include "ui/QtSystem.hpp"

#include <QClipboard>
#include <QGuiApplication>

void QtSystem::copyText(const std::string& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(text));
}
