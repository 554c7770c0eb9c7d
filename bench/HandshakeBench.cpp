// One complete in-memory pairing against the primitives it performs, called directly. The ratio
// BM_Handshake / BM_HandshakePrimitives is the cost of the protocol layer (lines, JSON, base64, state
// checks); the target is at most 1.3.
#include "InMemoryPairing.hpp"
#include "Ratios.hpp"
#include "platform/crypto/Crypto.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace Pairing;

using BenchSupport::PairingInputs;

void BM_Handshake(benchmark::State& state)
{
    const PairingInputs in;
    for (auto _ : state) BenchSupport::pairInMemory(in);
}
BENCHMARK(BM_Handshake);

// The same primitive calls, in the same number, on inputs of the same sizes.
void BM_HandshakePrimitives(benchmark::State& state)
{
    const PairingInputs in;
    const Platform::Bytes requestText = Platform::bytesOf(encoder(in.request.toJSON()));
    const Platform::Bytes responseText = Platform::bytesOf(encoder(in.response.toJSON()));
    const Platform::Bytes ackText = Platform::bytesOf(encoder(Acknowledgement{}.toJSON()));
    const Platform::Bytes commitLabel = Platform::bytesOf("tarnwick-commit-3"), helloLabel = Platform::bytesOf("tarnwick-hello-3");
    const Platform::Bytes transcriptBytes(165, 'x');
    const auto req = Platform::bytesOf("req"), res = Platform::bytesOf("res"), ack = Platform::bytesOf("ack");

    const auto derive = [&](const Platform::X25519PrivateKey& own, const Platform::X25519PublicKey& other) {
        const auto secret = own.sharedSecret(other);
        const auto hash = Platform::sha256(transcriptBytes);
        for (const char* label : {"sas", "i2r", "r2i"}) {
            const auto info = Platform::bytesOf(label);
            benchmark::DoNotOptimize(Platform::hkdfSHA256(secret->view(), in.code, {info, hash}, label[0] == 's' ? 8 : 32));
        }
    };
    const Platform::SecretBytes key(Platform::Bytes(32, 1));
    const auto sealOpen = [&](const Platform::Bytes& text, const Platform::Bytes& label, std::uint64_t counter) {
        const auto sealed = Platform::ChaChaPoly::seal(key.view(), Cipher::nonce(counter), text, label);
        benchmark::DoNotOptimize(Platform::ChaChaPoly::open(key.view(), Cipher::nonce(counter), sealed, label));
    };

    for (auto _ : state) {
        const auto initiator = Platform::X25519PrivateKey::generate();
        const auto responder = Platform::X25519PrivateKey::generate();
        // hello: commitment and proof; the responder verifies the proof.
        const auto c = Platform::sha256({commitLabel, initiator.publicKey().raw});
        const auto m = Platform::hmacSHA256(in.code, {helloLabel, c});
        benchmark::DoNotOptimize(Platform::verifyHMACSHA256(in.code, {helloLabel, c}, m));
        // key and reveal: each side recomputes the commitment and derives.
        benchmark::DoNotOptimize(Platform::sha256({commitLabel, initiator.publicKey().raw}));
        derive(initiator, responder.publicKey());
        benchmark::DoNotOptimize(Platform::sha256({commitLabel, initiator.publicKey().raw}));
        derive(responder, initiator.publicKey());
        // request, response, acknowledgement: sealed by one side, opened by the other.
        sealOpen(requestText, req, 0);
        sealOpen(responseText, res, 0);
        sealOpen(ackText, ack, 1);
    }
}
BENCHMARK(BM_HandshakePrimitives);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runWithRatios(argc, argv, {{"BM_Handshake", "BM_HandshakePrimitives", 1.3}});
}
