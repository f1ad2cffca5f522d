// Measurement text: one table over the decimal, prefixed, compound imperial and
// typographic forms, the sign, scale and offset, the final-9 rounding, 64-bit headroom and
// the label of every kind; then the record's accessors.
#include "document/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Table values go through 16.16 fixed point, so 1.5 becomes 98304 raw units and decimals with no
// exact binary form, such as 1.2345, are already slightly off before any formatting.
Fixed F(double v) { return DoubleToFixed(v); }

// One row: the record's settings, the raw value and the exact text expected. The text includes its
// first character, a space for a result that is not negative and '-' for a negative one.
struct Case {
    const char* what;
    int32_t kind, flag, prefix;
    double scale, offset;
    const char* label;
    Fixed value;
    const char* text;
};

TEST(FormatMeasurement, Table)
{
    // Raw values show the arithmetic: 164 / 65536 is 0.0025024 m, hence 2.5024mm, and one raw unit
    // is 0.0000152587... m, hence 15.2587 micrometres with the further digits dropped. The offset
    // goes before the scale: 2 with offset 5 gives -3. 32767 minus -32767 is 65534, and 30000
    // times 30000 is 900 million; neither fits a 16.16 number, so those rows fail if an
    // intermediate result is narrowed.
    const Case cases[] = {
        // Defaults: metres with SI prefixes.
        {"plain", 7, 1, 0, 1, 0, "", F(1.5), " 1.5m"},
        {"negative", 7, 1, 0, 1, 0, "", F(-2.5), "-2.5m"},
        {"zero has no label", 7, 1, 0, 1, 0, "", 0, " 0"},
        {"digits beyond four decimals dropped", 7, 1, 0, 1, 0, "", F(1234.5678), " 1.2345km"},
        {"final 9 rounds up", 7, 1, 0, 1, 0, "", F(2.99995), " 3m"},
        {"final 9 carries into a new digit", 7, 1, 0, 1, 0, "", F(9.99995), " 10m"},
        {"millimetres", 7, 1, 0, 1, 0, "", 164, " 2.5024mm"},
        {"one raw unit in micrometres", 7, 1, 0, 1, 0, "", 1, " 15.2587\xB5m"},
        {"prefix -1 grouped back to metres", 7, 1, -1, 1, 0, "", F(1500), " 1.5m"},
        {"one raw unit of millimetres in nanometres", 7, 1, -1, 1, 0, "", 1, " 15.2587nm"},
        {"kilometre record", 7, 1, 1, 1, 0, "", F(2.25), " 2.25km"},
        {"plain decimal truncates the stored value", 7, 0, 0, 1, 0, "", F(1.2345), " 1.2344m"},
        {"plain decimal keeps all digits", 7, 0, 0, 1, 0, "", F(1234.5), " 1234.5m"},
        // Centimetres become millimetres or metres outside 1..100.
        {"centimetres", 6, 1, 0, 1, 0, "", F(55.5), " 55.5cm"},
        {"below 1 cm", 6, 1, 0, 1, 0, "", F(0.5), " 5mm"},
        {"100 cm and more", 6, 1, 0, 1, 0, "", F(150), " 1.5m"},
        {"far below 1 cm", 6, 1, 0, 1, 0, "", F(0.0625), " 625\xB5m"},
        // Sign, scale and offset.
        {"negative scale flips the sign", 7, 1, 0, -2, 0, "", F(1.5), "-3m"},
        {"negative scale of a negative value", 7, 1, 0, -2, 0, "", F(-1.5), " 3m"},
        {"fractional scale", 7, 1, 0, 0.5, 0, "", F(3), " 1.5m"},
        {"offset subtracted first", 7, 1, 0, 1, 5, "", F(2), "-3m"},
        {"offset past the 16.16 range", 7, 1, 0, 1, -32767, "", F(32767), " 65.534km"},
        {"scaled past 32 bits", 7, 1, 0, 30000, 0, "", F(30000), " 900Mm"},
        // Compound imperial.
        {"feet, inches and a half", 0, 1, 0, 1, 0, "", F(66.5), " 5'6 1/2\""},
        {"feet and a half inch", 0, 1, 0, 1, 0, "", F(60.5), " 5'1/2\""},
        {"a foot", 0, 1, 0, 1, 0, "", F(12), " 1'"},
        {"inches and a quarter", 0, 1, 0, 1, 0, "", F(5.25), " 5 1/4\""},
        {"three quarters", 0, 1, 0, 1, 0, "", F(0.75), " 3/4\""},
        {"a thirty-second", 0, 1, 0, 1, 0, "", 2048, " 1/32\""},
        {"not a thirty-second: decimals", 0, 1, 0, 1, 0, "", F(0.3), " 0.3\""},
        {"decimals carry into whole inches", 0, 1, 0, 1, 0, "", 0xFFFF, " 1\""},
        {"zero inches", 0, 1, 0, 1, 0, "", 0, " 0"},
        {"miles continue with feet", 3, 1, 0, 1, 0, "", F(1.5), " 1mi 2640'"},
        {"yards continue with inches", 2, 1, 0, 1, 0, "", F(1.5), " 1yd 18\""},
        {"feet continue with inches", 1, 1, 0, 1, 0, "", F(2.5), " 2'6\""},
        {"negative feet", 1, 1, 0, 1, 0, "", F(-2.5), "-2'6\""},
        // Picas and points.
        {"points become picas", 4, 1, 0, 1, 0, "", F(14.5), " 2p2.5"},
        {"picas continue with points", 5, 1, 0, 1, 0, "", F(2.5), " 2p3"},
        {"points only", 4, 1, 0, 1, 0, "", F(3.25), " 3.25"},
        {"zero points", 4, 1, 0, 1, 0, "", 0, " 0"},
        // The label of every kind, in plain decimal form.
        {"inch label", 0, 0, 0, 1, 0, "", F(1), " 1\""},
        {"foot label", 1, 0, 0, 1, 0, "", F(1), " 1'"},
        {"yard label", 2, 0, 0, 1, 0, "", F(1), " 1yd"},
        {"mile label", 3, 0, 0, 1, 0, "", F(1), " 1mi"},
        {"point label", 4, 0, 0, 1, 0, "", F(1), " 1"},
        {"pica label", 5, 0, 0, 1, 0, "", F(1), " 1p"},
        {"centimetre label", 6, 0, 0, 1, 0, "", F(1), " 1cm"},
        {"metre label", 7, 0, 0, 1, 0, "", F(1), " 1m"},
        {"angstrom label", 8, 0, 0, 1, 0, "", F(1), " 1\xC5"},
        {"parsec label", 9, 0, 0, 1, 0, "", F(1), " 1pc"},
        {"degree label", 10, 0, 0, 1, 0, "", F(1), " 1\xB0"},
        {"no label", 11, 0, 0, 1, 0, "", F(1), " 1"},
        {"own label cut to 7", 12, 0, 0, 1, 0, "furlongs", F(1), " 1furlong"},
        {"own label with a prefix", 12, 1, 0, 1, 0, "ha", 1, " 15.2587\xB5ha"},
        {"degrees take prefixes", 10, 1, 0, 1, 0, "", F(0.5), " 500m\xB0"},
        {"kind outside the table: no label", 13, 1, 0, 1, 0, "", F(1), " 1"},
        {"negative kind, plain decimal", -1, 0, 0, 1, 0, "", F(1), " 1"},
        {"negative kind, natural form: the sign only", -1, 1, 0, 1, 0, "", F(1), " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new record for every row keeps one row's settings out of the next.
        V_Units u{};
        u.Init();
        u.SetKind(c.kind);
        u.SetFlag(c.flag);
        u.SetPrefix(c.prefix);
        // Scale and offset are stored as 16.16 too, so a scale of 0.5 is 32768 raw units.
        u.SetScale(F(c.scale));
        u.SetOffset(F(c.offset));
        u.SetLabel(c.label);
        EXPECT_EQ(FormatMeasurement(u, c.value), c.text);
    }
}

// Every value of the 16.16 range formats without wrapping: the text read back as a number
// lies within a unit of the last place of the true value (flag 0, no prefix, no grouping).
TEST(FormatMeasurement, PlainDecimalReadsBackAsTheValue)
{
    V_Units u{};
    u.Init();
    // Flag 0 keeps the text one decimal number; in the natural form a prefix could change its
    // magnitude and the number read back would no longer be the value.
    u.SetFlag(0);
    u.SetKind(kUnitPlain);
    // The counter is 64-bit because the last step goes past INT32_MAX, where a 32-bit counter
    // would overflow and the loop could not end properly. The step of 1780393 starts at exactly
    // -32768.0 and samples 2413 values across the range.
    for (int64_t raw = INT32_MIN; raw <= INT32_MAX; raw += 104729 * 17) {
        const auto value = static_cast<Fixed>(raw);
        const std::string text = FormatMeasurement(u, value);
        // The first character is the sign place, a space or '-', so it is cut off before parsing
        // and applied as a factor afterwards: "-2.5" is read as 2.5 and then negated.
        const double back = std::stod(text.substr(1)) * (text[0] == '-' ? -1 : 1);
        // Cutting after four decimals loses less than 0.0001; the extra 1e-9 absorbs the rounding
        // of the double arithmetic.
        EXPECT_NEAR(back, value / 65536.0, 0.0001 + 1e-9) << text;
    }
}

TEST(Units, RecordAccessors)
{
    V_Units u{};
    u.Init();
    EXPECT_EQ(u.GetKind(), kUnitMetre);
    EXPECT_EQ(u.GetFlag(), 1);
    EXPECT_EQ(u.GetPrefix(), 0);
    EXPECT_EQ(u.GetScale(), gFixedOne);
    EXPECT_EQ(u.GetOffset(), 0);

    u.SetFlag(0xFF);
    EXPECT_EQ(u.GetFlag(), -1) << "the flag byte reads back sign-extended";
    // Only the low 16 bits, 0xFFFF, survive, and they read back as -1.
    u.SetPrefix(0x1FFFF);
    EXPECT_EQ(u.GetPrefix(), -1) << "the prefix step is 16-bit";

    u.SetLabel("abcdefghij");
    // The buffers are filled with 'x' beforehand, so a terminator that GetLabel failed to write
    // would show in the comparison. With a size of 4 there is room for three characters and the
    // terminator.
    char small[4] = {'x', 'x', 'x', 'x'};
    u.GetLabel(small, 4);
    EXPECT_STREQ(small, "abc");
    char whole[16] = {};
    std::fill(std::begin(whole), std::end(whole), 'x');
    // The buffer has room for all ten characters, so the cut to seven happened when the label was
    // stored.
    u.GetLabel(whole, 16);
    EXPECT_STREQ(whole, "abcdefg");
    u.GetLabel(whole, 0);  // nothing, no write before the buffer

    // The target is zeroed and never given its defaults, so every value checked below must have
    // come through CopyFrom. The flag and prefix of -1 are still those set on the source above.
    V_Units v{};
    u.SetKind(kUnitCustom);
    // A negative scale shows that the sign survives the copy.
    u.SetScale(-F(2.5));
    u.SetOffset(F(7));
    v.CopyFrom(u);
    EXPECT_EQ(v.GetKind(), kUnitCustom);
    EXPECT_EQ(v.GetFlag(), -1);
    EXPECT_EQ(v.GetPrefix(), -1);
    EXPECT_EQ(v.GetScale(), -F(2.5));
    EXPECT_EQ(v.GetOffset(), F(7));
    v.GetLabel(whole, 16);
    EXPECT_STREQ(whole, "abcdefg");
}

}  // namespace
