// Small fixtures for the drawing tests: bitmap sections of any depth selected into a
// memory context, with random contents and a brute-force point-in-polygon reference.
#pragma once

#include "plat/bitmap.h"
#include "plat/gdi.h"

#include <cstring>
#include <random>
#include <vector>

namespace plat::testing_gdi {

inline constexpr int kDepths[] = {1, 4, 8, 16, 24, 32};

// A section of the depth selected into its own memory context. Tables (0x00RRGGBB) for
// depths of 8 or less: the given one, else distinct random colours (black, white for 1).
struct Section {
    HDC dc = nullptr;
    HBITMAP bm = nullptr;
    HGDIOBJ oldBm = nullptr;
    uint8_t* bits = nullptr;
    int w = 0, h = 0, bpp = 0, pitch = 0;

    Section(int depth, int width, int height, std::vector<uint32_t> table = {}, uint32_t seed = 7)
        : w(width), h(height), bpp(depth)
    {
        std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
        auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
        bi->bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, static_cast<uint16_t>(depth),
                         BI_RGB, 0, 0, 0, 0, 0};
        if (depth <= 8) {
            const size_t n = size_t{1} << depth;
            if (table.empty()) {
                std::mt19937 rng(seed);
                if (depth == 1) table = {0x000000, 0xFFFFFF};
                while (table.size() < n) {
                    const uint32_t c = rng() & 0xFFFFFF;
                    bool dup = false;
                    for (uint32_t t : table) dup = dup || t == c;
                    if (!dup) table.push_back(c);
                }
            }
            table.resize(n, 0);
            auto* q = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
            for (size_t i = 0; i < n; ++i)
                q[i] = {static_cast<uint8_t>(table[i]), static_cast<uint8_t>(table[i] >> 8),
                        static_cast<uint8_t>(table[i] >> 16), 0};
        }
        void* p = nullptr;
        bm = CreateDIBSection(nullptr, bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint8_t*>(p);
        pitch = ((width * depth + 31) / 32) * 4;
        dc = CreateCompatibleDC(nullptr);
        oldBm = SelectObject(dc, bm);
    }
    ~Section()
    {
        SelectObject(dc, oldBm);
        DeleteDC(dc);
        DeleteObject(bm);
    }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;

    [[nodiscard]] std::vector<uint8_t> Bytes() const { return {bits, bits + pitch * h}; }
    void Randomize(uint32_t seed)
    {
        std::mt19937 rng(seed);
        for (int i = 0; i < pitch * h; ++i) bits[i] = static_cast<uint8_t>(rng());
        if (bpp == 16)  // keep the unused top bit clear, as drawing does
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) bits[y * pitch + x * 2 + 1] &= 0x7F;
    }
    void Fill(COLORREF c)
    {
        HBRUSH b = CreateSolidBrush(c);
        const Rect r{0, 0, w, h};
        FillRect(dc, &r, b);
        DeleteObject(b);
    }
};

// Exact pixel rule: crossings at or left of (px, py), edges half-open in y.
inline bool PointInside(const std::vector<Point>& pts, int32_t px, int32_t py, bool winding)
{
    int32_t count = 0, wind = 0;
    const size_t n = pts.size();
    for (size_t i = 0; i < n; ++i) {
        Point a = pts[i];
        Point b = pts[(i + 1) % n];
        if (a.y == b.y) continue;
        const int32_t dir = a.y < b.y ? 1 : -1;
        if (a.y > b.y) std::swap(a, b);
        if (py < a.y || py >= b.y) continue;
        // 128 bits: the tests also use outlines reaching the ends of the 32-bit range.
        const __int128 dy = int64_t{b.y} - a.y, dx = int64_t{b.x} - a.x;
        const __int128 lhs = __int128{a.x} * dy + __int128{int64_t{py} - a.y} * dx;
        if (lhs <= __int128{px} * dy) {
            ++count;
            wind += dir;
        }
    }
    return winding ? wind != 0 : (count & 1) != 0;
}

inline std::vector<Point> RandomPolygon(std::mt19937& rng, int n, int lo, int hi)
{
    std::uniform_int_distribution<int> d(lo, hi);
    std::vector<Point> pts;
    for (int i = 0; i < n; ++i) pts.push_back({d(rng), d(rng)});
    return pts;
}

}  // namespace plat::testing_gdi
