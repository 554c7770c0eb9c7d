/*
 * Moves the calling thread into a fresh network namespace and fills it with devices by running the
 * `ip` program there. The constructor keeps a descriptor of the old namespace, through which the
 * destructor returns. lan(), tunnel() and containerBridge() are each a sequence of ip() calls, and
 * the first two end in defaultRoute(). A failing `ip` command is recorded as a test failure and
 * the sequence goes on.
 */
#include "support/NetworkNamespace.hpp"

#include "support/Sshd.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <system_error>

namespace TestSupport {
namespace {

constexpr const char* ipPath = "/sbin/ip";

[[noreturn]] void fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

} // namespace

std::optional<std::string> NetworkNamespace::unavailableReason()
{
    if (::geteuid() != 0) return "the network namespace tests need root (veth and tun devices); run scripts/test as root";
    if (::access(ipPath, X_OK) != 0) return std::string(ipPath) + " is missing; run scripts/setup";
    if (::access("/dev/net/tun", R_OK | W_OK) != 0) return "/dev/net/tun is missing: this kernel makes no tun devices";
    return std::nullopt;
}

// Namespaces belong to threads: only this one moves, and what it starts from now on follows it.
NetworkNamespace::NetworkNamespace()
{
    // Opened before unshare, because afterwards this path leads to the new namespace. It is
    // thread-self, as /proc/self would show the main thread's.
    original_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original_ < 0) fail("open /proc/thread-self/ns/net");
    if (::unshare(CLONE_NEWNET) != 0) {
        ::close(original_);
        fail("unshare(CLONE_NEWNET)");
    }
    ip({"link", "set", "lo", "up"});
}

NetworkNamespace::~NetworkNamespace()
{
    // The namespace goes with the last thread, process or socket in it.
    if (::setns(original_, CLONE_NEWNET) != 0) ADD_FAILURE() << "could not return to the original network namespace";
    ::close(original_);
}

void NetworkNamespace::ip(const std::vector<std::string>& arguments)
{
    // The child inherits this thread's namespace, so call this from the thread that built the
    // object.
    std::vector<std::string> argv{ipPath};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::string output;
    const int status = runProgram(argv, &output);
    if (status != 0) ADD_FAILURE() << "ip " << testing::PrintToString(arguments) << " failed: " << output;
}

void NetworkNamespace::lan(const std::string& name, const std::string& address, std::optional<DefaultRoute> route)
{
    // Linux allows 15 characters in a device name, so `name` can have at most 12 here.
    const std::string port = name + "-sw";
    ip({"link", "add", name, "type", "veth", "peer", "name", port});
    // A veth end has a carrier only while its peer is up too, so both ends are raised.
    ip({"link", "set", port, "up"});
    ip({"link", "set", name, "up"});
    ip({"address", "add", address, "dev", name});
    defaultRoute(name, route);
}

void NetworkNamespace::tunnel(const std::string& name, const std::string& address, std::optional<DefaultRoute> route)
{
    // The device persists without a program attached to it, so it outlives this `ip` process.
    ip({"tuntap", "add", "dev", name, "mode", "tun"});
    ip({"link", "set", name, "up"});
    ip({"address", "add", address, "dev", name});
    defaultRoute(name, route);
}

void NetworkNamespace::containerBridge(const std::string& name, const std::string& address)
{
    // For "br0" the port is br0-c0 and its peer br0-c0p; with four characters added, `name` can
    // have at most 11.
    const std::string port = name + "-c0";
    ip({"link", "add", name, "type", "bridge"});
    ip({"link", "add", port, "type", "veth", "peer", "name", port + "p"});
    ip({"link", "set", port, "master", name});
    ip({"link", "set", port, "up"});
    ip({"link", "set", name, "up"});
    ip({"address", "add", address, "dev", name});
}

void NetworkNamespace::defaultRoute(const std::string& device, const std::optional<DefaultRoute>& route)
{
    if (!route) return;
    std::vector<std::string> arguments{"route", "add", "default"};
    if (!route->gateway.empty()) arguments.insert(arguments.end(), {"via", route->gateway});
    arguments.insert(arguments.end(), {"dev", device, "metric", std::to_string(route->metric)});
    ip(arguments);
}

} // namespace TestSupport
