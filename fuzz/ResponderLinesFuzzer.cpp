#include "protocol/PairingProtocol.hpp"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace Pairing;

// One responder in each state, reached through the correct lines of a fixed exchange.
struct States {
    States()
    {
        const Platform::Bytes code(32, 0x42);
        Initiator initiator(Link{.host = "127.0.0.1", .port = 1, .code = code, .name = "Mac", .kind = Kind::mac},
                            Platform::X25519PrivateKey::fromPrivateBytes(Platform::Bytes(32, 0x11)));
        Responder responder(code, Kind::mac, Platform::X25519PrivateKey::fromPrivateBytes(Platform::Bytes(32, 0x22)));
        all.push_back(responder);
        const std::string reveal = initiator.receiveKey(responder.receiveHello(initiator.helloLine()));
        all.push_back(responder);
        responder.receiveReveal(reveal);
        all.push_back(responder);
        responder.openRequest(initiator.requestLine(Request("Device", "key")));
        all.push_back(responder);
    }
    std::vector<Responder> all;
};

} // namespace

// Whatever line arrives in whatever state: a PairingError leaves the responder exactly as it was, since
// no box can be forged that opens.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const States states;
    if (size < 1) return 0;
    Responder responder = states.all[data[0] % states.all.size()];
    const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    const Responder before = responder;
    try {
        switch ((data[0] >> 2) % 4) {
        case 0: responder.receiveHello(line); break;
        case 1: responder.receiveReveal(line); break;
        case 2: responder.openRequest(line); break;
        default: responder.openAcknowledgement(line); break;
        }
    } catch (const PairingError&) {
        if (!(responder == before)) std::abort();
    }
    return 0;
}
