/*
 * Lowers this process's soft descriptor limit until nothing new can be opened, and connects to a
 * port in that state.
 */
#include "support/NoFreeDescriptors.hpp"

#include "support/Waiting.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace TestSupport {

NoFreeDescriptors::NoFreeDescriptors()
{
    EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &before_), 0);
    // dup() returns the lowest free number. If 0 to 6 are open it gives 7, and a limit of 7 allows
    // just 0 to 6.
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    rlimit none = before_;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);
    EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
}

NoFreeDescriptors::~NoFreeDescriptors() { ::setrlimit(RLIMIT_NOFILE, &before_); }

bool knockWithNoFreeDescriptors(std::uint16_t port, const std::function<bool()>& done)
{
    // Made before the limit drops; afterwards socket() would fail as well.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool knocked = false;
    {
        // The inner scope restores the limit before the result is returned.
        const NoFreeDescriptors exhausted;
        knocked = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && eventually(done, 10);
    }
    ::close(fd);
    return knocked;
}

} // namespace TestSupport
