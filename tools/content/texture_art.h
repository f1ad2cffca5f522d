// The textures the program ships, drawn from code: ground covers, walling, roofing and
// paving for TEXTURES.TLB and PAVING.TLB, and the four skies of WEATHER.TLB. Every picture
// is a grid of colour-cube indices drawn with integers only and a generator seeded from the
// texture's name, so the same code always gives the same pixels. Surface textures wrap at
// every edge (a tile placed beside or above itself shows no seam); skies wrap left to right
// and run from the zenith at the top row to the horizon at the bottom.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The generator every drawn picture uses: SplitMix64, whose whole state is one 64-bit value.
class SplitMix64 {
public:
    explicit SplitMix64(uint64_t seed) : state(seed) {}
    uint64_t Next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. n-1 (n > 0).
    int32_t Below(int32_t n) { return static_cast<int32_t>(Next() % static_cast<uint64_t>(n)); }
    // lo .. hi inclusive.
    int32_t Between(int32_t lo, int32_t hi) { return lo + Below(hi - lo + 1); }

private:
    uint64_t state;
};

// FNV-1a of the text: the seed of a picture named so.
[[nodiscard]] uint64_t NameSeed(std::string_view text);

// The cube index of the cube colour nearest to an 8-bit colour, channel by channel (the
// program's own bounds: 230 and above is the top level, and so on).
[[nodiscard]] uint8_t NearestCubeIndex(int32_t r, int32_t g, int32_t b);
// The 8-bit colour of a cube index (0..215).
struct CubeRgb {
    int32_t r, g, b;
};
[[nodiscard]] CubeRgb CubeIndexColour(uint8_t index);

struct TextureArt {
    std::string name;
    int32_t width = 0;   // a power of two
    int32_t height = 0;  // a power of two
    bool lit = true;     // false: shown in its own colours whatever the light (skies)
    int32_t tileCm = 0;  // the real width of one tile in centimetres; 0: stretched to fit instead
    std::vector<uint8_t> pixels;  // cube indices, top row first, width x height
};

// TEXTURES.TLB: grass, soil, mulch, gravel, brick, paving, decking, roof tiles, water and
// more, "Grass" first.
[[nodiscard]] std::vector<TextureArt> GardenTextures();
// PAVING.TLB: laid paving patterns.
[[nodiscard]] std::vector<TextureArt> PavingTextures();
// WEATHER.TLB: "Overcast", "Partly cloudy", "Sunny", "Sunset", in that order.
[[nodiscard]] std::vector<TextureArt> SkyTextures();
