#pragma once

#include "model/PairSystem.hpp"

// The real computer, with the desktop's clipboard as the pasteboard.
class QtSystem : public HostSystem {
public:
    void copyText(const std::string& text) override;
};
