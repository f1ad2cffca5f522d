// Windows-1252 and UTF-8: the code page table and a strict UTF-8 decoder.
#include "plat/codepage.h"

namespace plat {

namespace {

// 0x80-0x9F of the page; the rest of the page is Latin-1 (its byte is its code point).
constexpr char16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The bounds test comes first, so a caller may pass an index past the end of a truncated sequence.
// The default range is the plain continuation range 0x80 to 0xBF; DecodeUtf8 narrows it for the
// second byte only.
bool IsContinuation(std::string_view text, size_t i, uint8_t low = 0x80, uint8_t high = 0xBF)
{
    if (i >= text.size()) return false;
    const auto c = static_cast<uint8_t>(text[i]);
    return c >= low && c <= high;
}

void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        // Two bytes: U+00E9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        // The page holds nothing beyond the Basic Multilingual Plane.
        out += static_cast<char>(0xE0 | (code >> 12));
        // Three bytes: U+20AC gives 0xE2, 0x82, 0xAC.
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace

char32_t CodePageToUnicode(uint8_t ch)
{
    // The bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no character and give 0, so a caller has to
    // look at the byte itself to tell them from a real NUL.
    if (ch >= 0x80 && ch < 0xA0) return kHigh[ch - 0x80];
    return ch;
}

int32_t UnicodeToCodePage(char32_t code)
{
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<int32_t>(code);
    for (int32_t i = 0; i < 32; ++i)
        if (kHigh[i] != 0 && kHigh[i] == code) return 0x80 + i;
    // Reached by characters outside the page and by the control codes U+0080 to U+009F, whose
    // bytes the page uses for other characters.
    return -1;
}

Utf8Char DecodeUtf8(std::string_view text, size_t at)
{
    // The length of 1 on failure lets a caller's loop step over one byte and try again at the
    // next, so it cannot stall on bad input.
    Utf8Char bad{0xFFFD, 1, false};
    if (at >= text.size()) return bad;
    const auto c = static_cast<uint8_t>(text[at]);
    if (c < 0x80) return {c, 1, true};
    // The second byte's range rules out overlong forms (E0, F0), surrogates (ED) and
    // codes beyond U+10FFFF (F4); C0, C1 and F5 to FF start nothing.
    uint32_t extra = 0;
    uint8_t low = 0x80, high = 0xBF;
    char32_t code = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        extra = 1;
        code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        extra = 2;
        code = c & 0x0F;
        if (c == 0xE0) low = 0xA0;
        if (c == 0xED) high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        extra = 3;
        code = c & 0x07;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;
    } else {
        return bad;
    }
    if (!IsContinuation(text, at + 1, low, high)) return bad;
    for (uint32_t k = 2; k <= extra; ++k)
        if (!IsContinuation(text, at + k)) return bad;
    // Each round shifts in six bits: for E2 82 AC the code goes 0x2, 0x82, 0x20AC.
    for (uint32_t k = 1; k <= extra; ++k) code = (code << 6) | (static_cast<uint8_t>(text[at + k]) & 0x3F);
    return {code, extra + 1, true};
}

std::string CodePageFromUtf8(std::string_view utf8)
{
    std::string out;
    // Each step reads at least one byte and writes exactly one, so the output fits in this
    // reservation.
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const Utf8Char ch = DecodeUtf8(utf8, i);
        const int32_t byte = ch.valid ? UnicodeToCodePage(ch.code) : -1;
        // A valid character the page lacks becomes one '?', while a broken sequence gives one for
        // each byte skipped: a text ending in E2 82 yields two.
        out += byte < 0 ? '?' : static_cast<char>(byte);
        i += ch.length;
    }
    return out;
}

std::string Latin1FromUtf8(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const Utf8Char ch = DecodeUtf8(utf8, i);
        // Here U+0080 to U+009F keep their value as a byte, and U+20AC becomes '?', unlike in
        // CodePageFromUtf8.
        out += ch.valid && ch.code <= 0xFF ? static_cast<char>(ch.code) : '?';
        i += ch.length;
    }
    return out;
}

std::string Utf8FromCodePage(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const char32_t code = CodePageToUnicode(static_cast<uint8_t>(c));
        // Code 0 from a byte other than NUL marks a byte the page leaves undefined; a real NUL is
        // kept.
        if (code == 0 && c != '\0') out += '?';
        else AppendUtf8(out, code);
    }
    return out;
}

}  // namespace plat
