/*
 * Drives the initiating role of a pairing with wrong lines at each stage, from before the keys to
 * after the response. Exchange supplies the correct lines and a fresh initiator for each case;
 * after a refusal the correct lines must still complete the exchange. Responses that open but have
 * unacceptable contents follow another rule: they use up the receive counter. The last test turns
 * to the responder, which refuses a hello made with another code.
 */
#include "Exchange.hpp"

using namespace Pairing;
using namespace ProtocolTest;

namespace {

// The three messages separate a line of the wrong shape or at the wrong stage, a box that doesn't
// open, and a box that opens but holds contents that are refused.
const std::string malformed = "The pairing handshake was malformed.";
const std::string unsealedFromComputer = "The reply wasn't sealed with this pairing code. Start pairing again on the computer.";
const std::string unusable = "The other device sent a reply Tarnwick can't use. Start pairing again.";

std::string keyLineOf(Platform::ByteView bytes) { return Line{.t = "key", .e = base64URL(bytes)}.encode(); }

// The initiator after it sealed its request: where it waits for the response.
Initiator waitingForResponse(const Exchange& x)
{
    // Exchange has no stage for this point: keyed is before the request, and opened is already
    // past the response.
    Initiator initiator = x.initiatorAt(Stage::keyed);
    EXPECT_EQ(initiator.requestLine(x.request), x.requestBox);
    return initiator;
}

} // namespace

TEST(Initiator, RefusesEveryWrongLineWithoutMoving)
{
    const Exchange x;
    const Exchange other;
    std::string alteredResponse = x.responseBox;
    // Index 12 falls inside the sealed text, not the JSON around it, so the case expects the
    // opening error rather than malformed.
    alteredResponse[12] = alteredResponse[12] == 'A' ? 'B' : 'A';
    // Plaintext of a good response, so the boxes sealed from it below are wrong just in label,
    // direction or counter.
    const std::string responseJSON = encoder(x.response.toJSON());

    using Operation = std::function<void(Initiator&)>;
    // The line is captured by value because the table passes temporaries, which are gone by the
    // time the operation runs.
    const auto key = [](std::string line) -> Operation { return [line](Initiator& i) { i.receiveKey(line); }; };
    const auto response = [](std::string line) -> Operation { return [line](Initiator& i) { i.openResponse(line); }; };
    const Operation request = [&](Initiator& i) { i.requestLine(x.request); };
    const Operation acknowledgement = [](Initiator& i) { i.acknowledgementLine(); };

    // The order matters: the loop compares stages with <= to decide which correct steps are still
    // to come.
    enum class At { start, keyed, waiting, opened };
    struct Case { At at; std::string what; Operation operation; std::string message; };
    // For the oversized request, the name alone fills the 65,536 bytes and the JSON around it goes
    // over. The replayed response fails because it was sealed at counter 0 and the initiator now
    // expects 1.
    const Case cases[] = {
        {At::start, "request before keys", request, malformed},
        {At::start, "response before keys", response(x.responseBox), malformed},
        {At::start, "acknowledgement before keys", acknowledgement, malformed},
        {At::start, "key of 31 bytes", key(keyLineOf(Platform::Bytes(31, 9))), malformed},
        {At::start, "key of 33 bytes", key(keyLineOf(Platform::Bytes(33, 9))), malformed},
        {At::start, "key not base64url", key(withMember(x.key, "e", "\"@@@\"")), malformed},
        {At::start, "key line without key", key(withMember(x.key, "e", "")), malformed},
        {At::start, "key line labelled reveal", key(withMember(x.key, "t", "\"reveal\"")), malformed},
        {At::start, "key line labelled Key", key(withMember(x.key, "t", "\"Key\"")), malformed},
        {At::start, "the initiator's own hello", key(x.hello), malformed},
        {At::start, "key line of 513 bytes", key(withMember(x.key, "pad", "\"" + std::string(460, 'p') + "\"")), malformed},
        {At::start, "not JSON", key("{"), malformed},
        {At::start, "a key of 32 zero bytes", key(keyLineOf(Platform::Bytes(32, 0))), "The pairing handshake failed."},

        {At::keyed, "key line replayed", key(x.key), malformed},
        {At::keyed, "another key line", key(other.key), malformed},

        {At::waiting, "response sealed as req", response(x.responderBox(responseJSON, "req", 0)), unsealedFromComputer},
        {At::waiting, "response sealed as ack", response(x.responderBox(responseJSON, "ack", 0)), unsealedFromComputer},
        {At::waiting, "response altered", response(alteredResponse), unsealedFromComputer},
        {At::waiting, "response of another pairing", response(other.responseBox), unsealedFromComputer},
        {At::waiting, "response sealed in the initiator's direction", response(x.initiatorBox(responseJSON, "res", 0)), unsealedFromComputer},
        {At::waiting, "response with counter 1", response(x.responderBox(responseJSON, "res", 1)), unsealedFromComputer},
        {At::waiting, "the initiator's own request", response(x.requestBox), unsealedFromComputer},
        {At::waiting, "response without d", response(withMember(x.responseBox, "d", "")), malformed},
        {At::waiting, "response labelled key", response(withMember(x.responseBox, "t", "\"key\"")), malformed},
        {At::waiting, "response over the box limit", response(withMember(x.responseBox, "pad", "\"" + std::string(98'304, 'p') + "\"")), malformed},
        {At::waiting, "request over 65,536 bytes", [&](Initiator& i) { i.requestLine(Request(std::string(65'536, 'd'), "k")); }, "That message is too large to send."},

        {At::opened, "response replayed", response(x.responseBox), unsealedFromComputer},
        {At::opened, "key line replayed", key(x.key), malformed},
    };
    for (const auto& c : cases) {
        Initiator initiator = c.at == At::start ? x.initiatorAt(Stage::start)
                            : c.at == At::keyed ? x.initiatorAt(Stage::keyed)
                            : c.at == At::waiting ? waitingForResponse(x)
                                                  : x.initiatorAt(Stage::opened);
        expectRefusedUnchanged(initiator, c.operation, c.message, c.what);
        // The correct exchange still completes from where the initiator stood.
        if (c.at == At::start) {
            EXPECT_EQ(initiator.receiveKey(x.key), x.reveal) << c.what;
        }
        // The steps build on each other: a case at start runs them all, while one at waiting
        // begins with the response.
        if (c.at <= At::keyed) {
            EXPECT_EQ(initiator.requestLine(x.request), x.requestBox) << c.what;
        }
        if (c.at <= At::waiting) {
            EXPECT_EQ(initiator.openResponse(x.responseBox), x.response.servers) << c.what;
        }
        // The same key, counter and text seal to the same box, so equality here also shows that
        // the refused operation didn't advance the sent counter.
        EXPECT_EQ(initiator.acknowledgementLine(), x.ackBox) << c.what;
    }
}

TEST(Initiator, UnopenableReplyNamesTheSideToRestart)
{
    // The kind picks the wording: device names the other device as the side to restart, where the
    // default mac names the computer.
    const Exchange fromDevice(Kind::device);
    Initiator initiator = waitingForResponse(fromDevice);
    EXPECT_EQ(errorOf([&] { initiator.openResponse(fromDevice.requestBox); }),
              "The reply wasn't sealed with this pairing code. Start pairing again on the other device.");
}

// A response box that opened has used up its counter, whatever the response says.
TEST(Initiator, OpenedButUnacceptableResponses)
{
    const Exchange x;
    std::vector<Server> tooMany(65, sampleServer());
    Server badPort = sampleServer();
    badPort.port = 0;
    // An error text becomes the message even beside a good server, but the record must decode
    // first: with a malformed server next to it the reply is unusable. The escaped slash comes out
    // as a plain one.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"servers":[],"v":4})", unusable},
        {R"({"servers":[],"v":2})", unusable},
        {R"({"servers":[]})", unusable},
        {"not JSON", unusable},
        {encoder(Response(tooMany).toJSON()), unusable},
        {encoder(Response({badPort}).toJSON()), unusable},
        {encoder(Response({sampleServer()}, "The Mac couldn't set up any server.").toJSON()), "The Mac couldn't set up any server."},
        {R"({"error":"Nothing \/ here","servers":[{"bad":1}],"v":3})", unusable},
        {R"({"error":"Nothing \/ here","servers":[],"v":3})", "Nothing / here"},
    };
    for (const auto& [plaintext, message] : cases) {
        Initiator initiator = waitingForResponse(x);
        EXPECT_EQ(errorOf([&] { initiator.openResponse(x.responderBox(plaintext, "res", 0)); }), message) << plaintext;
        EXPECT_EQ(initiator.cipher()->received, 1u) << plaintext;
        // The correct response was sealed at counter 0 and the initiator now expects 1, so it
        // can't make up for the unacceptable one.
        EXPECT_EQ(errorOf([&] { initiator.openResponse(x.responseBox); }), unsealedFromComputer) << plaintext;
    }
    Initiator initiator = waitingForResponse(x);
    // An empty list without an error is accepted, and an unknown member is ignored.
    EXPECT_EQ(initiator.openResponse(x.responderBox(R"({"servers":[],"v":3,"extra":true})", "res", 0)),
              std::vector<Server>{});
}

TEST(Initiator, ADifferentCodeIsRefusedAtTheHello)
{
    const Exchange x;
    Link wrongCode = x.initiator.link();
    wrongCode.code = Pairing::random(32);
    const Initiator stranger(wrongCode, Platform::X25519PrivateKey::generate());
    Responder responder = x.responder;
    // The hello's MAC depends on the code, so the mismatch shows at the first line, before the
    // responder has answered with its key.
    expectRefusedUnchanged(responder, [&](Responder& r) { r.receiveHello(stranger.helloLine()); }, malformed,
                           "hello made with another code");
}
