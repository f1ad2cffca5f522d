// The units record and the formatting of measurements.
//
// A number is carried as an unsigned 16.16 magnitude in 64 bits (integer part above bit
// 16, the fraction below), so scale and offset never make it wrap; the sign is kept apart.
#include "document/units.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kFractionMask = 0xFFFF;

// Labels by kind; kind 12 takes the record's own.
constexpr const char* kLabels[kUnitKindCount] = {"\"", "'", "yd", "mi", "", "p", "cm",
                                                 "m", "\xC5", "pc", "\xB0", "", ""};
// SI prefix characters for steps -4..4, indexed from the middle (the blank is step 0).
constexpr char kPrefixes[] = "pn\xB5m kMGT";
constexpr int32_t kMinPrefix = -4;
constexpr int32_t kMaxPrefix = 4;

bool TakesPrefixes(int32_t kind) { return kind >= kUnitMetre && kind <= kUnitCustom; }

// Adds one unit of the last place when the last digit is 9: nines become zeros and carry
// to the left, and a leading 1 appears when the carry leaves the first digit. Only a
// final 9 rounds; the other digits were truncated.
void CarryFinalNine(std::string& digits)
{
    if (digits.empty() || digits.back() != '9')
        return;
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

// Integer digits (point `pointFromEnd` digits before their end) followed by fraction digits
// until exactly four follow the point, rounded by the final 9, trailing zeros and a bare
// point removed. pointFromEnd is at most digits - 1.
std::string FourDecimals(uint64_t raw, int32_t pointFromEnd)
{
    std::string digits = std::to_string(raw >> 16);
    uint64_t fraction = raw & kFractionMask;
    int32_t after = pointFromEnd;
    for (; after < 4; ++after) {
        fraction *= 10;
        digits.push_back(static_cast<char>('0' + (fraction >> 16)));
        fraction &= kFractionMask;
    }
    digits.resize(digits.size() - static_cast<size_t>(after - 4));  // surplus digits dropped
    CarryFinalNine(digits);
    std::string text = digits.substr(0, digits.size() - 4);
    std::string decimals = digits.substr(digits.size() - 4);
    while (!decimals.empty() && decimals.back() == '0')
        decimals.pop_back();
    if (!decimals.empty())
        text += "." + decimals;
    return text;
}

void AppendLabel(std::string& out, const V_Units& units, int32_t kind)
{
    if (kind == kUnitCustom) {
        char label[8] = {};
        units.GetLabel(label, sizeof label);
        out += label;
    } else if (kind >= 0 && kind < kUnitKindCount) {
        out += kLabels[kind];
    }
}

std::string DecimalForm(const V_Units& units, uint64_t raw)
{
    const bool natural = units.GetFlag() != 0;
    int32_t kind = units.GetKind();
    int32_t prefix = kind > kUnitCentimetre ? units.GetPrefix() : 0;
    if (natural && kind == kUnitCentimetre && ((raw >> 16) == 0 || (raw >> 16) >= 100)) {
        raw *= 10;  // centimetres shown as millimetres or metres
        kind = kUnitMetre;
        prefix = -1;
    }
    if (natural && TakesPrefixes(kind) && raw != 0) {
        while ((raw >> 16) == 0 && prefix > kMinPrefix) {
            raw *= 1000;
            --prefix;
        }
    }
    int32_t pointFromEnd = 0;
    if (natural) {
        const auto digitCount = static_cast<int32_t>(std::to_string(raw >> 16).size());
        int32_t groups = (digitCount - 1) / 3;
        if (prefix <= kMaxPrefix)
            groups = std::min(groups, kMaxPrefix - prefix);  // no step beyond "T"
        groups = std::max(groups, 0);
        prefix += groups;
        pointFromEnd = 3 * groups;
    }
    std::string text = FourDecimals(raw, pointFromEnd);
    if (natural && text[0] == '0')
        return text;  // exactly zero: no label
    if (prefix != 0 && prefix >= kMinPrefix && prefix <= kMaxPrefix)
        text += kPrefixes[prefix - kMinPrefix];
    AppendLabel(text, units, kind);
    return text;
}

// Miles, yards, feet and inches, largest first, each unit taking the fraction of the one
// before (a remainder of whole inches set aside when inches became feet).
std::string CompoundImperial(uint64_t raw, int32_t kind)
{
    std::string out;
    uint64_t whole = raw >> 16;
    uint64_t fraction = raw & kFractionMask;
    bool haveRemainder = false;
    uint64_t remainder = 0;
    if (kind == kUnitInch && whole >= 12) {
        remainder = whole % 12;
        whole /= 12;
        haveRemainder = true;
        kind = kUnitFoot;
    }
    bool separator = false;
    for (;;) {
        if (kind == kUnitInch) {
            std::string piece;
            if (fraction != 0 && fraction % 2048 == 0) {
                if (whole != 0) {
                    piece = (separator ? " " : "") + std::to_string(whole);
                    separator = false;
                }
                int32_t numerator = static_cast<int32_t>(fraction / 2048);
                int32_t denominator = 32;
                while (numerator % 2 == 0) {
                    numerator /= 2;
                    denominator /= 2;
                }
                if (separator || whole != 0)
                    piece += ' ';
                piece += std::to_string(numerator) + "/" + std::to_string(denominator);
            } else {
                // The whole inches and four decimals make one number, so a final 9 carries
                // into the whole inches.
                const std::string number = FourDecimals((whole << 16) | fraction, 0);
                if (number != "0")
                    piece = (separator ? " " : "") + number;
            }
            if (!piece.empty())
                out += piece + kLabels[kUnitInch];
            break;
        }
        if (whole != 0) {
            out += (separator ? " " : "") + std::to_string(whole) + kLabels[kind];
            separator = true;
        }
        if (kind == kUnitMile) {
            const uint64_t feet = fraction * 5280;
            whole = feet >> 16;
            fraction = feet & kFractionMask;
            kind = kUnitFoot;
        } else if (kind == kUnitYard) {
            const uint64_t inches = fraction * 36;
            whole = inches >> 16;
            fraction = inches & kFractionMask;
            kind = kUnitInch;
        } else {  // feet hand over to inches
            if (haveRemainder) {
                whole = remainder;
            } else {
                const uint64_t inches = fraction * 12;
                whole = inches >> 16;
                fraction = inches & kFractionMask;
            }
            separator = false;
            kind = kUnitInch;
        }
    }
    return out.empty() ? "0" : out;
}

// Picas and points: "2p2.5".
std::string Typographic(uint64_t raw, int32_t kind)
{
    std::string out;
    uint64_t whole = raw >> 16;
    uint64_t fraction = raw & kFractionMask;
    bool haveRemainder = false;
    uint64_t remainder = 0;
    if (kind == kUnitPoint && whole >= 6) {
        remainder = whole % 6;
        whole /= 6;
        haveRemainder = true;
        kind = kUnitPica;
    }
    if (kind == kUnitPica) {
        if (whole != 0)
            out += std::to_string(whole) + kLabels[kUnitPica];
        if (haveRemainder) {
            whole = remainder;
        } else {
            const uint64_t points = fraction * 6;
            whole = points >> 16;
            fraction = points & kFractionMask;
        }
    }
    const std::string number = FourDecimals((whole << 16) | fraction, 0);
    if (number != "0")
        out += number;
    return out.empty() ? "0" : out;
}

}  // namespace

const char* UnitKindLabel(int32_t kind)
{
    return kind >= 0 && kind < kUnitKindCount ? kLabels[kind] : "";
}

void V_Units::Init()
{
    kind = kUnitMetre;
    autoFlag = 1;
    prefix = 0;
    scale = gFixedOne;
    offset = 0;
    std::memset(label, 0, sizeof label);
}

void V_Units::CopyFrom(const V_Units& other)
{
    SetKind(other.GetKind());
    SetFlag(other.GetFlag());
    SetPrefix(other.GetPrefix());
    SetScale(other.GetScale());
    SetOffset(other.GetOffset());
    char buffer[8] = {};
    other.GetLabel(buffer, sizeof buffer);
    SetLabel(buffer);
}

void V_Units::SetLabel(const char* text)
{
    // The label keeps zeros after its text, as it is stored whole.
    const size_t length = text != nullptr ? strnlen(text, sizeof label - 1) : 0;
    if (length > 0)
        std::memmove(label, text, length);
    std::memset(label + length, 0, sizeof label - length);
}

void V_Units::GetLabel(char* out, int32_t n) const
{
    if (out == nullptr || n <= 0)
        return;
    std::memcpy(out, label, static_cast<size_t>(std::min<int32_t>(n, sizeof label)));
    out[n - 1] = '\0';
}

std::string FormatMeasurement(const V_Units& units, Fixed value)
{
    int64_t v = int64_t{value} - units.GetOffset();
    bool negative = v < 0;
    uint64_t magnitude = negative ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
    int64_t scale = units.GetScale();
    if (scale < 0) {
        scale = -scale;
        negative = !negative;
    }
    // Below 2^33 times below 2^32: the product fits. Fraction bits beyond 16 are truncated.
    magnitude = (magnitude * static_cast<uint64_t>(scale)) >> 16;

    std::string text(1, negative ? '-' : ' ');
    const int32_t kind = units.GetKind();
    if (kind >= kUnitCentimetre || units.GetFlag() == 0)
        text += DecimalForm(units, magnitude);
    else if (kind >= kUnitInch && kind <= kUnitMile)
        text += CompoundImperial(magnitude, kind);
    else if (kind == kUnitPoint || kind == kUnitPica)
        text += Typographic(magnitude, kind);
    return text;
}
