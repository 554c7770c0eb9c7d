// Reading what a server on this computer says first, as the check for a local SSH server does.
#include "platform/net/LoopbackGreeting.hpp"
#include "support/Loopback.hpp"

#include <gtest/gtest.h>

#include <thread>

using TestSupport::RawListener;

namespace {

// A server that greets each case's client with `greeting`, then closes or stays silent.
std::optional<std::string> greetingFrom(const std::string& greeting, bool thenClose, double seconds = 2.0)
{
    RawListener listener;
    std::thread server([&] {
        auto client = listener.accept();
        client.send(greeting);
        if (!thenClose) client.readFor(seconds + 0.5);
    });
    auto line = Platform::loopbackGreeting(listener.port(), "SSH-2.0-", seconds);
    server.join();
    return line;
}

} // namespace

TEST(LoopbackGreeting, FindsTheLineThatStartsTheProtocolOrNothing)
{
    // Servers may say other lines before their version line.
    EXPECT_EQ(greetingFrom("SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n", false), "SSH-2.0-OpenSSH_9.2p1 Debian-2");
    EXPECT_EQ(greetingFrom("Welcome\r\nSSH-2.0-dropbear_2022.83\n", false), "SSH-2.0-dropbear_2022.83");
    EXPECT_EQ(greetingFrom("HTTP/1.1 400 Bad Request\r\n\r\n", true), std::nullopt);
    EXPECT_EQ(greetingFrom("SSH-2.0-cut short", true), std::nullopt);
    EXPECT_EQ(greetingFrom("", false, 0.2), std::nullopt); // silent until the deadline
}

TEST(LoopbackGreeting, NothingWhereNoServerAnswersInTime)
{
    EXPECT_EQ(Platform::loopbackGreeting(TestSupport::closedPort(), "SSH-2.0-", 2.0), std::nullopt);
    TestSupport::UnansweringPort hanging; // the connection never completes; the deadline ends the wait
    EXPECT_EQ(Platform::loopbackGreeting(hanging.port(), "SSH-2.0-", 0.2), std::nullopt);
}
