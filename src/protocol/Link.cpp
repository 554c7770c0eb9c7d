/*
 * Turns a pairing link into text and back. Link::text percent-encodes host and name and joins the
 * query items; Link::parse splits the still-encoded query into a map, then judges version, kind,
 * host, port, code and name in that order. A refusal goes through fail, which translates a message
 * and throws PairingError, so the first bad item decides what the user reads. Link::from takes the
 * same path and turns that error into an empty result.
 */
#include "protocol/Link.hpp"

#include "platform/language/Language.hpp"
#include "platform/text/Unicode.hpp"
#include "protocol/Codes.hpp"
#include "protocol/Constants.hpp"
#include "protocol/PairingError.hpp"

#include <boost/url/parse.hpp>

#include <charconv>
#include <limits>
#include <map>

#ifndef TARNWICK_UPDATE_PAGE
#error "TARNWICK_UPDATE_PAGE must be set by the build"
#endif

namespace Pairing {
namespace {

constexpr std::string_view scheme = "tarnwick";
constexpr std::string_view linkHost = "pair";
constexpr std::size_t maxHostCharacters = 253;
constexpr std::size_t maxNameCharacters = 64;

constexpr const char* notAPairingCode =
    i18n_noop("That isn't a Tarnwick pairing code. Scan the code shown by Tarnwick Pair on your computer, or by Add "
              "Another Device on your iPhone or iPad.");
constexpr const char* newerVersion = i18n_noop("This code is from a newer Tarnwick. Update Tarnwick on this device.");
constexpr const char* olderDevice =
    i18n_noop("This code is from an older Tarnwick. Update Tarnwick on the other device, then show a new code.");
// TRANSLATORS: {page} is the address of the web page with the newest Tarnwick Pair.
constexpr const char* olderShowingSide =
    i18n_noop("This code is from an older Tarnwick Pair. Update Tarnwick Pair on the computer ({page}), then show a "
              "new code.");

// The message arrives as untranslated English and is looked up here, at the throw. Because this
// never returns, callers can dereference an optional right after `if (!x) fail();`.
[[noreturn]] void fail(const char* message = notAPairingCode)
{
    throw PairingError(i18n(message, {{"page", TARNWICK_UPDATE_PAGE}}));
}

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// RFC 3986 query characters, except "&" and "=", which would split items.
bool allowedInValue(unsigned char c)
{
    return isUnreserved(c) || std::string_view("!$'()*+,;:@/?").find(static_cast<char>(c)) != std::string_view::npos;
}

// Works byte by byte, so a character of several UTF-8 bytes becomes several escapes: "é" is C3 A9
// and gives "%C3%A9". "&", "%" and "#" must be escaped too, since bare they would end the item,
// start an escape or start the fragment.
std::string percentEncode(std::string_view value)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : value) {
        // Plain char may be signed, and a negative value shifted right would index before the
        // start of hex.
        const auto c = static_cast<unsigned char>(ch);
        if (allowedInValue(c)) {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "+" stays "+": a reader never takes it for a space.
std::optional<std::string> percentDecode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // An escape needs two more characters: for "%4" i + 2 equals the size, 2, and the text is
        // refused, while "%41" passes and gives "A".
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]), low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Splits at "&" and the first "="; the first occurrence of a name wins.
std::map<std::string, std::string> queryItems(std::string_view query)
{
    std::map<std::string, std::string> items;
    while (true) {
        const auto amp = query.find('&');
        const auto item = query.substr(0, amp);
        const auto eq = item.find('=');
        // Decoding comes after the split, so "%26" in a value yields "&" without starting a new
        // item. A broken escape fails the whole link, even in an item parse has no use for.
        const auto name = percentDecode(item.substr(0, eq));
        const auto value = eq == std::string_view::npos ? std::optional<std::string>("") : percentDecode(item.substr(eq + 1));
        if (!name || !value) fail();
        items.try_emplace(*name, *value);
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return items;
}

// Optional sign (when allowed), then one or more ASCII digits, fitting the target type.
template <typename Integer>
std::optional<Integer> decimal(std::string_view text, bool allowMinus)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || (allowMinus && text[0] == '-'))) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // from_chars takes a minus but no plus, so the text is rebuilt without a leading "+". Its
    // range check then refuses "65536" for a 16-bit port.
    std::string digits = negative ? "-" : "";
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        digits += c;
    }
    Integer value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

const std::string* find(const std::map<std::string, std::string>& items, const std::string& name)
{
    const auto it = items.find(name);
    return it == items.end() ? nullptr : &it->second;
}

// Versions 1 and 2 come first because each has its own advice; zero, negative numbers and text
// that is no number get the general message. parse calls this before it reads the other items, so
// a link of another version leads to advice on updating even if its other items do not fit.
void checkVersion(const std::string* v)
{
    const auto value = v ? decimal<std::int64_t>(*v, true) : std::nullopt;
    if (!value) fail();
    if (*value == 2) fail(olderDevice);
    if (*value == 1) fail(olderShowingSide);
    if (*value > version) fail(newerVersion);
    if (*value != version) fail();
}

} // namespace

std::string_view rawValue(Kind kind) { return kind == Kind::mac ? "m" : "d"; }

std::optional<Kind> kindFromRaw(std::string_view raw)
{
    if (raw == "m") return Kind::mac;
    if (raw == "d") return Kind::device;
    return std::nullopt;
}

std::string Link::text() const
{
    if (!Platform::isValidUTF8(host) || !Platform::isValidUTF8(name)) return "";
    return std::string(scheme) + "://" + std::string(linkHost) + "?v=" + std::to_string(version) +
           "&k=" + std::string(rawValue(kind)) + "&h=" + percentEncode(host) + "&p=" + std::to_string(port) +
           "&c=" + base64URL(code) + "&n=" + percentEncode(name);
}

Link Link::parse(std::string_view text)
{
    if (!Platform::isValidUTF8(text)) fail();
    // uri is only a view into trimmed, so trimmed must stay alive until the last use of uri.
    const std::string trimmed = Platform::trimWhitespace(text);
    const auto uri = boost::urls::parse_uri_reference(trimmed);
    if (!uri) fail();
    if (!uri->has_scheme() || uri->scheme() != scheme) fail();
    if (!uri->has_authority() || uri->host() != linkHost) fail();

    const auto items = uri->has_query() ? queryItems(uri->encoded_query()) : std::map<std::string, std::string>{};
    checkVersion(find(items, "v"));

    const auto* k = find(items, "k");
    const auto kind = k ? kindFromRaw(*k) : std::nullopt;
    if (!kind) fail();

    const auto* h = find(items, "h");
    // The check of the whole text saw only the escapes: "%FF" is plain ASCII there but decodes to
    // a byte that is not UTF-8. Host and name are therefore checked again once decoded.
    if (!h || h->empty() || !Platform::isValidUTF8(*h) || Platform::graphemeCount(*h) > maxHostCharacters) fail();

    const auto* p = find(items, "p");
    const auto port = p ? decimal<std::uint16_t>(*p, false) : std::nullopt;
    if (!port || *port == 0) fail();

    const auto* c = find(items, "c");
    auto code = c ? fromBase64URL(*c) : std::nullopt;
    if (!code || code->size() != codeLength) fail();

    const auto* n = find(items, "n");
    // The default stands in only for a missing item; an empty "n=" stays empty.
    std::string name = n ? *n : (*kind == Kind::mac ? "Mac" : "Device");
    if (!Platform::isValidUTF8(name)) fail();

    // A long name is cut to 64 characters, while a long host was refused above, since a shortened
    // host would be a different address.
    return Link{*h, *port, std::move(*code), Platform::graphemePrefix(name, maxNameCharacters), *kind};
}

std::optional<Link> Link::from(std::string_view text)
{
    try {
        return parse(text);
    } catch (const PairingError&) {
        return std::nullopt;
    }
}

} // namespace Pairing
