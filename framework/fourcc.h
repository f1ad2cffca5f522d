// Four-character codes: 32-bit values whose bytes, most significant first, spell four
// characters ('FORM' is 0x464F524D). Stored big-endian they read as the text "FORM".
#pragma once

#include <cstdint>

// FourCC("FORM") == 0x464F524D. Takes exactly four characters (a five-byte literal).
constexpr uint32_t FourCC(const char (&text)[5])
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}

// Chunk tags of the chunk file layout. Frozen: these values are on disk.
constexpr uint32_t kChunkForm = FourCC("FORM");  // a form: form type, then chunks
constexpr uint32_t kChunkCat = FourCC("CAT ");   // a catalogue of forms

static_assert(kChunkForm == 0x464F524Du);
