/*
 * Drives LineChannel over real loopback sockets while the test scripts the far end by hand. In the
 * first fixture SetUp connects a channel to a raw peer, and the helpers turn callbacks into
 * values: a callback pushes its result into a Mailbox and the test thread pops it. The tests then
 * send bytes, close or reset the peer, and check the line, the error kind or the number of
 * receives. The second fixture runs the coroutine calls connect, write and read on a TaskHost and
 * checks that the count of open descriptors returns to its starting value.
 */
#include "connections/LineChannel.hpp"
#include "platform/io/Task.hpp"
#include "support/Loopback.hpp"
#include "support/Tasks.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include <sys/socket.h>

using namespace TestSupport;
using Platform::Bytes;
using Platform::bytesOf;
using Platform::textOf;

namespace {

using Reads = Mailbox<LineChannel::ReadResult>;

std::string text(const LineChannel::ReadResult& result)
{
    return result ? textOf(*result) : std::string("<error>");
}

// A result that does hold a line marks the test as failed here; the `failed` returned in that case
// only fills the return value.
LineError::Kind kindOf(const LineChannel::ReadResult& result)
{
    EXPECT_FALSE(result.has_value()) << "got the line " << text(result);
    return result ? LineError::Kind::failed : result.error().kind();
}

// A channel over an outbound connection to a raw peer that the test scripts.
class LineChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The listener is a member, so it already has its port when SetUp runs. The accept that
        // follows start() yields the other end of this same connection.
        channel = LineChannel::create(Platform::TcpConnection::to(queue, "127.0.0.1", listener.port()), queue);
        channel->start();
        peer = listener.accept();
        ASSERT_TRUE(peer.valid());
    }

    void TearDown() override
    {
        channel->cancel();
        channel.reset();
        EXPECT_TRUE(releaseQueue(queue));
    }

    // A read whose outcome arrives later.
    std::shared_ptr<Reads> startRead(std::int64_t limit, std::optional<double> timeout = std::nullopt)
    {
        // The callback shares ownership of the mailbox, so a result that arrives after read() has
        // given up and thrown still has somewhere to go.
        auto reads = std::make_shared<Reads>();
        channel->readLine(limit, timeout, [reads](LineChannel::ReadResult result) { reads->push(std::move(result)); });
        return reads;
    }

    LineChannel::ReadResult read(std::int64_t limit, std::optional<double> timeout = std::nullopt)
    {
        auto result = startRead(limit, timeout)->pop();
        if (!result) throw std::runtime_error("the read did not finish in time");
        return std::move(*result);
    }

    std::optional<LineError> send(std::string_view data)
    {
        Mailbox<std::optional<LineError>> sent;
        channel->send(bytesOf(data), sent.sink());
        // Two optionals are nested here: the outer one is empty if no completion came in time, and
        // value() then throws; the inner one is empty when the send succeeded.
        return sent.pop().value();
    }

    // The whole list goes out in one call with one completion, so three lines give a single
    // outcome.
    std::optional<LineError> send(std::initializer_list<std::string_view> lines)
    {
        std::vector<Bytes> bytes;
        for (auto line : lines) bytes.push_back(bytesOf(line));
        Mailbox<std::optional<LineError>> sent;
        channel->send(bytes, sent.sink());
        return sent.pop().value();
    }

    // Runs `work` on the channel's queue and waits for it.
    template <typename Work>
    void onQueue(Work work)
    {
        Mailbox<bool> done;
        queue->post([&] {
            // The push comes after work(), so a successful pop means the work has finished, and
            // the references it captured were still valid while it ran.
            work();
            done.push(true);
        });
        ASSERT_TRUE(done.pop());
    }

    std::shared_ptr<Platform::SerialQueue> queue = Platform::SerialQueue::make("tarnwick-pair");
    RawListener listener;
    RawSocket peer;
    std::shared_ptr<LineChannel> channel;
};

TEST_F(LineChannelTest, TwoLinesInOneSegmentNeedOneReceive)
{
    // Only the line feed ends a line: the carriage return before it stays in the text, hence
    // "second\r" below.
    peer.send("first\nsecond\r\n");
    EXPECT_EQ(text(read(512)), "first");
    // Nothing more arrives: the second line can only come from what the first receive buffered.
    EXPECT_EQ(text(read(512, 2.0)), "second\r");
    EXPECT_EQ(channel->receiveCount(), 1);
}

TEST_F(LineChannelTest, LimitIsInclusiveAndTooLongKeepsTheBytes)
{
    // The limit counts the bytes before the line feed. Eight bytes pass a limit of 8, nine fail
    // it, and the failed read consumes nothing, so the same nine bytes come out once the limit is
    // 9.
    peer.send("12345678\n");
    EXPECT_EQ(text(read(8)), "12345678");
    peer.send("123456789\n");
    EXPECT_EQ(kindOf(read(8)), LineError::Kind::tooLong);
    EXPECT_EQ(text(read(9)), "123456789");
}

TEST_F(LineChannelTest, UnterminatedBytesOverTheLimitFailBeforeTheLineFeed)
{
    // With 513 bytes and no line feed, a limit of 512 can no longer be met, so the read fails
    // without waiting for the line to end. The later line feed completes the same 513 bytes for a
    // read that allows 1024.
    peer.send(std::string(513, 'a'));
    EXPECT_EQ(kindOf(read(512)), LineError::Kind::tooLong);
    peer.send("\n");
    EXPECT_EQ(text(read(1024)), std::string(513, 'a'));
}

TEST_F(LineChannelTest, TimeOutLeavesTheChannelOpenWithItsBytes)
{
    // The two bytes survive the timed-out read and are joined with the next three to make "late".
    peer.send("la");
    EXPECT_EQ(kindOf(read(512, 0.05)), LineError::Kind::timeout);
    peer.send("te\n");
    EXPECT_EQ(text(read(512)), "late");
}

TEST_F(LineChannelTest, EndOfStreamAfterPartialLineIsClosed)
{
    peer.send("abc");
    peer.close();
    // The partial "abc" is not handed out as a line, and asking again gives the same answer
    // instead of waiting.
    EXPECT_EQ(kindOf(read(512)), LineError::Kind::closed);
    EXPECT_EQ(kindOf(read(512)), LineError::Kind::closed);
}

TEST_F(LineChannelTest, LineAndEndInOneSegmentDeliversTheLineFirst)
{
    peer.send("last\n");
    peer.shutdownWrite();
    EXPECT_EQ(text(read(512)), "last");
    EXPECT_EQ(kindOf(read(512)), LineError::Kind::closed);
}

TEST_F(LineChannelTest, ResetIsFailedWithTheSystemError)
{
    // Lingering switched on with a time of zero makes close() send a reset instead of an orderly
    // end of stream.
    const linger abort{1, 0};
    ::setsockopt(peer.fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    peer.close();
    const auto result = read(512);
    ASSERT_EQ(kindOf(result), LineError::Kind::failed);
    EXPECT_EQ(result.error().error(), std::errc::connection_reset);
}

TEST_F(LineChannelTest, CancelEndsTheWaitingReadAndTheConnection)
{
    // One cancel has three effects checked here: the pending read ends as closed, the peer sees
    // the end of the stream with no bytes before it, and a later send is refused.
    auto waiting = startRead(512);
    channel->cancel();
    EXPECT_EQ(kindOf(waiting->pop().value()), LineError::Kind::closed);
    EXPECT_EQ(peer.readToEnd(), "");
    EXPECT_EQ(send("late"), LineError::closed());
}

TEST_F(LineChannelTest, CancelStillHandsOutBufferedLines)
{
    // Both lines leave in one send, so "two" is already buffered when "one" is returned.
    // Cancelling ends the connection but not that buffer; closed comes only after it is used up.
    peer.send("one\ntwo\n");
    EXPECT_EQ(text(read(512)), "one");
    channel->cancel();
    EXPECT_EQ(text(read(512)), "two");
    EXPECT_EQ(kindOf(read(512)), LineError::Kind::closed);
}

TEST_F(LineChannelTest, SecondReadFailsAtOnceAndTheFirstGoesOn)
{
    auto first = startRead(512);
    // Here closed refuses the extra read and does not mean that the channel has ended: the first
    // read is still pending and gets "x" afterwards.
    EXPECT_EQ(kindOf(read(512)), LineError::Kind::closed);
    EXPECT_EQ(first->size(), 0u);
    peer.send("x\n");
    EXPECT_EQ(text(first->pop().value()), "x");
}

TEST_F(LineChannelTest, SendAppendsExactlyOneLineFeedToEachLine)
{
    EXPECT_EQ(send("abc"), std::nullopt);
    EXPECT_EQ(send(""), std::nullopt);
    EXPECT_EQ(send("d\r"), std::nullopt);
    EXPECT_EQ(send({"e", "", "f"}), std::nullopt);
    // Cancelling ends the stream, which lets readToEnd return. An empty line shows up as a bare
    // line feed, and "d\r" becomes "d\r\n".
    channel->cancel();
    EXPECT_EQ(peer.readToEnd(), "abc\n\nd\r\ne\n\nf\n");
}

TEST_F(LineChannelTest, CallbacksNeverRunInsideTheCallThatAskedForThem)
{
    // Each request is made on the queue itself, with its answer already at hand.
    Mailbox<std::string> answers;
    // The flag turns true only after the request has returned, all within one piece of queue work.
    // A callback run inside the request would still see false and push "inside" in place of its
    // real answer. The flag is shared because the callback may run after ask() has returned.
    auto ask = [&](auto request) {
        auto returned = std::make_shared<bool>(false);
        onQueue([&] {
            request([&answers, returned](std::string answer) { answers.push(*returned ? answer : "inside"); });
            *returned = true;
        });
    };
    peer.send("one\ntwo\n");
    EXPECT_EQ(text(read(512)), "one");
    ask([&](auto answer) {
        channel->readLine(512, std::nullopt, [answer](LineChannel::ReadResult line) { answer(text(line)); });
    });
    EXPECT_EQ(answers.pop(), "two");

    // This read finds the buffer empty and stays pending, so the next one can be refused at once.
    auto waiting = startRead(512);
    ask([&](auto answer) {
        channel->readLine(512, std::nullopt, [answer](LineChannel::ReadResult line) { answer(line ? "line" : "refused"); });
    });
    EXPECT_EQ(answers.pop(), "refused");

    channel->cancel();
    EXPECT_EQ(kindOf(waiting->pop().value()), LineError::Kind::closed);
    ask([&](auto answer) {
        channel->send(bytesOf("late"), [answer](std::optional<LineError> error) { answer(error ? "refused" : "sent"); });
    });
    EXPECT_EQ(answers.pop(), "refused");
}

TEST_F(LineChannelTest, IdleChannelDoesNotReadFromTheNetwork)
{
    // These bytes stay in the system's socket buffer, because no read was asked for. The "ping"
    // going the other way shows that the channel is working while its receive count stays 0.
    peer.send("unasked\n");
    EXPECT_EQ(send("ping"), std::nullopt);
    EXPECT_EQ(peer.readLine(), "ping");
    EXPECT_EQ(channel->receiveCount(), 0);
}

// ---- connect ------------------------------------------------------------------------------------------

const PairingError unreachable("Couldn't reach the test peer.");

// Each connection's socket is gone again when its test ends.
class LineChannelConnect : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An event loop opens its descriptors with its first timer or socket: do that before counting.
        ASSERT_TRUE(host.spawn([] { return Platform::sleepFor(0); }).outcome());
        descriptors = openDescriptorCount();
    }

    void TearDown() override
    {
        // This runs after the test body's own sockets are destroyed, while the host and its event
        // loop are still alive as they were for the first count. The check repeats because a
        // socket may close shortly after the outcome arrives.
        EXPECT_TRUE(eventually([&] { return openDescriptorCount() == descriptors; }))
            << openDescriptorCount() << " descriptors open, " << descriptors << " before";
    }

    TaskHost host;
    int descriptors = 0;
};

// Returns a function that starts the connect when called, not a connect already begun; it holds
// the port and time-out by value, so it can outlive this call.
auto connectTo(std::uint16_t port, double timeout)
{
    return [port, timeout] { return LineChannel::connect("127.0.0.1", port, timeout, unreachable); };
}

TEST_F(LineChannelConnect, RefusedPortIsUnreachable)
{
    auto outcome = host.spawn(connectTo(closedPort(), 5.0)).outcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(failureText(*outcome), unreachable.message());
}

TEST_F(LineChannelConnect, NoAnswerWithinTheTimeOutIsUnreachable)
{
    UnansweringPort silent;
    auto outcome = host.spawn(connectTo(silent.port(), 0.1)).outcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(failureText(*outcome), unreachable.message());
}

TEST_F(LineChannelConnect, PortZeroIsInvalid)
{
    auto outcome = host.spawn(connectTo(0, 1.0)).outcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(failureText(*outcome), "Invalid pairing port.");
}

TEST_F(LineChannelConnect, CancellingTheTaskGivesTheCancellationError)
{
    // With 30 seconds to go, the outcome comes from the cancel and not from the time-out, which
    // would give the unreachable message instead.
    UnansweringPort silent;
    auto task = host.spawn(connectTo(silent.port(), 30.0));
    task.cancel();
    auto outcome = task.outcome();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(failureText(*outcome), "<cancelled>");
}

TEST_F(LineChannelConnect, ReadyChannelCarriesLinesBothWays)
{
    RawListener listener;
    auto task = host.spawn([port = listener.port()]() -> boost::asio::awaitable<std::string> {
        auto channel = co_await LineChannel::connect("127.0.0.1", port, 5.0, unreachable);
        co_await channel->write(bytesOf("hello"));
        auto answer = co_await channel->read(512, 5.0);
        // Closes the channel before the task ends, so that TearDown finds its descriptor gone.
        channel->cancel();
        co_return textOf(answer);
    });
    auto peer = listener.accept();
    ASSERT_TRUE(peer.valid());
    EXPECT_EQ(peer.readLine(), "hello");
    peer.send("welcome\n");
    auto outcome = task.outcome();
    ASSERT_TRUE(outcome && *outcome) << failureText(*outcome);
    EXPECT_EQ(**outcome, "welcome");
}

} // namespace
