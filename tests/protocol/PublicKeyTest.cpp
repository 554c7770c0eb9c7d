/*
 * Checks fingerprint and validPublicKey against keys made by the installed ssh-keygen, so the
 * expected values come from a second implementation. The SshKeygen suite shares one temporary
 * directory, which keyLine fills on demand and the teardown removes. For the refusals, pointOf
 * takes the curve point out of a good key, WireBlob packs it again with one flaw, and lineWith
 * turns the blob back into a key line.
 */
#include "Support.hpp"

#include "platform/text/Base64.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace Pairing;

namespace {

// Keys that the real ssh-keygen makes, once for the suite, in a throwaway directory.
class SshKeygen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarnwick-keys-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X's in place, so the path has to be a
        // mutable string and is stored only afterwards.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        directory_ = pattern;
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(directory_); }

    static std::string file(const std::string& type) { return (directory_ / type).string(); }

    // Returns standard output only. The exit status is not looked at, so a command that fails
    // shows up as empty or short output, which the tests' own checks must catch.
    static std::string run(const std::string& command)
    {
        // pclose waits for the command to end, so once run returns, a key file that ssh-keygen was
        // asked for is complete and can be read.
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        if (!pipe) return {};
        std::string out;
        std::array<char, 512> buffer{};
        while (const auto n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) out.append(buffer.data(), n);
        return out;
    }

    // The public key line of the suite's key of `type`, tagged "tarnwick-abc12345", made on first use.
    static std::string keyLine(const std::string& type)
    {
        // The empty passphrase and the input from /dev/null keep ssh-keygen from waiting for an
        // answer. The file is named after the type, so later calls return the same key.
        if (!std::filesystem::exists(file(type) + ".pub"))
            run("ssh-keygen -q -t " + type + " -N '' -C tarnwick-abc12345 -f '" + file(type) + "' </dev/null");
        std::ifstream in(file(type) + ".pub");
        std::string line;
        // getline drops the line break, which validPublicKey would refuse.
        std::getline(in, line);
        return line;
    }

    // The SHA256 fingerprint as `ssh-keygen -lf` prints it (second field).
    static std::string printedFingerprint(const std::string& type)
    {
        const std::string out = run("ssh-keygen -lf '" + file(type) + ".pub'");
        // In "256 SHA256:abc name (ECDSA)" the first space is at 3, so the field runs from 4 to
        // the next space. With no output, find gives npos, adding 1 wraps it to 0, and the result
        // is an empty string.
        const auto start = out.find(' ') + 1;
        return out.substr(start, out.find(' ', start) - start);
    }

    static inline std::filesystem::path directory_;
};

// Builds an SSH key blob from strings, each a four-byte big-endian length followed by its bytes:
// "nistp256" becomes 0, 0, 0, 8 and then the eight letters. Returning itself lets the calls be
// chained.
struct WireBlob {
    Platform::Bytes bytes;
    WireBlob& string(Platform::ByteView piece)
    {
        const auto n = static_cast<std::uint32_t>(piece.size());
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(n >> shift));
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        return *this;
    }
    WireBlob& string(std::string_view text) { return string(Platform::bytesOf(text)); }
};

// The 65-byte point of a valid key line.
Platform::Bytes pointOf(const std::string& line)
{
    // "ecdsa-sha2-nistp256 " is 20 characters, so the blob starts there and ends at the next
    // space. The point is the blob's last string, hence its last 65 bytes: a format byte, then X
    // and Y of 32 each.
    const auto blob = *Platform::base64Decode(line.substr(20, line.find(' ', 20) - 20));
    return Platform::Bytes(blob.end() - 65, blob.end());
}

std::string lineWith(const Platform::Bytes& blob, const std::string& tag = "tarnwick-abc12345")
{
    return "ecdsa-sha2-nistp256 " + Platform::base64Encode(blob) + " " + tag;
}

} // namespace

TEST_F(SshKeygen, FingerprintEqualsWhatSshKeygenPrints)
{
    for (const std::string type : {"ecdsa", "ed25519", "rsa"}) {
        const std::string line = keyLine(type);
        ASSERT_FALSE(line.empty()) << type;
        EXPECT_EQ(fingerprint(line), printedFingerprint(type)) << type;
        // fingerprint tolerates spaces around the line, while validPublicKey refuses them.
        EXPECT_EQ(fingerprint("  " + line + "  "), printedFingerprint(type)) << "extra spaces, " << type;
    }
}

TEST(Fingerprint, NothingWithoutABase64Blob)
{
    // The later cases have padding in the middle, padding alone, and good base64 spoiled by a line
    // break.
    for (const std::string line : {"", "ssh-ed25519", "ssh-ed25519 !!!!", "ssh-ed25519 AAAA=AAA c", "ssh-ed25519 ====",
                                   "ssh-ed25519 QUJD\n"})
        EXPECT_EQ(fingerprint(line), std::nullopt) << line;
}

TEST_F(SshKeygen, ValidPublicKeyAcceptsTheKeysSshKeygenMakes)
{
    const std::string line = keyLine("ecdsa");
    EXPECT_TRUE(validPublicKey(line)) << line;
    const std::string blob = line.substr(20, line.find(' ', 20) - 20);
    EXPECT_TRUE(validPublicKey("ecdsa-sha2-nistp256 " + blob + " Tag.with_all@kinds-0f"));
    // 64 characters is the longest tag accepted; the next test refuses 65.
    EXPECT_TRUE(validPublicKey("ecdsa-sha2-nistp256 " + blob + " " + std::string(64, 't')));
    EXPECT_FALSE(validPublicKey(keyLine("ed25519")));
    EXPECT_FALSE(validPublicKey(keyLine("rsa")));
}

TEST_F(SshKeygen, ValidPublicKeyRefusesEveryFlaw)
{
    const std::string good = keyLine("ecdsa");
    // Were the unaltered key refused, all the refusals below would pass without proving anything.
    ASSERT_TRUE(validPublicKey(good));
    const std::string blobText = good.substr(20, good.find(' ', 20) - 20);
    const Platform::Bytes point = pointOf(good);
    Platform::Bytes offCurve = point;
    // Changes Y by one. An X has only two matching Y values, Y and its negative, so the new point
    // is practically certain to miss the curve.
    offCurve.back() ^= 1;
    Platform::Bytes compressed(point.begin(), point.begin() + 33);
    // The prefix, 2 or 3, carries the parity of Y, so this is a correct short form of the same
    // point and only its form can be the reason for refusal.
    compressed[0] = 0x02 | (point.back() & 1);
    const auto blob = [](std::string_view type, std::string_view curve, const Platform::Bytes& p) {
        return WireBlob{}.string(type).string(curve).string(p).bytes;
    };
    Platform::Bytes extraByte = blob("ecdsa-sha2-nistp256", "nistp256", point);
    extraByte.push_back(0);
    Platform::Bytes truncated = blob("ecdsa-sha2-nistp256", "nistp256", point);
    // The length still says 65 while 64 bytes follow.
    truncated.pop_back();
    // The empty string adds four zero bytes, a well-formed string too many.
    Platform::Bytes fourStrings = WireBlob{}.string("ecdsa-sha2-nistp256").string("nistp256").string(point).string("").bytes;

    // Sanity: the blob rebuilt from its parts is the key itself.
    ASSERT_TRUE(validPublicKey(lineWith(blob("ecdsa-sha2-nistp256", "nistp256", point))));
    // In the base64url case the added "-" guarantees a character outside the standard alphabet,
    // which a random key might otherwise lack. Dropping the first character in the case after it
    // leaves a length that is not a multiple of four.
    const std::pair<std::string, std::string> cases[] = {
        {"point off the curve", lineWith(blob("ecdsa-sha2-nistp256", "nistp256", offCurve))},
        {"compressed point", lineWith(blob("ecdsa-sha2-nistp256", "nistp256", compressed))},
        {"one extra byte", lineWith(extraByte)},
        {"a fourth string", lineWith(fourStrings)},
        {"truncated point", lineWith(truncated)},
        {"wrong curve in the blob", lineWith(blob("ecdsa-sha2-nistp256", "nistp384", point))},
        {"wrong type in the blob", lineWith(blob("ecdsa-sha2-nistp384", "nistp256", point))},
        {"wrong type field", "ecdsa-sha2-nistp384 " + blobText + " tarnwick-abc12345"},
        {"double space", "ecdsa-sha2-nistp256  " + blobText + " tarnwick-abc12345"},
        {"leading space", " " + good},
        {"trailing space", good + " "},
        {"no tag", "ecdsa-sha2-nistp256 " + blobText},
        {"four fields", good + " more"},
        {"tag with a slash", "ecdsa-sha2-nistp256 " + blobText + " tarnwick/abc"},
        {"tag with a non-ASCII letter", "ecdsa-sha2-nistp256 " + blobText + " tarnwick-\xC3\xA9"},
        {"tag of 65 characters", "ecdsa-sha2-nistp256 " + blobText + " " + std::string(65, 't')},
        {"tag with a line break", good + "\n"},
        {"base64url blob", "ecdsa-sha2-nistp256 " + base64URL(*Platform::base64Decode(blobText)) + "- tarnwick-abc12345"},
        {"blob that is not base64", "ecdsa-sha2-nistp256 " + blobText.substr(1) + " tarnwick-abc12345"},
        {"empty blob", "ecdsa-sha2-nistp256  tarnwick-abc12345"},
        {"empty line", ""},
    };
    for (const auto& [what, line] : cases) EXPECT_FALSE(validPublicKey(line)) << what;
}
