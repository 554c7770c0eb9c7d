/*
 * Runs the initiator's half of the handshake: helloLine commits to a key, receiveKey derives the
 * shared keys and reveals the committed key, and the later calls exchange sealed records. The
 * optional cipher_ doubles as the state: empty before keys, set afterwards. Request and
 * acknowledgement use up consecutive send counters, so their order matters to the other side.
 */
#include "protocol/Initiator.hpp"

#include "protocol/Acknowledgement.hpp"
#include "protocol/Box.hpp"
#include "protocol/Codes.hpp"
#include "protocol/Constants.hpp"
#include "protocol/KeyAgreement.hpp"
#include "protocol/Keys.hpp"
#include "protocol/Line.hpp"
#include "protocol/PairingError.hpp"
#include "protocol/ProtocolWords.hpp"
#include "protocol/Response.hpp"

namespace Pairing {
namespace {

[[noreturn]] void malformed() { throw PairingError(i18n(Messages::malformed)); }

} // namespace

Initiator::Initiator(Link link, Platform::X25519PrivateKey ephemeral)
    : link_(std::move(link)), ephemeral_(std::move(ephemeral))
{
}

// Sends only a hash of the public key, with a MAC keyed by the link's code; the key itself follows
// in the reveal line.
std::string Initiator::helloLine() const
{
    const auto c = commitment(ephemeral_.publicKey().raw);
    const auto m = helloMAC(c, link_.code);
    return Line{.t = std::string(LineType::hello), .v = version, .commit = base64URL(c), .m = base64URL(m)}.encode();
}

std::string Initiator::receiveKey(std::string_view bytes)
{
    const Line key = Line::decode(bytes, LineType::key, handshakeLineLimit);
    // A second key line is refused: a new Cipher starts both counters at 0, and the same responder
    // key would then repeat nonces under the same message keys.
    if (cipher_ || !key.e) malformed();
    const auto responderKey = agreementKey(*key.e);
    const auto& ownKey = ephemeral_.publicKey().raw;
    Keys keys = Keys::derive(ephemeral_, responderKey, link_.kind, commitment(ownKey), responderKey.raw, ownKey,
                             link_.code);
    std::string reveal = Line{.t = std::string(LineType::reveal), .e = base64URL(ownKey)}.encode();

    // State changes only after decoding, derivation and encoding have succeeded, so an error
    // leaves the value waiting for a key line.
    cipher_ = Cipher{.send = std::move(keys.i2r), .receive = std::move(keys.r2i)};
    matchingCode_ = std::move(keys.sas);
    return reveal;
}

std::string Initiator::requestLine(const Request& request)
{
    if (!cipher_) malformed();
    const std::string text = Box::recordText(request.toJSON());
    // Sealing works on a copy, which replaces cipher_ once the whole line exists; if a step
    // throws, the counter stays put.
    Cipher working = *cipher_;
    std::string line = Box::line(working.seal(Platform::bytesOf(text), Label::request));
    *cipher_ = std::move(working);
    return line;
}

std::vector<Server> Initiator::openResponse(std::string_view bytes)
{
    if (!cipher_) malformed();
    const std::string sealed = Box::sealedText(bytes);
    Cipher working = *cipher_;
    Platform::Bytes plaintext;
    try {
        plaintext = working.open(sealed, Label::response);
    } catch (const PairingError&) {
        // The cipher's general error gives way to a text chosen by the link's kind.
        throw PairingError(Words::unsealedReply(link_.kind));
    }
    *cipher_ = std::move(working);

    // The cipher has already moved on here, so the same box cannot be opened again even if its
    // content is refused below.
    auto response = Response::decode(Platform::textOf(plaintext));
    // The version is checked before the error field, so a reply of another version never gets its
    // own error text shown.
    if (!response || response->v != version) throw PairingError(i18n(Messages::unusableReply));
    // The other side says why in English; a sentence the catalogue knows is shown in the user's language.
    if (response->error) throw PairingError(i18n(response->error->c_str()));
    if (auto problem = checkServers(response->servers)) throw PairingError(*problem);
    return std::move(response->servers);
}

std::string Initiator::acknowledgementLine()
{
    if (!cipher_) malformed();
    const std::string text = Box::recordText(Acknowledgement{.ok = true}.toJSON());
    Cipher working = *cipher_;
    std::string line = Box::line(working.seal(Platform::bytesOf(text), Label::acknowledgement));
    *cipher_ = std::move(working);
    return line;
}

} // namespace Pairing
