/*
 * Exercises the sealing layer of the pairing protocol with two ciphers whose keys are crossed, so
 * that what one end seals the other can open. Each direction has its own counter, which feeds the
 * nonce, so messages open in the order they were sealed. A refused seal or open must leave the
 * cipher equal to its earlier state, so that the genuine message still goes through afterwards.
 */
#include "Support.hpp"

#include <limits>

using namespace Pairing;
using ProtocolTest::errorOf;

namespace {

const std::string notOpened = "That message couldn't be opened with this pairing code.";

// The two ends of one direction pair, made from the same keys as the roles make them.
struct Ends {
    Cipher initiator, responder;
};

Ends ends()
{
    // i2r is the initiator's sending key and the responder's receiving key; r2i is the reverse.
    const Platform::SecretBytes i2r(Pairing::random(32)), r2i(Pairing::random(32));
    return {Cipher{.send = i2r, .receive = r2i}, Cipher{.send = r2i, .receive = i2r}};
}

// Refused with the one opening error, and the cipher exactly as before.
void expectNotOpened(Cipher& cipher, const std::string& sealed, std::string_view label, std::string_view what)
{
    // Comparing with a full copy catches a counter that moved on failure, which would leave the
    // two ends out of step.
    const Cipher before = cipher;
    EXPECT_EQ(errorOf([&] { cipher.open(sealed, label); }), notOpened) << what;
    EXPECT_TRUE(cipher == before) << what;
}

} // namespace

TEST(Cipher, NonceIsTheBigEndianCounterAfterFourZeroBytes)
{
    // Counter 0 gives twelve zero bytes; the second value has eight distinct bytes, so a wrong
    // byte order would show.
    EXPECT_EQ(Cipher::nonce(0), Platform::ChaChaPoly::Nonce{});
    EXPECT_EQ(Cipher::nonce(0x0102030405060708),
              (Platform::ChaChaPoly::Nonce{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(Cipher, BothDirectionsInterleaveInCounterOrder)
{
    auto [initiator, responder] = ends();
    const std::string request = initiator.seal(Platform::bytesOf("request"), Label::request);
    const std::string acknowledgement = initiator.seal(Platform::bytesOf("ack"), Label::acknowledgement);
    // The second message opens only after the first.
    expectNotOpened(responder, acknowledgement, Label::acknowledgement, "second before first");
    EXPECT_EQ(responder.open(request, Label::request), Platform::bytesOf("request"));
    const std::string response = responder.seal(Platform::bytesOf("response"), Label::response);
    EXPECT_EQ(initiator.open(response, Label::response), Platform::bytesOf("response"));
    EXPECT_EQ(responder.open(acknowledgement, Label::acknowledgement), Platform::bytesOf("ack"));
    EXPECT_EQ(initiator.sent, 2u);
    EXPECT_EQ(initiator.received, 1u);
    EXPECT_EQ(responder.sent, 1u);
    EXPECT_EQ(responder.received, 2u);
}

TEST(Cipher, EveryOpeningFailureLeavesTheCounterSoTheRightMessageStillOpens)
{
    auto [initiator, responder] = ends();
    const std::string sealed = initiator.seal(Platform::bytesOf("hello there"), Label::request);
    std::string altered = sealed;
    altered[5] = altered[5] == 'A' ? 'B' : 'A';
    // A copy does the sealing, so the responder's own sent counter stays put. Its box has the
    // right label and counter, but is sealed with r2i where the responder receives with i2r.
    Cipher otherDirection = responder;
    struct Case { std::string_view what; std::string text; std::string_view label; };
    const Case cases[] = {
        {"wrong label", sealed, Label::acknowledgement},
        {"altered byte", altered, Label::request},
        {"not base64url", sealed.substr(0, 10) + "*" + sealed.substr(11), Label::request},
        {"15 bytes", base64URL(Platform::Bytes(15)), Label::request},
        {"empty", "", Label::request},
        {"truncated tag", sealed.substr(0, sealed.size() - 2), Label::request},
        {"under the other direction's key", otherDirection.seal(Platform::bytesOf("hello there"), Label::request),
         Label::request},
    };
    for (const auto& c : cases) expectNotOpened(responder, c.text, c.label, c.what);
    EXPECT_EQ(responder.open(sealed, Label::request), Platform::bytesOf("hello there"));
    // The successful open moved the receive counter to 1, so the same box, sealed at 0, no longer
    // opens.
    expectNotOpened(responder, sealed, Label::request, "the same text twice");
}

TEST(Cipher, SizeLimits)
{
    auto [initiator, responder] = ends();
    const std::string largest = initiator.seal(Platform::Bytes(65'536, 'x'), Label::request);
    // With the 16-byte tag the message is 65,552 bytes; unpadded base64url turns 21,850 groups of
    // three into 87,400 characters and the last two bytes into 3 more.
    EXPECT_EQ(largest.size(), 87'403u);
    EXPECT_EQ(responder.open(largest, Label::request).size(), 65'536u);

    const Cipher before = initiator;
    EXPECT_EQ(errorOf([&] { initiator.seal(Platform::Bytes(65'537, 'x'), Label::request); }),
              "That message is too large to send.");
    EXPECT_TRUE(initiator == before);

    // An empty message is the bare tag, 22 characters; 16 bytes are authenticated as an empty message.
    const std::string empty = initiator.seal({}, Label::acknowledgement);
    EXPECT_EQ(empty.size(), 22u);
    EXPECT_EQ(responder.open(empty, Label::acknowledgement), Platform::Bytes{});
    expectNotOpened(responder, base64URL(Platform::Bytes(16)), Label::request, "16 unauthenticated bytes");
    // One byte more than the largest sealed message is refused before authentication is tried.
    expectNotOpened(responder, base64URL(Platform::Bytes(65'553)), Label::request, "65,553 bytes");
}

TEST(Cipher, CountersNeverWrap)
{
    auto [initiator, responder] = ends();
    // Sealing stops at the maximum, because one more increment would wrap to 0 and repeat nonces
    // under the same key.
    initiator.sent = std::numeric_limits<std::uint64_t>::max();
    const Cipher before = initiator;
    EXPECT_EQ(errorOf([&] { initiator.seal({}, Label::request); }), "The pairing handshake was malformed.");
    EXPECT_TRUE(initiator == before);

    initiator.sent = std::numeric_limits<std::uint64_t>::max() - 1;
    const std::string last = initiator.seal({}, Label::request);
    // Set by hand to match the sender, since the nonce comes from it. The open then moves it to
    // the maximum, where opening is refused too.
    responder.received = std::numeric_limits<std::uint64_t>::max() - 1;
    EXPECT_NO_THROW(responder.open(last, Label::request));
    expectNotOpened(responder, last, Label::request, "counter at its maximum");
}
