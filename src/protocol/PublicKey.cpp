/*
 * Checks SSH public key lines and computes their fingerprints. validPublicKey splits the line,
 * checks type, tag and base64 alphabet as text, then decodes the blob and lets validBlob walk it
 * with a WireReader; acceptableDeviceKey adds the device tag rule on top. fingerprint is separate
 * and looser: it hashes whatever the second field decodes to, without validating the key.
 */
#include "protocol/PublicKey.hpp"

#include "platform/crypto/P256.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/text/Base64.hpp"
#include "protocol/Ascii.hpp"
#include "protocol/Codes.hpp"
#include "protocol/Constants.hpp"

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace Pairing {
namespace {

constexpr std::string_view keyType = "ecdsa-sha2-nistp256";
constexpr std::string_view curveName = "nistp256";
constexpr std::size_t pointBytes = 65;
constexpr std::size_t maxTagCharacters = 64;

// With keepEmpty a double space yields an empty piece, so "a  b" gives three pieces; that is how
// validPublicKey notices extra spaces by counting. Without it, runs of spaces act as one. The
// pieces are views into the line and must not outlive it.
std::vector<std::string_view> split(std::string_view line, bool keepEmpty)
{
    std::vector<std::string_view> pieces;
    for (;;) {
        const auto space = line.find(' ');
        const auto piece = line.substr(0, space);
        if (keepEmpty || !piece.empty()) pieces.push_back(piece);
        if (space == std::string_view::npos) return pieces;
        line.remove_prefix(space + 1);
    }
}

bool isTagCharacter(char c) { return Ascii::isLetterOrDigit(c) || c == '.' || c == '_' || c == '@' || c == '-'; }
bool isBlobCharacter(char c) { return Ascii::isBase64(c) || c == '='; }

// SSH wire strings (RFC 4251): a 32-bit big-endian length, then that many bytes. Never reads past the end.
class WireReader {
public:
    explicit WireReader(Platform::ByteView bytes) : rest_(bytes) {}

    // The bytes 00 00 00 13 announce 19 bytes, the length of "ecdsa-sha2-nistp256". The length is
    // compared with what is left before the piece is taken, and an empty result means the data ran
    // out.
    std::optional<Platform::ByteView> next()
    {
        if (rest_.size() < 4) return std::nullopt;
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i) length = (length << 8) | rest_[i];
        rest_ = rest_.subspan(4);
        if (length > rest_.size()) return std::nullopt;
        const auto piece = rest_.first(length);
        rest_ = rest_.subspan(length);
        return piece;
    }

    bool atEnd() const { return rest_.empty(); }

private:
    Platform::ByteView rest_;
};

bool equals(Platform::ByteView bytes, std::string_view text)
{
    return std::equal(bytes.begin(), bytes.end(), text.begin(), text.end(),
                      [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); });
}

// A blob that passes is 4+19, 4+8 and 4+65 bytes, 104 in all. atEnd refuses anything appended
// after the point.
bool validBlob(Platform::ByteView blob)
{
    WireReader reader(blob);
    const auto type = reader.next();
    const auto curve = reader.next();
    const auto point = reader.next();
    return type && curve && point && reader.atEnd() && equals(*type, keyType) && equals(*curve, curveName)
        && point->size() == pointBytes && Platform::isValidP256Point(*point);
}

} // namespace

bool validPublicKey(std::string_view line)
{
    const auto pieces = split(line, true);
    if (pieces.size() != 3 || pieces[0] != keyType) return false;
    const auto tag = pieces[2], blobText = pieces[1];
    if (tag.empty() || tag.size() > maxTagCharacters || !std::all_of(tag.begin(), tag.end(), isTagCharacter))
        return false;
    if (!std::all_of(blobText.begin(), blobText.end(), isBlobCharacter)) return false;
    const auto blob = Platform::base64Decode(blobText);
    return blob && validBlob(*blob);
}

bool isDeviceTag(const std::string& tag)
{
    static const std::regex pattern{std::string(tagPattern)};
    return std::regex_match(tag, pattern);
}

bool acceptableDeviceKey(std::string_view line)
{
    const auto tagged = tag(line);
    return validPublicKey(line) && tagged && isDeviceTag(*tagged);
}

std::optional<std::string> fingerprint(std::string_view line)
{
    const auto pieces = split(line, false);
    if (pieces.size() < 2) return std::nullopt;
    const auto blob = Platform::base64Decode(pieces[1]);
    if (!blob || blob->empty()) return std::nullopt;
    // 32 hash bytes make 44 base64 characters, the last of them "=", so 43 remain: the length
    // isFingerprint in Server.cpp asks for.
    std::string text = Platform::base64Encode(Platform::sha256(*blob));
    while (!text.empty() && text.back() == '=') text.pop_back();
    return "SHA256:" + text;
}

} // namespace Pairing
