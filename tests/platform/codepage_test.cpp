// The code page and UTF-8: every byte of the page round-trips through UTF-8, characters
// the page lacks become '?', and malformed UTF-8 costs one '?' per bad byte.
#include "plat/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace plat::testing {
namespace {

TEST(CodePage, EveryUsedByteRoundTripsThroughUtf8)
{
    for (int b = 1; b < 256; ++b) {
        SCOPED_TRACE(b);
        const std::string one(1, static_cast<char>(b));
        const std::string utf8 = Utf8FromCodePage(one);
        if (CodePageToUnicode(static_cast<uint8_t>(b)) == 0) {
            EXPECT_EQ(utf8, "?");  // the five unused codes
            continue;
        }
        EXPECT_EQ(CodePageFromUtf8(utf8), one);
        EXPECT_EQ(UnicodeToCodePage(CodePageToUnicode(static_cast<uint8_t>(b))), b);
    }
}

TEST(CodePage, Utf8ToCodePageTable)
{
    struct Case {
        const char* what;
        std::string utf8;
        std::string text;
    };
    const Case cases[] = {
        {"ASCII", "plan.rur", "plan.rur"},
        {"Latin-1 letter", "jard\xC3\xADn", "jard\xEDn"},
        {"euro and dashes from the page's high block", "\xE2\x82\xAC \xE2\x80\x93", "\x80 \x96"},
        {"letters the page lacks", "\xD0\x9F\xE2\x9C\x93\xF0\x9F\x8C\xB1.rur", "???.rur"},
        {"C1 control, not in the page", "\xC2\x81", "?"},
        {"overlong NUL", std::string("\xC0\x80", 2), "??"},
        {"overlong slash", "\xE0\x80\xAF", "???"},
        {"overlong four-byte form", "\xF0\x80\x80\x41", "???A"},
        {"missing continuation", "\xC3" "A", "?A"},
        {"cut short at the end", "ab\xE2\x82", "ab??"},
        {"stray continuation", "\x80x", "?x"},
        {"surrogate", "\xED\xA0\x80", "???"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "????"},
        {"bytes that start nothing", "\xF8\xFF", "??"},
        {"largest code", "\xF4\x8F\xBF\xBF", "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CodePageFromUtf8(c.utf8), c.text);
    }
}

TEST(CodePage, DecoderReportsLengthAndValidity)
{
    const Utf8Char euro = DecodeUtf8("\xE2\x82\xAC", 0);
    EXPECT_TRUE(euro.valid);
    EXPECT_EQ(euro.code, U'\u20AC');
    EXPECT_EQ(euro.length, 3u);
    const Utf8Char cut = DecodeUtf8("\xE2\x82", 0);
    EXPECT_FALSE(cut.valid);
    EXPECT_EQ(cut.length, 1u);
    EXPECT_FALSE(DecodeUtf8("", 0).valid);
}

// X's legacy window name is Latin-1: U+0000..U+00FF are their bytes (where the code page
// has other characters at 0x80..0x9F, Latin-1 has its controls), anything else one '?'.
TEST(CodePage, Latin1ForTheLegacyWindowName)
{
    const struct {
        const char* utf8;
        std::string latin1;
    } cases[] = {
        {"caf\xC3\xA9", "caf\xE9"},
        {"jard\xC3\xADn \xC3\xBF", "jard\xEDn \xFF"},
        {"\xE2\x82\xAC 5", "? 5"},                     // the euro: in the code page, not in Latin-1
        {"\xE2\x9C\x93 \xD0\xBF", "? ?"},
        {"\xC2\x85", "\x85"},
        {"\xC3", "?"},                                  // cut short
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(Latin1FromUtf8(c.utf8), c.latin1);
    }
}

}  // namespace
}  // namespace plat::testing
