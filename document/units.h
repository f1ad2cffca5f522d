// Measurement units: the record that says in which unit, with which scale and origin, a
// 16.16 world length is shown to the user, and FormatMeasurement, which writes the text
// the rulers, the info bar and the object dialogs show.
//
// Text is 8-bit in the drawing layer's Western code page: the micro sign is 0xB5, the
// degree sign 0xB0 and the angstrom sign 0xC5 (the program's bitmap faces carry all three).
#pragma once

#include <cstdint>
#include <string>

#include "framework/fixed.h"

// Unit kinds. Frozen: stored in preferences through the edit window's choice mapping.
constexpr int32_t kUnitInch = 0;        // label '"'; 12 make a foot
constexpr int32_t kUnitFoot = 1;        // label "'"
constexpr int32_t kUnitYard = 2;        // "yd"; 36 inches
constexpr int32_t kUnitMile = 3;        // "mi"; 5280 feet
constexpr int32_t kUnitPoint = 4;       // no label; 6 make a pica
constexpr int32_t kUnitPica = 5;        // "p"
constexpr int32_t kUnitCentimetre = 6;  // "cm"
constexpr int32_t kUnitMetre = 7;       // "m", SI prefixes
constexpr int32_t kUnitAngstrom = 8;    // 0xC5, SI prefixes
constexpr int32_t kUnitParsec = 9;      // "pc", SI prefixes
constexpr int32_t kUnitDegree = 10;     // 0xB0, SI prefixes
constexpr int32_t kUnitPlain = 11;      // no label, SI prefixes
constexpr int32_t kUnitCustom = 12;     // the record's own label, SI prefixes
constexpr int32_t kUnitKindCount = 13;

// The label of a kind (kind 12: empty here, the record carries its own); kinds outside
// 0..12 have none.
[[nodiscard]] const char* UnitKindLabel(int32_t kind);

// No virtual table; valid all zero, Init gives the defaults. Copied by value or CopyFrom.
class V_Units {
public:
    // Kind 7 (metres), auto flag 1, prefix step 0, scale 1.0, offset 0, empty label.
    void Init();
    // Copies every field of `other` through the accessors.
    void CopyFrom(const V_Units& other);

    void SetKind(int32_t k) { kind = k; }
    [[nodiscard]] int32_t GetKind() const { return kind; }
    void SetFlag(int32_t f) { autoFlag = static_cast<int8_t>(f); }
    // Sign-extended from its byte.
    [[nodiscard]] int32_t GetFlag() const { return autoFlag; }
    void SetPrefix(int32_t p) { prefix = static_cast<int16_t>(p); }
    [[nodiscard]] int32_t GetPrefix() const { return prefix; }
    void SetScale(Fixed s) { scale = s; }
    [[nodiscard]] Fixed GetScale() const { return scale; }
    void SetOffset(Fixed o) { offset = o; }
    [[nodiscard]] Fixed GetOffset() const { return offset; }
    // Copies at most 8 bytes of `text` and always stores a zero in the eighth, so at most
    // 7 characters stay.
    void SetLabel(const char* text);
    // Copies at most n bytes into `out` and stores a zero in byte n - 1 (nothing for n <= 0).
    void GetLabel(char* out, int32_t n) const;

    // Fields in the design's order.
    int32_t kind = 0;
    int8_t autoFlag = 0;  // 0: plain decimal in the unit; else the natural form
    int16_t prefix = 0;   // power of 1000 applied to the label of kinds above 6
    Fixed scale = 0;      // world units to the unit; negative flips the sign
    Fixed offset = 0;     // subtracted before scaling (a ruler origin)
    char label[8] = {};
};

// The text of `value` (16.16 world units) in the record's units: a sign character ("-" or
// a space), then the number and its label. Four decimals at most, truncated except that a
// final 9 rounds up; trailing zeros dropped. The auto flag chooses the natural forms:
// SI prefixes, compound imperial with reduced 1/32 fractions ("5'6 1/2\""), picas and
// points ("2p2.5"). Works in 64 bits, so no scale or offset makes the number wrap.
[[nodiscard]] std::string FormatMeasurement(const V_Units& units, Fixed value);
