#include "protocol/ProtocolWords.hpp"

namespace Pairing::Words {

const std::string& showingSide()
{
    static const std::string text = "the computer";
    return text;
}

const std::string& yourComputer()
{
    static const std::string text = "your computer";
    return text;
}

} // namespace Pairing::Words
