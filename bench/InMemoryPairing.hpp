#pragma once

// One complete pairing with both roles in memory, and the inputs it uses: the baseline that the
// protocol layer and the network path are measured against.

#include "SamplePairing.hpp"
#include "protocol/PairingProtocol.hpp"

#include <benchmark/benchmark.h>

namespace BenchSupport {

struct PairingInputs {
    Platform::Bytes code = Pairing::random(32);
    Pairing::Link link{.host = "127.0.0.1", .port = 50'000, .code = code, .name = "Mac", .kind = Pairing::Kind::mac};
    Pairing::Request request{"Anna's iPhone", TestSupport::SampleKey::keyLine("tarnwick-00000001")};
    Pairing::Response response{sampleServers};
};

inline void pairInMemory(const PairingInputs& in)
{
    using namespace Pairing;
    Initiator initiator(in.link, Platform::X25519PrivateKey::generate());
    Responder responder(in.code, Kind::mac, Platform::X25519PrivateKey::generate());
    const std::string key = responder.receiveHello(initiator.helloLine());
    responder.receiveReveal(initiator.receiveKey(key));
    benchmark::DoNotOptimize(responder.openRequest(initiator.requestLine(in.request)));
    benchmark::DoNotOptimize(initiator.openResponse(responder.responseLine(in.response)));
    responder.openAcknowledgement(initiator.acknowledgementLine());
}

} // namespace BenchSupport
