#pragma once

#include "model/PairSystem.hpp"

#include <optional>
#include <string>

// The real computer, with the desktop's clipboard as the pasteboard. A given link host replaces the
// addresses found in the links it shows (for a chosen interface, or 127.0.0.1 in tests).
class QtSystem : public HostSystem {
public:
    explicit QtSystem(std::optional<std::string> linkHost = std::nullopt);

    std::vector<Platform::NetworkAddress> addresses() override;
    void copyText(const std::string& text) override;
    // Dialogs shown by this program in its askpass mode while there is a display; batch mode without one.
    PairKit::Prompting prompting() override;

private:
    const std::optional<std::string> linkHost_;
};
