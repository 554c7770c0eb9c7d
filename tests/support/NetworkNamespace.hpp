#pragma once

#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// A network namespace of the calling thread's own while the value lives, with loopback up and the
// networks a test makes in it: LANs (veth pairs), VPN tunnels (tun devices), container bridges. The
// threads and programs this thread starts meanwhile see only these. Needs root.
//
//     if (const auto reason = NetworkNamespace::unavailableReason()) GTEST_SKIP() << *reason;
//     NetworkNamespace net;
//     net.lan("lan0", "192.168.1.20/24", DefaultRoute{"192.168.1.1", 100});
//     net.tunnel("tun0", "10.8.0.5/24", DefaultRoute{"", 50});
class NetworkNamespace {
public:
    struct DefaultRoute {
        std::string gateway; // empty: straight into the device, as a tunnel's
        int metric = 0;
    };

    static std::optional<std::string> unavailableReason();

    NetworkNamespace();  // throws std::system_error when the kernel refuses
    ~NetworkNamespace(); // back to the namespace the thread came from
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    // A veth pair whose first end holds the address; the other end stays here, up, as a switch port.
    void lan(const std::string& name, const std::string& address, std::optional<DefaultRoute> route = std::nullopt);
    void tunnel(const std::string& name, const std::string& address, std::optional<DefaultRoute> route = std::nullopt);
    // A bridge holding the address, with one veth port as a container's.
    void containerBridge(const std::string& name, const std::string& address);

    // Runs `ip` with these arguments in the namespace; a failure fails the test.
    void ip(const std::vector<std::string>& arguments);

private:
    void defaultRoute(const std::string& device, const std::optional<DefaultRoute>& route);

    int original_ = -1;
};

} // namespace TestSupport
