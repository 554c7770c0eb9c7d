#pragma once

#include <QString>

#include <cstddef>
#include <functional>

class QMessageBox;
class QWidget;

// Asks before a paired device's key comes off the servers: "Remove {device} from your servers?", window
// modal over `parent`'s window. Only "Remove" calls `remove`; "Cancel" (the default button, also
// Escape) and closing the question do nothing. `servers` is how many servers the removal will reach.
QMessageBox* askToRemoveDevice(QWidget* parent, const QString& device, std::size_t servers,
                               std::function<void()> remove);
