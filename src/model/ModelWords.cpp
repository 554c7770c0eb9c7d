#include "model/ModelWords.hpp"

namespace ModelWords {

using Platform::Firewall;

const std::string& notConnected()
{
    static const std::string text = "This computer isn't connected to a network.";
    return text;
}

std::string firewallOn(Firewall firewall, std::uint16_t port)
{
    const std::string portRule = std::to_string(port) + "/tcp";
    const bool ufw = firewall == Firewall::ufw;
    const std::string opening = ufw ? "sudo ufw allow " + portRule : "sudo firewall-cmd --add-port=" + portRule;
    return std::string("The ") + (ufw ? "ufw" : "firewalld") +
           " firewall is on. If the iPhone or iPad can't connect, allow the pairing port with `" + opening + "`.";
}

} // namespace ModelWords
