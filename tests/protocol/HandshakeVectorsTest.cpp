// Reproduces, byte for byte, the handshake computed by an independent implementation (data/handshake.json).
#include "Support.hpp"

#include <nlohmann/json.hpp>

#include <fstream>

using namespace Pairing;
using ProtocolTest::hex;
using ProtocolTest::hexOf;

namespace {

// Reads inputs and expected outputs by name from the vector file. The private keys are fixed, so
// each derived value is repeatable and can be compared as hex or text.
class HandshakeVectors : public ::testing::Test {
protected:
    static const nlohmann::json& vectors()
    {
        // Parsed on first use and then shared by the tests as a constant. A missing or broken file
        // makes parse throw, which fails the test that asked.
        static const nlohmann::json data = nlohmann::json::parse(std::ifstream(TARNWICK_TEST_DATA_DIR "/handshake.json"));
        return data;
    }
    std::string text(const char* key) const { return vectors().at(key).get<std::string>(); }
    Platform::Bytes bytes(const char* key) const { return hex(text(key)); }

    Platform::X25519PrivateKey initiatorKey() const { return Platform::X25519PrivateKey::fromPrivateBytes(bytes("initiatorPrivate")); }
    Platform::X25519PrivateKey responderKey() const { return Platform::X25519PrivateKey::fromPrivateBytes(bytes("responderPrivate")); }
    Platform::Digest256 commitmentBytes() const { return commitment(initiatorKey().publicKey().raw); }

    Keys derive(Kind kind) const
    {
        const auto initiator = initiatorKey(), responder = responderKey();
        // Derives from the responder's side. The two public keys follow the commitment in the
        // order transcript takes them, responder first; they have the same type, so a swap would
        // compile and show up just as wrong output.
        return Keys::derive(responder, initiator.publicKey(), kind, commitmentBytes(), responder.publicKey().raw,
                            initiator.publicKey().raw, bytes("code"));
    }
};

} // namespace

TEST_F(HandshakeVectors, PublicKeysCommitmentAndProof)
{
    EXPECT_EQ(hexOf(initiatorKey().publicKey().raw), text("initiatorPublic"));
    EXPECT_EQ(hexOf(responderKey().publicKey().raw), text("responderPublic"));
    EXPECT_EQ(base64URL(initiatorKey().publicKey().raw), text("initiatorPublicBase64URL"));
    EXPECT_EQ(base64URL(responderKey().publicKey().raw), text("responderPublicBase64URL"));
    EXPECT_EQ(base64URL(bytes("code")), text("codeBase64URL"));
    EXPECT_EQ(hexOf(commitmentBytes()), text("commitment"));
    EXPECT_EQ(hexOf(helloMAC(commitmentBytes(), bytes("code"))), text("helloMAC"));
    // Verifies the MAC from the vector file, not the one just computed, so the two functions can't
    // pass by sharing a mistake.
    EXPECT_TRUE(verifyHelloMAC(commitmentBytes(), bytes("code"), bytes("helloMAC")));
}

TEST_F(HandshakeVectors, TranscriptSecretAndDerivedKeys)
{
    const auto initiator = initiatorKey(), responder = responderKey();
    const auto secret = responder.sharedSecret(initiator.publicKey());
    // sharedSecret can return nothing, so the test stops here before the dereferences below.
    ASSERT_TRUE(secret);
    EXPECT_EQ(hexOf(secret->view()), text("sharedSecret"));
    EXPECT_EQ(initiator.sharedSecret(responder.publicKey()), secret);

    // This local hides the fixture's bytes method, hence this->bytes for the code further down.
    const auto bytes = transcript(Kind::mac, commitmentBytes(), responder.publicKey().raw, initiator.publicKey().raw);
    EXPECT_EQ(bytes.size(), vectors().at("transcriptLength").get<std::size_t>());
    EXPECT_EQ(hexOf(bytes), text("transcript"));
    const auto hash = Platform::sha256(bytes);
    EXPECT_EQ(hexOf(hash), text("TH"));
    // Checking the eight raw bytes as well as keys.sas tells a wrong derivation from a wrong
    // conversion to text.
    EXPECT_EQ(hexOf(Keys::output(secret->view(), this->bytes("code"), hash, "sas", 8).view()), text("sasBytes"));

    const Keys keys = derive(Kind::mac);
    EXPECT_EQ(hexOf(keys.i2r.view()), text("i2r"));
    EXPECT_EQ(hexOf(keys.r2i.view()), text("r2i"));
    EXPECT_EQ(keys.sas, text("sas"));
}

TEST_F(HandshakeVectors, KindDeviceChangesEveryOutput)
{
    const auto& device = vectors().at("kindDevice");
    const auto initiator = initiatorKey(), responder = responderKey();
    // Keys, commitment and code are as in the previous test; just the kind in the transcript
    // differs. That changes the hash, and through it the matching code and both direction keys, so
    // ends that disagree on the kind can't open each other's messages.
    const auto hash = Platform::sha256(
        transcript(Kind::device, commitmentBytes(), responder.publicKey().raw, initiator.publicKey().raw));
    EXPECT_EQ(hexOf(hash), device.at("TH").get<std::string>());
    const auto secret = responder.sharedSecret(initiator.publicKey());
    EXPECT_EQ(hexOf(Keys::output(secret->view(), bytes("code"), hash, "sas", 8).view()),
              device.at("sasBytes").get<std::string>());

    const Keys keys = derive(Kind::device);
    EXPECT_EQ(hexOf(keys.i2r.view()), device.at("i2r").get<std::string>());
    EXPECT_EQ(hexOf(keys.r2i.view()), device.at("r2i").get<std::string>());
    EXPECT_EQ(keys.sas, device.at("sas").get<std::string>());
}

TEST_F(HandshakeVectors, MatchingCodeEdges)
{
    // Feeds raw bytes straight to the text conversion, since a handshake can't practically be
    // steered to chosen output bytes.
    for (const auto& edge : vectors().at("sasEdges"))
        EXPECT_EQ(sasText(hex(edge.at("bytes").get<std::string>())), edge.at("sas").get<std::string>());
}

TEST_F(HandshakeVectors, RecordsAsTheSharedEncoderWritesThem)
{
    const auto request = Request::decode(text("requestJSON"));
    const auto response = Response::decode(text("responseJSON"));
    ASSERT_TRUE(request && response);
    // Decoding and encoding again must give back the same text, which fixes member order, spacing
    // and escaping as well as the values.
    EXPECT_EQ(encoder(request->toJSON()), text("requestJSON"));
    EXPECT_EQ(encoder(response->toJSON()), text("responseJSON"));
    EXPECT_EQ(encoder(Acknowledgement{}.toJSON()), text("ackJSON"));
    EXPECT_EQ(request->publicKey, text("devicePublicKey"));
    EXPECT_TRUE(validPublicKey(text("devicePublicKey")));
    EXPECT_EQ(fingerprint(text("devicePublicKey")), text("deviceFingerprint"));
    EXPECT_EQ(checkServers(response->servers), std::nullopt);
    EXPECT_EQ(hexOf(Cipher::nonce(1)), text("nonceCounter1"));
}

// Both roles, driven from the link text and the fixed keys, produce and accept exactly the vector lines.
TEST_F(HandshakeVectors, RolesProduceEveryLineAndBox)
{
    const Link link = Link::parse(text("link"));
    EXPECT_EQ(link.code, bytes("code"));
    EXPECT_EQ(link.kind, Kind::mac);
    Initiator initiator(link, initiatorKey());
    Responder responder(bytes("code"), Kind::mac, responderKey());
    const auto& counters = vectors().at("counters");

    EXPECT_EQ(initiator.helloLine(), text("helloLine"));
    // Each role is fed the line from the file rather than the other role's output, so a mistake
    // made alike by both would still show.
    EXPECT_EQ(responder.receiveHello(text("helloLine")), text("keyLine"));
    EXPECT_EQ(initiator.receiveKey(text("keyLine")), text("revealLine"));
    responder.receiveReveal(text("revealLine"));
    EXPECT_EQ(initiator.matchingCode(), text("sas"));
    EXPECT_EQ(responder.matchingCode(), text("sas"));

    const Request request = *Request::decode(text("requestJSON"));
    // Read before the call, because requestLine seals with the counter as it stands and then moves
    // it on.
    EXPECT_EQ(initiator.cipher()->sent, counters.at("request").get<std::uint64_t>());
    EXPECT_EQ(initiator.requestLine(request), text("requestBoxLine"));
    EXPECT_EQ(Line::decode(text("requestBoxLine"), LineType::box, boxLineLimit).d, text("requestSealed"));
    EXPECT_EQ(responder.openRequest(text("requestBoxLine")), request);

    const Response response = *Response::decode(text("responseJSON"));
    EXPECT_EQ(responder.cipher()->sent, counters.at("response").get<std::uint64_t>());
    EXPECT_EQ(responder.responseLine(response), text("responseBoxLine"));
    EXPECT_EQ(Line::decode(text("responseBoxLine"), LineType::box, boxLineLimit).d, text("responseSealed"));
    EXPECT_EQ(initiator.openResponse(text("responseBoxLine")), response.servers);

    // The acknowledgement follows the request in the same direction, so it takes the next number;
    // opening the response in between doesn't touch the sent counter.
    EXPECT_EQ(initiator.cipher()->sent, counters.at("ack").get<std::uint64_t>());
    EXPECT_EQ(initiator.acknowledgementLine(), text("ackBoxLine"));
    EXPECT_EQ(Line::decode(text("ackBoxLine"), LineType::box, boxLineLimit).d, text("ackSealed"));
    EXPECT_NO_THROW(responder.openAcknowledgement(text("ackBoxLine")));
}
