/*
 * Walks UTF-8 one code point at a time through decodeOne, which consumes at least one byte even of
 * ill-formed input, so the loops here end on any bytes. The callers differ in what they do with an
 * ill-formed part: validation fails, repair replaces it, and trimming, prefixes and filtering keep
 * its bytes. utf8proc supplies the character categories and grapheme rules.
 */
#include "platform/text/Unicode.hpp"

#include <utf8proc.h>

#include <cstdint>

namespace Platform {
namespace {

struct Decoded {
    std::int32_t codePoint; // -1 when ill-formed
    std::size_t length;     // bytes consumed; for ill-formed input the maximal subpart (at least 1)
};

// Well-formed UTF-8 byte sequences (Unicode table 3-7), decoding one scalar or one maximal subpart.
Decoded decodeOne(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};

    std::size_t needed = 0;
    // These limits apply to the second byte only. The narrower ones exclude overlong forms (after
    // E0 and F0), surrogates (after ED) and values above U+10FFFF (after F4).
    unsigned char low = 0x80, high = 0xBF;
    std::int32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) { needed = 1; value = lead & 0x1F; }
    else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2; value = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3; value = lead & 0x07;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else return {-1, 1};

    std::size_t length = 1;
    for (std::size_t i = 0; i < needed; ++i, ++length) {
        if (at + length >= text.size()) return {-1, length};
        const unsigned char next = byte(at + length);
        // The offending byte is not consumed, as it may start a character: E2 82 41 gives an
        // ill-formed part of length 2, and the next call reads "A".
        if (next < low || next > high) return {-1, length};
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        value = (value << 6) | (next & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return {value, length};
}

bool isWhitespace(std::int32_t c)
{
    // These are control characters by category, so the test of separator categories below would
    // miss them.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    const auto category = utf8proc_category(c);
    return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
}

// Byte offset just past the first `count` grapheme clusters (or the end of the text).
std::size_t graphemeBoundary(std::string_view text, std::size_t count, std::size_t* counted)
{
    std::size_t clusters = 0, at = 0;
    std::int32_t previous = -1;
    // Carries context across pairs of code points, as flags and joined emoji need; it has to start
    // at zero and last for the whole scan.
    utf8proc_int32_t state = 0;
    while (at < text.size()) {
        const Decoded d = decodeOne(text, at);
        const std::int32_t c = d.codePoint < 0 ? 0xFFFD : d.codePoint;
        if (previous < 0 || utf8proc_grapheme_break_stateful(previous, c, &state)) {
            // Stops only where a further cluster would begin, so combining marks stay with the
            // last one counted: "e" plus U+0301 with count 1 ends at byte 3. A count of 0 stops at
            // once.
            if (clusters == count) break;
            ++clusters;
        }
        previous = c;
        at += d.length;
    }
    if (counted) *counted = clusters;
    return at;
}

} // namespace

bool isValidUTF8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = decodeOne(text, at);
        if (d.codePoint < 0) return false;
        at += d.length;
    }
    return true;
}

std::string repairUTF8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded d = decodeOne(bytes, at);
        // One U+FFFD for each ill-formed part. It takes three bytes, so the output can outgrow the
        // reserved size.
        if (d.codePoint < 0) out += "\xEF\xBF\xBD";
        else out.append(bytes.substr(at, d.length));
        at += d.length;
    }
    return out;
}

std::size_t graphemeCount(std::string_view text)
{
    std::size_t counted = 0;
    // No text reaches SIZE_MAX clusters, so the scan runs to the end.
    graphemeBoundary(text, SIZE_MAX, &counted);
    return counted;
}

std::string graphemePrefix(std::string_view text, std::size_t count)
{
    return std::string(text.substr(0, graphemeBoundary(text, count, nullptr)));
}

std::string trimWhitespace(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded d = decodeOne(text, begin);
        if (d.codePoint < 0 || !isWhitespace(d.codePoint)) break;
        begin += d.length;
    }
    // Scan forward once, remembering where the last non-white-space character ends.
    std::size_t end = begin;
    for (std::size_t at = begin; at < text.size();) {
        const Decoded d = decodeOne(text, at);
        at += d.length;
        // For " a b " begin is 1 and end moves to 2, then 4, giving "a b". Text of white space
        // alone leaves end at begin, so the result is empty.
        if (d.codePoint < 0 || !isWhitespace(d.codePoint)) end = at;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string removeControlAndFormat(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Decoded d = decodeOne(text, at);
        // Ill-formed parts count as unassigned, a category not removed below, so their bytes pass
        // through. Tabs and line feeds are controls and do get removed, as does the zero width
        // joiner, a format character.
        const auto category = d.codePoint < 0 ? UTF8PROC_CATEGORY_CN : utf8proc_category(d.codePoint);
        if (category != UTF8PROC_CATEGORY_CC && category != UTF8PROC_CATEGORY_CF && category != UTF8PROC_CATEGORY_ZL
            && category != UTF8PROC_CATEGORY_ZP)
            out.append(text.substr(at, d.length));
        at += d.length;
    }
    return out;
}

} // namespace Platform
