#pragma once

// The action codes whose meaning objects and features share. The hide, lock and render
// codes: 15 hides, 26 shows, 41 locks, 42 unlocks, 45 leaves out of rendering and 46 puts
// back. Hide and lock act on a two-bit word (bit 2 hidden, bit 1 locked); each code's
// inverse is its pair. The outline point codes: 6 inserts a point after index `extra`,
// 7 deletes the point at `extra`.

#include <cstdint>

// The flag word after code 15, 26, 41 or 42; 26 and 42 toggle, as they always have.
[[nodiscard]] inline uint8_t ApplyFlagCode(int32_t code, uint8_t bits)
{
    if (code == 15)
        return static_cast<uint8_t>(bits | 2);
    if (code == 26)
        return static_cast<uint8_t>(bits ^ 2);
    if (code == 41)
        return static_cast<uint8_t>(bits | 1);
    return static_cast<uint8_t>(bits ^ 1);
}

// The code that takes a flag code back, or 0 for a code that is not one of them.
[[nodiscard]] inline int32_t PairedFlagCode(int32_t code)
{
    switch (code) {
    case 15: return 26;
    case 26: return 15;
    case 41: return 42;
    case 42: return 41;
    case 45: return 46;
    case 46: return 45;
    default: return 0;
    }
}

// Turns an insert (6) into the delete of the inserted point and a delete (7) into the
// insert after its predecessor. False, with nothing changed, for other codes.
[[nodiscard]] inline bool InvertPointCode(int16_t& code, int16_t& extra)
{
    if (code != 6 && code != 7)
        return false;
    extra = static_cast<int16_t>(code == 6 ? extra + 1 : extra - 1);
    code = static_cast<int16_t>(code == 6 ? 7 : 6);
    return true;
}
