#pragma once

// Both roles of one pairing in memory, with every line of a correct exchange worked out in advance, so a
// test can take either role at any stage and hand it a wrong line.
#include "Support.hpp"

#include <functional>

namespace ProtocolTest {

using namespace Pairing;

enum class Stage { start, committed, keyed, opened, acknowledged };

inline Server sampleServer()
{
    return Server{.name = "Build box", .hosts = {"127.0.0.1"}, .port = 22, .username = "anna",
                  .hostKeys = {"SHA256:B80oONpevGp6+uZG44bfso/cYPyjUbNewF+3AdxOPLM"}};
}

// A line with one JSON member replaced, e.g. with("t", "\"key\"") or with("v", "2").
inline std::string withMember(const std::string& line, const std::string& key, const std::string& value)
{
    auto object = nlohmann::json::parse(line);
    if (value.empty()) object.erase(key);
    else object[key] = nlohmann::json::parse(value);
    return object.dump();
}

struct Exchange {
    explicit Exchange(Kind kind = Kind::mac)
        : code(Pairing::random(32)),
          initiator(Link{.host = "127.0.0.1", .port = 50'000, .code = code, .name = "Mac", .kind = kind},
                    Platform::X25519PrivateKey::generate()),
          responder(code, kind, Platform::X25519PrivateKey::generate())
    {
        hello = initiator.helloLine();
        key = Line{.t = "key", .e = responder.ephemeralKey()}.encode();
        Initiator keyed = initiator;
        reveal = keyed.receiveKey(key);
        requestBox = keyed.requestLine(request);
        ackBox = keyed.acknowledgementLine();
        responseBox = responderAt(Stage::opened).responseLine(response);
    }

    // A fresh copy of the responder advanced through the correct lines to `stage`.
    Responder responderAt(Stage stage) const
    {
        Responder r = responder;
        finishResponder(r, Stage::start, stage);
        return r;
    }

    // Feeds the correct lines that take a responder from `from` to `to`.
    void finishResponder(Responder& r, Stage from, Stage to) const
    {
        const auto step = [&](Stage s, const std::function<void()>& run) { if (from < s && s <= to) run(); };
        step(Stage::committed, [&] { EXPECT_EQ(r.receiveHello(hello), key); });
        step(Stage::keyed, [&] { r.receiveReveal(reveal); });
        step(Stage::opened, [&] { EXPECT_EQ(r.openRequest(requestBox), request); });
        step(Stage::acknowledged, [&] {
            EXPECT_EQ(r.responseLine(response), responseBox);
            r.openAcknowledgement(ackBox);
        });
    }

    // A fresh copy of the initiator: `start` before keys, `keyed` after the key line, `opened` after the
    // request was sealed and the response opened.
    Initiator initiatorAt(Stage stage) const
    {
        Initiator i = initiator;
        if (stage >= Stage::keyed) {
            EXPECT_EQ(i.receiveKey(key), reveal);
        }
        if (stage >= Stage::opened) {
            EXPECT_EQ(i.requestLine(request), requestBox);
            EXPECT_EQ(i.openResponse(responseBox), response.servers);
        }
        return i;
    }

    // A box line of any plaintext, sealed as the given side would seal its message number `counter`.
    std::string initiatorBox(std::string_view plaintext, std::string_view label, std::uint64_t counter) const
    {
        return sealedBox(*initiatorAt(Stage::keyed).cipher(), plaintext, label, counter);
    }
    std::string responderBox(std::string_view plaintext, std::string_view label, std::uint64_t counter) const
    {
        return sealedBox(*responderAt(Stage::keyed).cipher(), plaintext, label, counter);
    }

    static std::string sealedBox(Cipher cipher, std::string_view plaintext, std::string_view label, std::uint64_t counter)
    {
        cipher.sent = counter;
        return Line{.t = "box", .d = cipher.seal(Platform::bytesOf(plaintext), label)}.encode();
    }

    Platform::Bytes code;
    Initiator initiator;
    Responder responder;
    Request request{"Anna's iPhone", "ecdsa-sha2-nistp256 AAAA tarnwick-00000001"};
    Response response{{sampleServer()}};
    std::string hello, key, reveal, requestBox, responseBox, ackBox;
};

} // namespace ProtocolTest
