// The program's text and the host's text, and the one place where they are converted.
//
// The program's text is 8-bit: one byte per character of the Western Windows code page
// (Windows-1252), the page the text layer draws. The host's text is UTF-8: file names
// on disk and on the command line, the clipboard. A host name is shown by converting it
// (characters the page has stand as themselves, others as '?'), but the host name itself
// is what opens and saves the file: a name shown with '?' in it still names its file.
//
// Malformed UTF-8 (a stray continuation byte, a lead byte without its continuation
// bytes, an overlong form, a surrogate, a code beyond U+10FFFF, a sequence cut short) is
// one '?' per bad byte: decoding resumes at the byte after the one that failed, so
// "\xC3" "A" reads as "?A" and "\xC0\x80" (an overlong NUL) as "??".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// The Unicode character of a code-page byte; 0 for the five codes the page leaves unused
// (0x81, 0x8D, 0x8F, 0x90, 0x9D).
[[nodiscard]] char32_t CodePageToUnicode(uint8_t ch);
// The code-page byte of a Unicode character, or -1 when the page lacks it.
[[nodiscard]] int32_t UnicodeToCodePage(char32_t code);

// One character decoded from UTF-8 at text[at] (at < text.size()): its code and how many
// bytes it took. A malformed sequence gives valid false, code U+FFFD and length 1.
struct Utf8Char {
    char32_t code = 0;
    uint32_t length = 1;
    bool valid = false;
};
[[nodiscard]] Utf8Char DecodeUtf8(std::string_view text, size_t at);

// Host text to program text: each character the page has becomes its byte; characters
// it lacks and malformed bytes become '?'.
[[nodiscard]] std::string CodePageFromUtf8(std::string_view utf8);
// Program text to host text. The five unused codes become '?'.
[[nodiscard]] std::string Utf8FromCodePage(std::string_view text);
// Host text in ISO 8859-1, the encoding of X's legacy STRING properties (a window's
// WM_NAME): characters up to U+00FF are their byte, others and malformed bytes '?'.
[[nodiscard]] std::string Latin1FromUtf8(std::string_view utf8);

}  // namespace plat
