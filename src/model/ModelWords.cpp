#include "model/ModelWords.hpp"

#include "platform/language/Language.hpp"

namespace ModelWords {

using Platform::Firewall;

std::string notConnected() { return i18n("This computer isn't connected to a network."); }

std::string firewallOn(Firewall firewall, std::uint16_t port)
{
    const std::string portRule = std::to_string(port) + "/tcp";
    const bool ufw = firewall == Firewall::ufw;
    const std::string opening = ufw ? "sudo ufw allow " + portRule : "sudo firewall-cmd --add-port=" + portRule;
    // TRANSLATORS: {firewall} is ufw or firewalld; {command} is the command line that opens the pairing port.
    return i18n("The {firewall} firewall is on. If the iPhone or iPad can't connect, allow the pairing port with "
                "`{command}`.",
                {{"firewall", ufw ? "ufw" : "firewalld"}, {"command", opening}});
}

} // namespace ModelWords
