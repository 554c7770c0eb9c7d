/*
 * Checks the cryptographic functions against published known answers, then checks what they must
 * refuse. Vectors are written as hex text or as byte patterns and turned into Bytes by the
 * helpers, and results are copied out of their views so that whole contents are compared. Bad
 * input shows in two ways: a private or symmetric key of the wrong length throws
 * std::invalid_argument, while a peer key, tag or message that fails its check gives an empty or
 * false result.
 */
#include "platform/crypto/Crypto.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace Platform;

namespace {

// Reads two digits at a time, so "0a1f" gives the bytes 0x0a and 0x1f. The bound `i + 1` keeps
// each pair inside the text; an odd last digit would be dropped without notice. Empty text gives
// no bytes.
Bytes hex(std::string_view text)
{
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    return out;
}

Bytes repeated(std::uint8_t byte, std::size_t count) { return Bytes(count, byte); }
// Both ends are included: range(0xf0, 0xf9) has 10 bytes. The counter is an int because a
// std::uint8_t would wrap from 255 to 0, and a range ending in 0xff would never finish.
Bytes range(std::uint8_t first, std::uint8_t last)
{
    Bytes out;
    for (int b = first; b <= last; ++b) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

// Copies into the fixed array of the key, so the text must stand for no more bytes than `raw`
// holds.
X25519PublicKey publicKey(std::string_view hexText)
{
    X25519PublicKey key;
    const Bytes bytes = hex(hexText);
    std::copy(bytes.begin(), bytes.end(), key.raw.begin());
    return key;
}

// Takes a view and copies it; Platform::bytesOf, written out in full below, is the one used for
// text.
Bytes bytesOf(ByteView view) { return Bytes(view.begin(), view.end()); }

} // namespace

TEST(X25519, Rfc7748KnownAnswers)
{
    struct Case { std::string_view scalar, u, out; };
    const Case cases[] = {
        // Section 5.2, first vector.
        {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
         "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
         "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
        // Section 6.1, both directions of the Diffie-Hellman example.
        {"77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
         "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f",
         "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"},
        {"5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
         "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a",
         "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"},
    };
    // The secret is dereferenced right after, so a refusal has to end the test here.
    for (const auto& c : cases) {
        const auto secret = X25519PrivateKey::fromPrivateBytes(hex(c.scalar)).sharedSecret(publicKey(c.u));
        ASSERT_TRUE(secret) << c.scalar;
        EXPECT_EQ(bytesOf(secret->view()), hex(c.out)) << c.scalar;
    }
    // The last two cases are the two sides of one exchange: each side's scalar must yield the
    // public key the other side used as `u`. That checks publicKey() without further vectors.
    EXPECT_EQ(X25519PrivateKey::fromPrivateBytes(hex(cases[1].scalar)).publicKey(), publicKey(cases[2].u));
    EXPECT_EQ(X25519PrivateKey::fromPrivateBytes(hex(cases[2].scalar)).publicKey(), publicKey(cases[1].u));
}

TEST(X25519, RefusesSmallOrderPeersWhoseSecretIsAllZero)
{
    // The points with u = 0 and u = 1 have small order, so the shared secret comes out all zero
    // whatever the private key is. A fresh random key therefore serves as well as a fixed one. The
    // coordinate is stored with its lowest byte first, so setting raw[0] makes u = 1.
    const auto key = X25519PrivateKey::generate();
    X25519PublicKey zero, one;
    one.raw[0] = 1;
    EXPECT_FALSE(key.sharedSecret(zero));
    EXPECT_FALSE(key.sharedSecret(one));
}

TEST(X25519, GeneratedKeysAgreeAndCopiesAreTheSameKey)
{
    const auto a = X25519PrivateKey::generate(), b = X25519PrivateKey::generate();
    EXPECT_NE(a, b);
    const auto copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_EQ(copy.sharedSecret(b.publicKey()), b.sharedSecret(a.publicKey()));
    // An X25519 private key has 32 bytes; one byte fewer must throw.
    EXPECT_THROW(X25519PrivateKey::fromPrivateBytes(Bytes(31)), std::invalid_argument);
}

TEST(Hkdf, Rfc5869KnownAnswers)
{
    // The output length is taken from `okm`: 84 hex digits ask for 42 bytes. The second case asks
    // for 82, more than two SHA-256 blocks of 32, so the expansion has to chain three. The last
    // case has neither salt nor info.
    struct Case { Bytes ikm, salt, info; std::string_view okm; };
    const Case cases[] = {
        {repeated(0x0b, 22), range(0x00, 0x0c), range(0xf0, 0xf9),
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {range(0x00, 0x4f), range(0x60, 0xaf), range(0xb0, 0xff),
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09"
         "da3275600c2f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {repeated(0x0b, 22), {}, {},
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    for (const auto& c : cases) {
        const Bytes expected = hex(c.okm);
        EXPECT_EQ(bytesOf(hkdfSHA256(c.ikm, c.salt, {c.info}, expected.size()).view()), expected) << c.okm;
    }
    // Info given in pieces is their concatenation.
    const ByteView info = cases[0].info;
    // The 10 bytes of info are split into 3 and 7 and must give the same key as when passed whole.
    EXPECT_EQ(bytesOf(hkdfSHA256(cases[0].ikm, cases[0].salt, {info.first(3), info.subspan(3)}, 42).view()),
              hex(cases[0].okm));
}

TEST(Hmac, Rfc4231KnownAnswersAndConstantTimeVerification)
{
    struct Case { Bytes key, data; std::string_view mac; };
    // The 131-byte keys are longer than SHA-256's 64-byte block, so HMAC hashes them first; the
    // shorter keys are used as they are.
    const Case cases[] = {
        {repeated(0x0b, 20), bytesOf(Platform::bytesOf("Hi There")),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {Platform::bytesOf("Jefe"), Platform::bytesOf("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {repeated(0xaa, 20), repeated(0xdd, 50), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {range(0x01, 0x19), repeated(0xcd, 50), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {repeated(0xaa, 131), Platform::bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {repeated(0xaa, 131),
         Platform::bytesOf("This is a test using a larger than block-size key and a larger than block-size data. The key "
                           "needs to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        const Bytes expected = hex(c.mac);
        const Digest256 mac = hmacSHA256(c.key, {c.data});
        EXPECT_EQ(Bytes(mac.begin(), mac.end()), expected) << c.mac;
        EXPECT_TRUE(verifyHMACSHA256(c.key, {c.data}, expected));
        // One flipped bit in the last byte must be enough to fail, which a comparison that stops
        // short would miss. The 31-byte prefix and the empty tag must fail too: matching only as
        // far as the given tag reaches would accept both.
        Bytes altered = expected;
        altered[31] ^= 1;
        EXPECT_FALSE(verifyHMACSHA256(c.key, {c.data}, altered));
        EXPECT_FALSE(verifyHMACSHA256(c.key, {c.data}, ByteView(expected).first(31)));
        EXPECT_FALSE(verifyHMACSHA256(c.key, {c.data}, {}));
    }
}

TEST(Sha256, KnownAnswerAndPiecesEqualTheWhole)
{
    const Digest256 abc = sha256(Platform::bytesOf("abc"));
    EXPECT_EQ(Bytes(abc.begin(), abc.end()), hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    const Bytes a = Platform::bytesOf("a"), bc = Platform::bytesOf("bc");
    EXPECT_EQ(sha256({a, bc}), abc);
}

TEST(ChaChaPoly, Rfc8439KnownAnswer)
{
    const Bytes key = range(0x80, 0x9f), aad = hex("50515253c0c1c2c3c4c5c6c7");
    ChaChaPoly::Nonce nonce;
    const Bytes nonceBytes = hex("070000004041424344454647");
    std::copy(nonceBytes.begin(), nonceBytes.end(), nonce.begin());
    const Bytes plaintext = Platform::bytesOf("Ladies and Gentlemen of the class of '99: If I could offer you only one "
                                              "tip for the future, sunscreen would be it.");
    // The sealed form is the ciphertext followed by the 16-byte tag, which is the last piece of
    // this literal. The ciphertext is as long as the plaintext.
    const Bytes expected = hex("d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da"
                               "92728b1a71de0a9e060b2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad67594558580"
                               "8b4831d7bc3ff4def08e4b7a9de576d26586cec64b6116"
                               "1ae10b594f09e26a7e902ecbd0600691");
    EXPECT_EQ(ChaChaPoly::seal(key, nonce, plaintext, aad), expected);
    EXPECT_EQ(ChaChaPoly::open(key, nonce, expected, aad), plaintext);
}

TEST(ChaChaPoly, RefusesEverythingThatFailsAuthentication)
{
    const Bytes key(32, 7), otherKey(32, 8), aad = Platform::bytesOf("req");
    const ChaChaPoly::Nonce nonce{}, otherNonce{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const Bytes sealed = ChaChaPoly::seal(key, nonce, Platform::bytesOf("hello"), aad);
    ASSERT_EQ(sealed.size(), 5u + ChaChaPoly::tagBytes);
    // Walks through all 21 bytes, the 5 of ciphertext and the 16 of the tag, so that no position
    // can change unnoticed.
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        Bytes altered = sealed;
        altered[i] ^= 0x01;
        EXPECT_FALSE(ChaChaPoly::open(key, nonce, altered, aad)) << "byte " << i;
    }
    EXPECT_FALSE(ChaChaPoly::open(otherKey, nonce, sealed, aad));
    EXPECT_FALSE(ChaChaPoly::open(key, otherNonce, sealed, aad));
    EXPECT_FALSE(ChaChaPoly::open(key, nonce, sealed, Platform::bytesOf("ack")));
    // Fifteen bytes are fewer than a tag, so there is no ciphertext length to work out; open has
    // to refuse before it subtracts.
    EXPECT_FALSE(ChaChaPoly::open(key, nonce, ByteView(sealed).first(15), aad));
    // An empty message is a bare tag and still authenticated.
    const Bytes empty = ChaChaPoly::seal(key, nonce, {}, aad);
    EXPECT_EQ(empty.size(), ChaChaPoly::tagBytes);
    // Success with an empty plaintext must stay distinct from a refusal, so callers have to test
    // whether there is a result, not whether it has bytes.
    EXPECT_EQ(ChaChaPoly::open(key, nonce, empty, aad), Bytes{});
    EXPECT_FALSE(ChaChaPoly::open(key, nonce, empty, {}));
    EXPECT_THROW(ChaChaPoly::seal(Bytes(31), nonce, {}, aad), std::invalid_argument);
}

TEST(P256, AcceptsOnlyUncompressedPointsOnTheCurve)
{
    // Each coordinate is 32 bytes, so a valid point has 65 with the leading 04. For one x only y
    // and its negative lie on the curve, so y + 1 has the right form but must fail. Dropping y's
    // first byte or adding one at the end breaks the length; 65 zero bytes have the right length
    // but the wrong lead byte.
    const std::string x = "6b17d1f2e12c4247f8bce6e563a440f277037d812deb33a0f4a13945d898c296";
    const std::string y = "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f5";
    const std::string yPlusOne = "4fe342e2fe1a7f9b8ee7eb4a7c0f9e162bce33576b315ececbb6406837bf51f6";
    EXPECT_TRUE(isValidP256Point(hex("04" + x + y)));      // the generator
    EXPECT_FALSE(isValidP256Point(hex("04" + x + yPlusOne)));
    EXPECT_FALSE(isValidP256Point(hex("03" + x)));          // compressed
    EXPECT_FALSE(isValidP256Point(hex("06" + x + y)));      // hybrid
    EXPECT_FALSE(isValidP256Point(hex("04" + x + y + "00")));
    EXPECT_FALSE(isValidP256Point(hex("04" + x + y.substr(2))));
    EXPECT_FALSE(isValidP256Point(Bytes(65, 0)));
    EXPECT_FALSE(isValidP256Point({}));
}

TEST(SecretBytes, ComparesByContentAndMovesWithoutLeavingACopy)
{
    SecretBytes a(Platform::bytesOf("key material")), b = a;
    EXPECT_EQ(a, b);
    b = SecretBytes(Platform::bytesOf("other"));
    EXPECT_NE(a, b);
    const SecretBytes moved = std::move(a);
    // Reading `a` after the move is intended. SecretBytes has to leave its source empty, which is
    // more than the standard library promises for most moved-from types.
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(bytesOf(moved.view()), Platform::bytesOf("key material"));
}
