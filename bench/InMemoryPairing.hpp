#pragma once

// One complete pairing with both roles in memory, and the inputs it uses: the baseline that the
// protocol layer and the network path are measured against.

#include "protocol/PairingProtocol.hpp"

#include <benchmark/benchmark.h>

namespace BenchSupport {

struct PairingInputs {
    Platform::Bytes code = Pairing::random(32);
    Pairing::Link link{.host = "127.0.0.1", .port = 50'000, .code = code, .name = "Mac", .kind = Pairing::Kind::mac};
    Pairing::Request request{"Anna's iPhone",
                             "ecdsa-sha2-nistp256 AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBIChFHtTD6yfmJ6"
                             "Pq+cv4sIZxwvcP3qmRbqDpkJjwxJ7LBH2T0PV7YZ7psNBHWTum0xNcnlUDSIZvEu6Ou58DxI= tarnwick-00000001"};
    Pairing::Response response{{Pairing::Server{.name = "Build box",
                                                .hosts = {"192.168.1.20", "build.example"},
                                                .port = 22,
                                                .username = "anna",
                                                .hostKeys = {"SHA256:B80oONpevGp6+uZG44bfso/cYPyjUbNewF+3AdxOPLM"}}}};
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
