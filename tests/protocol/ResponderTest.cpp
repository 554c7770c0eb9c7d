/*
 * Drives the responder through the handshake (hello, key, reveal) and the sealed request, response
 * and acknowledgement, first in order and then with wrong input at each stage. Exchange supplies a
 * matching initiator and responder, ready-made lines and a responder already brought to a given
 * stage. A refused line must leave the responder where it was, with one exception: a box that
 * opens but holds an unacceptable record has used its counter. Most tests work on copies, so the
 * prepared exchange can serve many cases.
 */
#include "Exchange.hpp"

using namespace Pairing;
using namespace ProtocolTest;

namespace {

// Used for lines refused by form, stage or proof, and also for opened records that can't be
// accepted.
const std::string malformed = "The pairing handshake was malformed.";
const std::string failed = "The pairing handshake failed.";
// Used when a line has the right form and stage but its box can't be decrypted.
const std::string notOpened = "That message couldn't be opened with this pairing code.";

const char* name(Stage stage)
{
    // Indexed by the enum's value, so the names must follow the order of the Stage enumerators,
    // starting from 0.
    static const char* names[] = {"new", "committed", "keyed", "opened", "acknowledged"};
    return names[static_cast<int>(stage)];
}

// A hello committing to `commitment` with a proof made under `code`, as a line.
std::string helloFor(Platform::ByteView commitment, Platform::ByteView code, std::int64_t version = 3)
{
    return Line{.t = "hello", .v = version, .commit = base64URL(commitment), .m = base64URL(helloMAC(commitment, code))}
        .encode();
}

} // namespace

TEST(Responder, FullExchangeWithTheInitiator)
{
    for (const Kind kind : {Kind::mac, Kind::device}) {
        Exchange x(kind);
        // Both sides are copied so the prepared pair stays untouched.
        Initiator initiator = x.initiator;
        Responder responder = x.responder;
        // Asking for the hello twice must give the same line, so it can be repeated without a new
        // commitment.
        EXPECT_EQ(initiator.helloLine(), initiator.helloLine());
        // Read from the inside out: the hello goes in, the key line comes back, and the initiator
        // answers it with the reveal.
        responder.receiveReveal(initiator.receiveKey(responder.receiveHello(initiator.helloLine())));
        // Without a matching code there may be no cipher, and the next lines dereference it.
        ASSERT_TRUE(initiator.matchingCode());
        EXPECT_EQ(initiator.matchingCode(), responder.matchingCode());
        // The directions cross over: what one side sends with, the other receives with.
        EXPECT_EQ(initiator.cipher()->send, responder.cipher()->receive);
        EXPECT_EQ(initiator.cipher()->receive, responder.cipher()->send);

        EXPECT_EQ(responder.openRequest(initiator.requestLine(x.request)), x.request);
        EXPECT_TRUE(responder.opened());
        EXPECT_EQ(initiator.openResponse(responder.responseLine(x.response)), x.response.servers);
        EXPECT_NO_THROW(responder.openAcknowledgement(initiator.acknowledgementLine()));
        // The request and the acknowledgement were received, and the response was the one box
        // sent.
        EXPECT_EQ(responder.cipher()->received, 2u);
        EXPECT_EQ(responder.cipher()->sent, 1u);
    }
}

// Every line out of order, repeated, mislabelled, altered or replayed is refused with its message; the
// responder is exactly as before, and the correct exchange still completes from where it stood.
TEST(Responder, RefusesEveryWrongLineWithoutMoving)
{
    const Exchange x;
    const Exchange other;   // another pairing, with its own code and keys
    // A proper commitment cut from 32 to 31 bytes. helloFor then makes a matching proof for it, so
    // the length is the only thing wrong.
    Platform::Bytes commitment31 = *fromBase64URL(*Line::decode(x.hello, "hello", 512).commit);
    commitment31.pop_back();
    // The line begins with {"d":" which is 6 characters, so index 10 is the fifth character of the
    // sealed text. Picking A or B by what is there guarantees a change.
    std::string altered = x.requestBox;
    altered[10] = altered[10] == 'A' ? 'B' : 'A';

    using Operation = std::function<void(Responder&)>;
    // These helpers capture by value because the operations are stored in the table and run later,
    // after the helper's parameter is gone.
    const auto hello = [](std::string line) -> Operation { return [line](Responder& r) { r.receiveHello(line); }; };
    const auto reveal = [](std::string line) -> Operation { return [line](Responder& r) { r.receiveReveal(line); }; };
    const auto request = [](std::string line) -> Operation { return [line](Responder& r) { r.openRequest(line); }; };
    const auto ack = [](std::string line) -> Operation { return [line](Responder& r) { r.openAcknowledgement(line); }; };
    const auto respond = [](Response response) -> Operation { return [response](Responder& r) { r.responseLine(response); }; };
    // Long enough to pass the 65,536-byte limit on its own.
    const std::string hugeName(70'000, 'x');

    struct Case { Stage stage; std::string what; Operation operation; std::string message; };
    // Cases are grouped by the stage the responder has reached. The message shows how far a line
    // got: malformed if refused before decryption, notOpened if decryption failed. Boxes are
    // sealed with a label and a counter, 0 for the request and 1 for the acknowledgement, so a
    // case can get just one of them wrong. A replayed acknowledgement gets notOpened, as that
    // stage still tries to open it and the counter has moved on.
    const Case cases[] = {
        {Stage::start, "reveal before hello", reveal(x.reveal), malformed},
        {Stage::start, "request before hello", request(x.requestBox), malformed},
        {Stage::start, "response before hello", respond(x.response), malformed},
        {Stage::start, "acknowledgement before hello", ack(x.ackBox), malformed},
        {Stage::start, "hello labelled key", hello(withMember(x.hello, "t", "\"key\"")), malformed},
        {Stage::start, "hello labelled Hello", hello(withMember(x.hello, "t", "\"Hello\"")), malformed},
        {Stage::start, "the key line", hello(x.key), malformed},
        {Stage::start, "hello of version 2 with a good proof", hello(withMember(x.hello, "v", "2")), malformed},
        {Stage::start, "hello of version 4", hello(withMember(x.hello, "v", "4")), malformed},
        {Stage::start, "hello of version 3.0", hello(withMember(x.hello, "v", "3.0")), malformed},
        {Stage::start, "hello without version", hello(withMember(x.hello, "v", "")), malformed},
        {Stage::start, "hello without commitment", hello(withMember(x.hello, "commit", "")), malformed},
        {Stage::start, "commitment not base64url", hello(withMember(x.hello, "commit", "\"*\"")), malformed},
        {Stage::start, "commitment of 31 bytes", hello(helloFor(commitment31, x.code)), malformed},
        {Stage::start, "hello without proof", hello(withMember(x.hello, "m", "")), malformed},
        {Stage::start, "proof not base64url", hello(withMember(x.hello, "m", "\"*\"")), malformed},
        {Stage::start, "proof altered", hello(alteredField(x.hello, "m")), malformed},
        {Stage::start, "proof of 31 bytes", hello(withMember(x.hello, "m", "\"" + base64URL(Platform::Bytes(31)) + "\"")), malformed},
        {Stage::start, "proof made with another code", hello(other.hello), malformed},
        {Stage::start, "commitment altered under the same proof", hello(alteredField(x.hello, "commit")), malformed},
        {Stage::start, "hello of 513 bytes", hello(withMember(x.hello, "pad", "\"" + std::string(400, 'p') + "\"")), malformed},
        {Stage::start, "not JSON", hello("hello"), malformed},
        {Stage::start, "empty line", hello(""), malformed},

        {Stage::committed, "hello replayed", hello(x.hello), malformed},
        {Stage::committed, "another valid hello", hello(helloFor(commitment(Platform::X25519PrivateKey::generate().publicKey().raw), x.code)), malformed},
        {Stage::committed, "reveal of another key", reveal(other.reveal), malformed},
        {Stage::committed, "reveal without key", reveal(withMember(x.reveal, "e", "")), malformed},
        {Stage::committed, "reveal of 31 bytes", reveal(withMember(x.reveal, "e", "\"" + base64URL(Platform::Bytes(31, 9)) + "\"")), malformed},
        {Stage::committed, "reveal of 33 bytes", reveal(withMember(x.reveal, "e", "\"" + base64URL(Platform::Bytes(33, 9)) + "\"")), malformed},
        {Stage::committed, "reveal not base64url", reveal(withMember(x.reveal, "e", "\"!!\"")), malformed},
        {Stage::committed, "reveal labelled key", reveal(withMember(x.reveal, "t", "\"key\"")), malformed},
        {Stage::committed, "reveal altered", reveal(alteredField(x.reveal, "e")), malformed},
        {Stage::committed, "request before reveal", request(x.requestBox), malformed},
        {Stage::committed, "response before reveal", respond(x.response), malformed},
        {Stage::committed, "acknowledgement before reveal", ack(x.ackBox), malformed},

        {Stage::keyed, "reveal replayed", reveal(x.reveal), malformed},
        {Stage::keyed, "hello replayed", hello(x.hello), malformed},
        {Stage::keyed, "response before request", respond(x.response), malformed},
        {Stage::keyed, "acknowledgement before request", ack(x.ackBox), malformed},
        {Stage::keyed, "request sealed as ack", request(x.initiatorBox(encoder(x.request.toJSON()), "ack", 0)), notOpened},
        {Stage::keyed, "request sealed as res", request(x.initiatorBox(encoder(x.request.toJSON()), "res", 0)), notOpened},
        {Stage::keyed, "request altered", request(altered), notOpened},
        {Stage::keyed, "acknowledgement instead of request", request(x.ackBox), notOpened},
        {Stage::keyed, "request sealed in the other direction", request(x.responderBox(encoder(x.request.toJSON()), "req", 0)), notOpened},
        {Stage::keyed, "request of another pairing", request(other.requestBox), notOpened},
        {Stage::keyed, "request without d", request(withMember(x.requestBox, "d", "")), malformed},
        {Stage::keyed, "request with d null", request(withMember(x.requestBox, "d", "null")), malformed},
        {Stage::keyed, "request labelled key", request(withMember(x.requestBox, "t", "\"key\"")), malformed},
        {Stage::keyed, "request over the box limit", request(withMember(x.requestBox, "pad", "\"" + std::string(98'304, 'p') + "\"")), malformed},

        {Stage::opened, "request replayed", request(x.requestBox), malformed},
        {Stage::opened, "hello replayed", hello(x.hello), malformed},
        {Stage::opened, "reveal replayed", reveal(x.reveal), malformed},
        {Stage::opened, "request as acknowledgement", ack(x.requestBox), notOpened},
        {Stage::opened, "acknowledgement sealed as req", ack(x.initiatorBox(R"({"ok":true})", "req", 1)), notOpened},
        {Stage::opened, "acknowledgement altered", ack(alteredField(x.ackBox, "d")), notOpened},
        {Stage::opened, "acknowledgement without d", ack(withMember(x.ackBox, "d", "")), malformed},
        {Stage::opened, "response over 65,536 bytes", respond(Response({}, hugeName)), "That message is too large to send."},
        {Stage::opened, "response with ill-formed UTF-8", respond(Response({}, "\xC3")), malformed},

        {Stage::acknowledged, "acknowledgement replayed", ack(x.ackBox), notOpened},
        {Stage::acknowledged, "request replayed", request(x.requestBox), malformed},
    };
    for (const auto& c : cases) {
        // A new responder for each case, so one case cannot affect the next.
        Responder responder = x.responderAt(c.stage);
        const std::string what = std::string(name(c.stage)) + ": " + c.what;
        expectRefusedUnchanged(responder, c.operation, c.message, what);
        // Runs the rest of the correct exchange from the stage where the refusal happened, which
        // would fail if the refused line had changed a key or a counter.
        x.finishResponder(responder, c.stage, Stage::acknowledged);
        // The code people compare must also be the same one the initiator shows.
        EXPECT_EQ(responder.matchingCode(), x.initiatorAt(Stage::keyed).matchingCode()) << what;
    }
}

TEST(Responder, AnAllZeroSharedSecretFails)
{
    const Exchange x;
    Responder responder = x.responder;
    const Platform::Bytes zero(32, 0);
    // The hello commits to the very key revealed next and has a good proof, so those checks pass
    // and the refusal comes from the key agreement.
    responder.receiveHello(helloFor(commitment(zero), x.code));
    const std::string zeroReveal = Line{.t = "reveal", .e = base64URL(zero)}.encode();
    expectRefusedUnchanged(responder, [&](Responder& r) { r.receiveReveal(zeroReveal); }, failed, "zero key");
    // No cipher may exist after the failure, or later boxes could be opened with keys from this
    // secret.
    EXPECT_FALSE(responder.cipher());
}

// A box that opened but held a record the responder cannot accept has still used up its counter.
TEST(Responder, AnOpenedButUnacceptableRecordAdvancesTheCipher)
{
    const Exchange x;
    // These are sealed with the right label and counter, so they open, and only their contents are
    // at fault.
    const std::pair<std::string, std::string> requests[] = {
        {"version 2", R"({"device":"d","publicKey":"k","v":2})"},
        {"not JSON", "request"},
        {"no public key", R"({"device":"d","v":3})"},
    };
    for (const auto& [what, plaintext] : requests) {
        Responder responder = x.responderAt(Stage::keyed);
        EXPECT_EQ(errorOf([&] { responder.openRequest(x.initiatorBox(plaintext, "req", 0)); }), malformed) << what;
        // The counter moves as soon as the box opens, before the record inside is judged.
        EXPECT_EQ(responder.cipher()->received, 1u) << what;
        EXPECT_FALSE(responder.opened()) << what;
        // The genuine request was sealed for counter 0, but the responder now expects 1, so even a
        // correct box no longer opens.
        EXPECT_EQ(errorOf([&] { responder.openRequest(x.requestBox); }), notOpened) << what;
    }
    // The first decodes as a valid record that says no, and the other two do not decode. All three
    // are refused alike.
    for (const std::string plaintext : {R"({"ok":false})", R"({"ok":"yes"})", "{}"}) {
        Responder responder = x.responderAt(Stage::opened);
        // Counter 1, because the request used 0 in this direction.
        EXPECT_EQ(errorOf([&] { responder.openAcknowledgement(x.initiatorBox(plaintext, "ack", 1)); }), malformed)
            << plaintext;
        // The count becomes 2 although the acknowledgement was refused: one for the request and
        // one for this box.
        EXPECT_EQ(responder.cipher()->received, 2u) << plaintext;
    }
}

TEST(Responder, AResponseTooLargeToSendLeavesRoomForAShortOne)
{
    const Exchange x;
    Responder responder = x.responderAt(Stage::opened);
    // The error text alone fills the 65,536 bytes, and the JSON around it adds 31 more, which
    // takes the record over the limit.
    Response large({}, std::string(65'536, 'e'));
    EXPECT_EQ(errorOf([&] { responder.responseLine(large); }), "That message is too large to send.");
    Initiator initiator = x.initiatorAt(Stage::keyed);
    // Puts the initiator in the position of having sent its request. The line is dropped because
    // this responder has already opened one.
    initiator.requestLine(x.request);
    // The initiator expects the first box from the responder, so this line opens only if the
    // failed attempt did not use up a send counter.
    const std::string line = responder.responseLine(Response({}, "The list was too long to send."));
    // A response that carries an error is raised by the initiator as an exception with that same
    // text, so the reason reaches the user.
    EXPECT_EQ(errorOf([&] { initiator.openResponse(line); }), "The list was too long to send.");
}
