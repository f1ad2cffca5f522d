// The plant pictures: silhouettes by habit, leaf clumps shaded from the upper left with a
// scatter of shades for texture, branch skeletons for woody plants, blades, fronds and
// stems for the soft ones, and dots of bloom colour.
#include "tools/content/plantart.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "framework/app_palette.h"
#include "framework/bmp_codec.h"
#include "framework/display.h"
#include "framework/offscreen.h"
#include "framework/port.h"
#include "framework/screens.h"
#include "framework/v_stream.h"
#include "plat/bitmap.h"
#include "plat/window.h"

namespace {

// ---- Colours ---------------------------------------------------------------------------------

// The cube index of a colour whose channels are cube levels (0, 51, ... 255).
constexpr uint8_t Cube(int r, int g, int b)
{
    return static_cast<uint8_t>(36 * (5 - r / 51) + 6 * (5 - g / 51) + (5 - b / 51));
}

// Four shades of one colour, deepest first.
using Shades = std::array<uint8_t, 4>;

struct NamedShades {
    const char* word;
    Shades shades;
};

const NamedShades kLeafShades[] = {
    {"green", {Cube(0, 51, 0), Cube(0, 102, 0), Cube(51, 153, 0), Cube(102, 204, 51)}},
    {"dark-green", {Cube(0, 51, 0), Cube(0, 102, 0), Cube(0, 102, 51), Cube(51, 153, 51)}},
    {"grey-green", {Cube(0, 51, 0), Cube(51, 102, 51), Cube(102, 153, 102), Cube(153, 204, 153)}},
    {"blue-green", {Cube(0, 51, 51), Cube(0, 102, 102), Cube(51, 153, 102), Cube(102, 204, 153)}},
    {"silver", {Cube(102, 102, 102), Cube(153, 153, 153), Cube(153, 204, 204), Cube(204, 204, 204)}},
    {"gold", {Cube(102, 102, 0), Cube(153, 153, 0), Cube(204, 204, 0), Cube(255, 255, 102)}},
    {"purple", {Cube(51, 0, 51), Cube(102, 0, 51), Cube(102, 51, 102), Cube(153, 51, 102)}},
    {"variegated", {Cube(0, 102, 0), Cube(51, 153, 0), Cube(102, 204, 51), Cube(204, 255, 204)}},
};

const NamedShades kAutumnShades[] = {
    {"yellow", {Cube(153, 153, 0), Cube(204, 153, 0), Cube(204, 204, 0), Cube(255, 204, 51)}},
    {"gold", {Cube(153, 102, 0), Cube(204, 153, 0), Cube(255, 204, 0), Cube(255, 204, 102)}},
    {"orange", {Cube(153, 51, 0), Cube(204, 102, 0), Cube(255, 102, 0), Cube(255, 153, 51)}},
    {"red", {Cube(102, 0, 0), Cube(153, 0, 0), Cube(204, 51, 0), Cube(255, 51, 51)}},
    {"purple", {Cube(51, 0, 51), Cube(102, 0, 51), Cube(153, 51, 102), Cube(204, 102, 153)}},
    {"bronze", {Cube(102, 51, 0), Cube(153, 102, 51), Cube(153, 102, 0), Cube(204, 153, 102)}},
    {"brown", {Cube(51, 51, 0), Cube(102, 51, 0), Cube(153, 102, 51), Cube(153, 102, 0)}},
};
// Leaves that turn without a colour of note: a dull yellow-brown.
constexpr Shades kDullAutumn = {Cube(102, 102, 0), Cube(153, 102, 0), Cube(204, 153, 51), Cube(204, 204, 102)};

struct NamedColour {
    const char* word;
    uint8_t index;
};
// Bloom colours; white and cream keep a channel below the ground's white.
const NamedColour kBloomColours[] = {
    {"white", Cube(255, 255, 204)},   {"cream", Cube(255, 255, 153)},  {"yellow", Cube(255, 255, 0)},
    {"orange", Cube(255, 153, 0)},    {"red", Cube(255, 0, 0)},        {"pink", Cube(255, 153, 204)},
    {"magenta", Cube(204, 0, 153)},   {"purple", Cube(153, 0, 204)},   {"violet", Cube(102, 51, 255)},
    {"lavender", Cube(204, 153, 255)}, {"blue", Cube(51, 102, 255)},    {"green", Cube(204, 255, 102)},
    {"tan", Cube(204, 204, 153)},     {"bronze", Cube(204, 102, 51)},  {"burgundy", Cube(153, 0, 51)},
};

constexpr Shades kBark = {Cube(51, 0, 0), Cube(51, 51, 0), Cube(102, 51, 0), Cube(153, 102, 51)};
// Birches: pale bark with dark marks.
constexpr Shades kPaleBark = {Cube(51, 51, 51), Cube(153, 153, 153), Cube(204, 204, 204), Cube(204, 204, 204)};
// Dead stems of a plant down for the winter.
constexpr Shades kStub = {Cube(51, 51, 0), Cube(102, 51, 0), Cube(153, 102, 51), Cube(153, 102, 0)};
// The eye of a daisy-like head.
constexpr uint8_t kFlowerEye = Cube(102, 51, 0);

Shades FindShades(const NamedShades* table, size_t count, const std::string& word, const Shades& fallback)
{
    for (size_t i = 0; i < count; ++i)
        if (word == table[i].word)
            return table[i].shades;
    return fallback;
}

Shades LeafShades(const PlantFacts& p)
{
    return FindShades(kLeafShades, std::size(kLeafShades), p.leafColour, kLeafShades[0].shades);
}

Shades AutumnShades(const PlantFacts& p)
{
    return FindShades(kAutumnShades, std::size(kAutumnShades), p.autumnColour, kDullAutumn);
}

uint8_t BloomIndex(const std::string& word)
{
    for (const NamedColour& c : kBloomColours)
        if (word == c.word)
            return c.index;
    return kBloomColours[0].index;
}

// ---- Numbers ---------------------------------------------------------------------------------

uint64_t Mix(uint64_t z)
{
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// SplitMix64.
class Random {
public:
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t Next()
    {
        state += 0x9E3779B97F4A7C15ULL;
        return Mix(state);
    }
    // lo..hi inclusive.
    int32_t Range(int32_t lo, int32_t hi)
    {
        if (hi <= lo)
            return lo;
        return lo + static_cast<int32_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
    }
    bool Chance(int32_t in, int32_t of) { return static_cast<int32_t>(Next() % static_cast<uint64_t>(of)) < in; }

private:
    uint64_t state;
};

// FNV-1a over the name's bytes.
uint64_t NameHash(const std::string& name)
{
    uint64_t h = 0xCBF29CE484222325ULL;
    for (char c : name) {
        h ^= static_cast<uint8_t>(c);
        h *= 0x100000001B3ULL;
    }
    return h;
}

int64_t ISqrt(int64_t v)
{
    if (v <= 0)
        return 0;
    int64_t r = 0;
    int64_t bit = int64_t{1} << 62;
    while (bit > v)
        bit >>= 2;
    while (bit != 0) {
        if (v >= r + bit) {
            v -= r + bit;
            r = (r >> 1) + bit;
        } else {
            r >>= 1;
        }
        bit >>= 2;
    }
    return r;
}

int32_t Centimetres(double metres)
{
    const double cm = metres * 100.0 + 0.5;
    return cm < 1.0 ? 1 : cm > 1e7 ? 10000000 : static_cast<int32_t>(cm);
}

// ---- The canvas ------------------------------------------------------------------------------

class Canvas {
public:
    Canvas(int32_t w, int32_t h, uint64_t seed)
        : w(w), h(h), seed(seed), pixels(static_cast<size_t>(w) * static_cast<size_t>(h), 0)
    {
    }
    void Set(int32_t x, int32_t y, uint8_t c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h && c != 0)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = c;
    }
    [[nodiscard]] uint8_t Get(int32_t x, int32_t y) const
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return 0;
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
    }
    void Disc(int32_t cx, int32_t cy, int32_t r, uint8_t c)
    {
        for (int32_t dy = -r; dy <= r; ++dy)
            for (int32_t dx = -r; dx <= r; ++dx)
                if (dx * dx + dy * dy <= r * r + r)
                    Set(cx + dx, cy + dy, c);
    }
    void Ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, uint8_t c)
    {
        rx = std::max(rx, 0);
        ry = std::max(ry, 0);
        const int64_t rx2 = int64_t{rx} * rx + rx;
        const int64_t ry2 = int64_t{ry} * ry + ry;
        for (int32_t dy = -ry; dy <= ry; ++dy)
            for (int32_t dx = -rx; dx <= rx; ++dx)
                if (int64_t{dx} * dx * ry2 + int64_t{dy} * dy * rx2 <= rx2 * ry2)
                    Set(cx + dx, cy + dy, c);
    }
    // A line whose half-thickness runs from r0 to r1.
    void Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r0, int32_t r1, uint8_t c)
    {
        const int32_t n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int32_t i = 0; i <= n; ++i) {
            const int32_t x = n == 0 ? x0 : x0 + (x1 - x0) * i / n;
            const int32_t y = n == 0 ? y0 : y0 + (y1 - y0) * i / n;
            const int32_t r = n == 0 ? r0 : r0 + (r1 - r0) * i / n;
            if (r <= 0)
                Set(x, y, c);
            else
                Disc(x, y, r, c);
        }
    }
    // A quadratic curve through a control point, as a chain of lines.
    void Curve(int32_t x0, int32_t y0, int32_t cx, int32_t cy, int32_t x1, int32_t y1, int32_t r0, int32_t r1,
               uint8_t c)
    {
        constexpr int32_t kSteps = 16;
        int32_t px = x0;
        int32_t py = y0;
        for (int32_t t = 1; t <= kSteps; ++t) {
            const int32_t u = kSteps - t;
            const int32_t x = (u * u * x0 + 2 * t * u * cx + t * t * x1) / (kSteps * kSteps);
            const int32_t y = (u * u * y0 + 2 * t * u * cy + t * t * y1) / (kSteps * kSteps);
            Line(px, py, x, y, r0 + (r1 - r0) * (t - 1) / kSteps, r0 + (r1 - r0) * t / kSteps, c);
            px = x;
            py = y;
        }
    }
    // A pixel's own noise, the same for the same place.
    [[nodiscard]] uint64_t Noise(int32_t x, int32_t y) const
    {
        return Mix(seed ^ (static_cast<uint64_t>(static_cast<uint32_t>(x)) * 0x9E3779B97F4A7C15ULL) ^
                   (static_cast<uint64_t>(static_cast<uint32_t>(y)) * 0xC2B2AE3D27D4EB4FULL));
    }

    int32_t w;
    int32_t h;
    uint64_t seed;
    std::vector<uint8_t> pixels;
};

// A silhouette: for each row its half-width about the centre (-1 outside).
struct Profile {
    explicit Profile(const Canvas& c) : cx(c.w / 2), half(static_cast<size_t>(c.h), -1) {}
    [[nodiscard]] bool Inside(int32_t x, int32_t y) const
    {
        if (y < 0 || y >= static_cast<int32_t>(half.size()))
            return false;
        const int32_t hw = half[static_cast<size_t>(y)];
        return hw > 0 && x >= cx - hw && x < cx + hw;
    }
    [[nodiscard]] int32_t Half(int32_t y) const
    {
        return y < 0 || y >= static_cast<int32_t>(half.size()) ? -1 : half[static_cast<size_t>(y)];
    }
    void SetHalf(int32_t y, int32_t hw)
    {
        if (y >= 0 && y < static_cast<int32_t>(half.size()))
            half[static_cast<size_t>(y)] = hw;
    }
    // Rows top..bottom, the widest row, and the area.
    [[nodiscard]] int32_t Top() const
    {
        for (size_t y = 0; y < half.size(); ++y)
            if (half[y] > 0)
                return static_cast<int32_t>(y);
        return 0;
    }
    [[nodiscard]] int32_t Bottom() const
    {
        for (size_t y = half.size(); y-- > 0;)
            if (half[y] > 0)
                return static_cast<int32_t>(y);
        return 0;
    }
    [[nodiscard]] int32_t WidestRow() const
    {
        size_t best = 0;
        for (size_t y = 0; y < half.size(); ++y)
            if (half[y] > half[best])
                best = y;
        return static_cast<int32_t>(best);
    }
    [[nodiscard]] int64_t Area() const
    {
        int64_t a = 0;
        for (int32_t hw : half)
            a += hw > 0 ? 2 * hw : 0;
        return a;
    }

    int32_t cx;
    std::vector<int32_t> half;
};

// Half-width of an ellipse of half-height k at offset d from its middle row.
int32_t EllipseHalf(int32_t radius, int32_t d, int32_t k)
{
    if (k <= 0 || d < -k || d > k)
        return -1;
    return static_cast<int32_t>(int64_t{radius} * ISqrt(int64_t{k} * k - int64_t{d} * d) / k);
}

enum class Shape { kEllipse, kDome, kCone, kVase, kWeeping, kColumn, kSpreading, kFountain, kFan };

// Fills the profile between two rows with a shape of half-width `radius`.
void ShapeProfile(Profile& p, Shape shape, int32_t top, int32_t bottom, int32_t radius)
{
    const int32_t span = std::max(bottom - top, 2);
    for (int32_t y = top; y <= bottom; ++y) {
        const int32_t from = y - top;  // rows below the top
        int32_t hw = -1;
        switch (shape) {
        case Shape::kEllipse: hw = EllipseHalf(radius, 2 * y - top - bottom, span); break;
        case Shape::kDome: hw = EllipseHalf(radius, y - bottom, span); break;
        case Shape::kSpreading: {
            // Flatter than an ellipse: the fourth root of 1 - t^4.
            const int64_t d = 2 * y - top - bottom;
            const int64_t k4 = int64_t{span} * span * span * span;
            const int64_t rest = k4 - d * d * d * d;
            hw = rest < 0 ? -1 : static_cast<int32_t>(radius * ISqrt(ISqrt(rest)) / span);
            break;
        }
        case Shape::kCone: {
            const int32_t cap = span / 5;  // a rounded base under the point
            if (from <= span - cap)
                hw = radius * (from + 1) / (span - cap + 1);
            else
                hw = EllipseHalf(radius, from - (span - cap), cap);
            break;
        }
        case Shape::kVase: {
            const int32_t cap = span * 2 / 5;
            if (from <= cap)
                hw = EllipseHalf(radius, from - cap, cap);
            else
                hw = radius - (radius - radius / 3) * (from - cap) / std::max(span - cap, 1);
            break;
        }
        case Shape::kWeeping: {
            const int32_t cap = span * 2 / 5;
            hw = from <= cap ? EllipseHalf(radius, from - cap, cap) : radius;
            break;
        }
        case Shape::kColumn: {
            const int32_t cap = std::min(radius, span / 4);
            if (from < cap)
                hw = EllipseHalf(radius, from - cap, cap);
            else if (bottom - y < cap / 2)
                hw = EllipseHalf(radius, cap / 2 - (bottom - y), cap / 2);
            else
                hw = radius;
            break;
        }
        case Shape::kFountain: {
            // Widest three quarters down, drawn in at the base.
            const int32_t widest = span * 3 / 4;
            hw = from <= widest ? EllipseHalf(radius, from - widest, widest)
                                : radius - radius * 2 / 3 * (from - widest) / std::max(span - widest, 1);
            break;
        }
        case Shape::kFan: {
            // A climber on its support: narrow at the root, full above a third of the way up.
            const int32_t cap = span / 5;
            const int32_t full = span * 2 / 3;
            if (from < cap)
                hw = EllipseHalf(radius, from - cap, cap);
            else if (from <= full)
                hw = radius;
            else
                hw = radius - (radius - radius / 5) * (from - full) / std::max(span - full, 1);
            break;
        }
        }
        p.SetHalf(y, hw);
    }
}

// ---- Leaves, branches, flowers --------------------------------------------------------------

// One clump of leaves: shaded light at the upper left and deep at the lower right, with a
// scatter of the neighbouring shades for the texture of single leaves.
void Clump(Canvas& c, int32_t cx, int32_t cy, int32_t r, const Shades& s, int32_t darken, int32_t shadeFrom,
           int32_t shadeRows)
{
    for (int32_t dy = -r; dy <= r; ++dy)
        for (int32_t dx = -r; dx <= r; ++dx) {
            if (dx * dx + dy * dy > r * r + r)
                continue;
            const int32_t slope = dx + dy;
            int32_t level = slope <= -r / 2 ? 3 : slope <= r / 3 ? 2 : slope <= r ? 1 : 0;
            level -= darken;
            const uint64_t n = c.Noise(cx + dx, cy + dy);
            // Deeper into the shade the lower it lies, in a scatter rather than a band.
            const int32_t below = cy + dy - shadeFrom;
            if (below > 0 && static_cast<int32_t>((n >> 8) % 256) < below * 256 / std::max(shadeRows, 1))
                level -= 1;
            if (n % 5 == 0)
                level -= 1;
            else if (n % 7 == 0)
                level += 1;
            c.Set(cx + dx, cy + dy, s[static_cast<size_t>(std::clamp(level, 0, 3))]);
        }
}

// Covers a silhouette with clumps of radius about r; `density` in percent of a full cover.
// Clumps further down and to the right lie in the shade. Clumps at both ends of the widest
// row make the foliage meet the picture's sides.
void Foliage(Canvas& c, Random& rng, const Profile& p, int32_t r, const Shades& s, int32_t density)
{
    const int32_t top = p.Top();
    const int32_t bottom = p.Bottom();
    struct Spot {
        int32_t x, y, r;
    };
    std::vector<Spot> spots;
    const int64_t wanted = std::max<int64_t>(4, p.Area() * 2 * density / (100 * int64_t{r} * r));
    for (int64_t tries = 0; tries < wanted * 8 && static_cast<int64_t>(spots.size()) < wanted; ++tries) {
        const int32_t x = rng.Range(0, c.w - 1);
        const int32_t y = rng.Range(top, bottom);
        if (p.Inside(x, y) && p.Half(y) * 3 >= r)
            spots.push_back({x, y, rng.Range(std::max(1, r * 2 / 3), r)});
    }
    const int32_t widest = p.WidestRow();
    if (p.Half(widest) > 0) {
        spots.push_back({r, widest, r});
        spots.push_back({c.w - 1 - r, widest, r});
    }
    // Upper clumps first: the lower ones overlap them, as the nearer leaves do.
    std::stable_sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) { return a.y < b.y; });
    const int32_t rows = std::max(bottom - top, 1);
    for (const Spot& spot : spots) {
        const int32_t right = spot.x - p.cx > std::max(p.Half(spot.y), 1) / 2 ? 1 : 0;
        Clump(c, spot.x, spot.y, spot.r, s, right, top + rows / 2, rows / 2 + r);
    }
}

// Where a ray from (x, y) along (dx, dy) leaves the silhouette.
void EdgeAlong(const Profile& p, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t& ex, int32_t& ey)
{
    ex = x;
    ey = y;
    const int32_t steps = std::max(std::abs(dx), std::abs(dy));
    if (steps == 0)
        return;
    for (int32_t k = 1; k < 4096; ++k) {
        const int32_t nx = x + dx * k / steps;
        const int32_t ny = y + dy * k / steps;
        if (!p.Inside(nx, ny))
            return;
        ex = nx;
        ey = ny;
    }
}

// A trunk from the ground to a fork, lit on the left.
void Trunk(Canvas& c, int32_t fork, int32_t halfWidth, const Shades& bark)
{
    for (int32_t y = fork; y < c.h; ++y) {
        // Wider at the foot.
        int32_t hw = halfWidth;
        if (c.h - 1 - y < halfWidth * 2)
            hw += (halfWidth * 2 - (c.h - 1 - y)) / 2;
        for (int32_t x = c.w / 2 - hw; x < c.w / 2 + hw; ++x) {
            const int32_t from = x - (c.w / 2 - hw);
            int32_t level = from < hw * 2 / 3 ? 3 : from < hw * 3 / 2 ? 2 : 1;
            if (c.Noise(x, y) % 9 == 0)
                level -= 1;
            c.Set(x, y, bark[static_cast<size_t>(std::clamp(level, 0, 3))]);
        }
    }
}

// Scales a direction to a length of about 64.
void Normalise(int32_t& dx, int32_t& dy)
{
    const int64_t len = std::max<int64_t>(ISqrt(int64_t{dx} * dx + int64_t{dy} * dy), 1);
    dx = static_cast<int32_t>(dx * 64 / len);
    dy = static_cast<int32_t>(dy * 64 / len);
}

// One branch and, while depth lasts, the two or three it splits into; a branch that would
// leave the silhouette stops at its edge.
void Limb(Canvas& c, Random& rng, const Profile& p, int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t length,
          int32_t thickness, int32_t depth, const Shades& bark, bool weeping)
{
    int32_t ex = x + dx * length / 64;
    int32_t ey = y + dy * length / 64;
    if (!p.Inside(ex, ey)) {
        EdgeAlong(p, x, y, dx, dy, ex, ey);
        depth = std::min(depth, 1);
    }
    const int32_t end = thickness * 3 / 5;
    c.Line(x, y, ex, ey, thickness, end, bark[thickness > 1 ? 2 : 1]);
    if (thickness > 1)
        c.Line(x + 1, y, ex + 1, ey, std::max(thickness / 2, 0), std::max(end / 2, 0), bark[1]);
    if (depth <= 0) {
        if (weeping) {
            // Long whips hanging from the branch ends.
            const int32_t len = rng.Range(c.h / 5, c.h / 3);
            const int32_t out = (ex - p.cx) / 6;
            c.Curve(ex, ey, ex + out, ey - c.h / 24, ex + out * 3 / 2, std::min(ey + len, c.h - 1 - c.h / 8), 0, 0,
                    bark[3]);
        }
        return;
    }
    const int32_t children = rng.Chance(1, 3) ? 3 : 2;
    for (int32_t k = 0; k < children; ++k) {
        const int32_t turn = (k == 0 ? -1 : k == 1 ? 1 : 0) * rng.Range(14, 30) + rng.Range(-6, 6);
        int32_t ndx = dx - dy * turn / 64;
        int32_t ndy = dy + dx * turn / 64 - 10;  // branches reach for the light
        Normalise(ndx, ndy);
        Limb(c, rng, p, ex, ey, ndx, ndy, length * rng.Range(62, 78) / 100, end, depth - 1, bark, weeping);
    }
}

// The branches of a woody plant from a fork: limbs fanning out from nearly level on the
// left over the top to nearly level on the right, each splitting on towards the edge.
void Branches(Canvas& c, Random& rng, const Profile& p, int32_t forkX, int32_t forkY, int32_t thickness,
              const Shades& bark, bool weeping, bool narrow)
{
    const int32_t span = std::max(p.Bottom() - p.Top(), 4);
    if (narrow) {
        // A leader up the middle of a narrow crown.
        Limb(c, rng, p, forkX, forkY, 0, -64, span * 55 / 100, thickness * 2 / 3, 3, bark, false);
    }
    const int32_t fan = narrow ? 30 : 60;
    const int32_t depth = std::max(c.w, c.h) >= 256 ? 5 : std::max(c.w, c.h) >= 128 ? 4 : 3;
    const int32_t limbs = rng.Range(4, 5);
    for (int32_t i = 0; i < limbs; ++i) {
        // -60 .. 60 across, always upwards.
        const int32_t across = -fan + 2 * fan * i / (limbs - 1) + rng.Range(-8, 8);
        int32_t dx = across;
        int32_t dy = -(70 - std::abs(across) / 2);
        Normalise(dx, dy);
        Limb(c, rng, p, forkX, forkY, dx, dy, span * rng.Range(30, 40) / 100, thickness * 2 / 3, depth, bark,
             weeping);
    }
}

// Flowers as dots of bloom colour on the plant's own pixels within the silhouette.
void BloomDots(Canvas& c, Random& rng, const Profile& p, const std::vector<uint8_t>& colours, int32_t spacing,
               int32_t radius, bool anywhere = false)
{
    if (colours.empty())
        return;
    const int64_t wanted = std::max<int64_t>(6, p.Area() / std::max<int64_t>(int64_t{spacing} * spacing, 1));
    const int32_t top = p.Top();
    const int32_t bottom = p.Bottom();
    int64_t placed = 0;
    for (int64_t tries = 0; tries < wanted * 10 && placed < wanted; ++tries) {
        const int32_t x = rng.Range(0, c.w - 1);
        const int32_t y = rng.Range(top, bottom);
        if (!p.Inside(x, y) || (c.Get(x, y) == 0 && !anywhere))
            continue;
        c.Disc(x, y, radius, colours[static_cast<size_t>(placed) % colours.size()]);
        ++placed;
    }
}

// ---- Soft plants -----------------------------------------------------------------------------

// A low brown stub: what is left of a plant cut down or died back for the winter.
void Stub(Canvas& c, Random& rng)
{
    const int32_t base = std::max(3, c.h / 16);
    for (int32_t y = c.h - base; y < c.h; ++y)
        for (int32_t x = 0; x < c.w; ++x)
            c.Set(x, y, kStub[c.Noise(x, y) % 3 == 0 ? 1 : 2]);
    const int32_t stems = std::max(6, c.w / 3);
    for (int32_t i = 0; i < stems; ++i) {
        const int32_t x = rng.Range(0, c.w - 1);
        const int32_t tall = rng.Range(base, base + std::max(c.h / 8, 2));
        c.Line(x, c.h - 1, x + rng.Range(-2, 2), c.h - 1 - tall, 0, 0, kStub[rng.Chance(1, 2) ? 0 : 3]);
    }
}

// A point where a blade, stem or frond ends.
struct Tip {
    int32_t x, y;
};

// Blades or fronds rising from the middle of the ground and fanning out to both sides;
// `droop` in percent says how far the outer ones bow down. Answers the tips.
std::vector<Tip> Blades(Canvas& c, Random& rng, int32_t top, int32_t count, int32_t droop, const Shades& s,
                        int32_t thickness, bool pinnae)
{
    std::vector<Tip> tips;
    const int32_t rows = c.h - 1 - top;
    for (int32_t i = 0; i < count; ++i) {
        // Outer blades reach the sides and lie lower.
        const int32_t across = count == 1 ? 50 : i * 100 / (count - 1);  // 0..100 left to right
        const int32_t out = std::abs(across - 50);                       // 0..50
        int32_t tx = std::clamp(across * (c.w - 1) / 100 + rng.Range(-c.w / 24, c.w / 24), 0, c.w - 1);
        if (i == 0 || i == count - 1)
            tx = i == 0 ? 0 : c.w - 1;  // the outermost reach the sides
        const int32_t ty = top + rows * out * droop / (50 * 100) + rng.Range(0, std::max(rows / 10, 1));
        const int32_t bx = c.w / 2 + rng.Range(-c.w / 12, c.w / 12);
        const int32_t by = c.h - 1;
        // The bend: above the tip and inward for the drooping ones.
        const int32_t kx = bx + (tx - bx) * 2 / 5;
        const int32_t ky = std::max(top, ty - rows * out / 120);
        const uint8_t colour = s[static_cast<size_t>(1 + rng.Range(0, 2))];
        c.Curve(bx, by, kx, ky, tx, ty, thickness, 0, colour);
        if (pinnae) {
            constexpr int32_t kSteps = 20;
            for (int32_t t = 3; t < kSteps; ++t) {
                const int32_t u = kSteps - t;
                const int32_t x = (u * u * bx + 2 * t * u * kx + t * t * tx) / (kSteps * kSteps);
                const int32_t y = (u * u * by + 2 * t * u * ky + t * t * ty) / (kSteps * kSteps);
                const int32_t t2 = t + 1;
                const int32_t u2 = kSteps - t2;
                const int32_t x2 = (u2 * u2 * bx + 2 * t2 * u2 * kx + t2 * t2 * tx) / (kSteps * kSteps);
                const int32_t y2 = (u2 * u2 * by + 2 * t2 * u2 * ky + t2 * t2 * ty) / (kSteps * kSteps);
                const int32_t dx = x2 - x;
                const int32_t dy = y2 - y;
                const int32_t norm = std::max({std::abs(dx), std::abs(dy), 1});
                const int32_t len = std::max(1, c.w / 14 * (kSteps - t) / kSteps + 1);
                const int32_t px = -dy * len / norm;
                const int32_t py = dx * len / norm;
                c.Line(x, y, x + px, y + py - len / 3, 0, 0, s[2 + (t & 1)]);
                c.Line(x, y, x - px, y - py - len / 3, 0, 0, s[1 + (t & 1)]);
            }
        }
        tips.push_back({tx, ty});
    }
    return tips;
}

// Stems from the ground to tops spread over the width, with leaves along them.
std::vector<Tip> Stems(Canvas& c, Random& rng, int32_t top, int32_t count, const Shades& s, int32_t leafSize)
{
    std::vector<Tip> tips;
    const int32_t rows = c.h - 1 - top;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t across = count == 1 ? 50 : i * 100 / (count - 1);
        const int32_t margin = leafSize + 1;
        const int32_t tx = std::clamp(margin + across * (c.w - 1 - 2 * margin) / 100 + rng.Range(-2, 2), 0, c.w - 1);
        const int32_t ty = top + rng.Range(0, rows / 4) + rows * std::abs(across - 50) / 250;
        const int32_t bx = c.w / 2 + rng.Range(-c.w / 10, c.w / 10);
        c.Line(bx, c.h - 1, tx, ty, 0, 0, s[1]);
        const int32_t n = std::max(2, (c.h - 1 - ty) / std::max(leafSize * 2, 2));
        for (int32_t k = 1; k < n; ++k) {
            const int32_t x = bx + (tx - bx) * k / n;
            const int32_t y = c.h - 1 + (ty - c.h + 1) * k / n;
            const int32_t side = (k & 1) != 0 ? 1 : -1;
            c.Ellipse(x + side * leafSize, y, leafSize, std::max(leafSize / 2, 1), s[side > 0 ? 2 : 3]);
        }
        tips.push_back({tx, ty});
    }
    return tips;
}

// A flower head: a disc of bloom colour, with a dark eye once it is big enough to show one.
void Head(Canvas& c, int32_t x, int32_t y, int32_t r, uint8_t colour, bool eye)
{
    c.Disc(x, y, r, colour);
    if (eye && r >= 2)
        c.Disc(x, y, r / 3, kFlowerEye);
}

// A spike of flowers hanging down from a stem's tip.
void Spike(Canvas& c, int32_t x, int32_t y, int32_t length, int32_t r, uint8_t colour)
{
    for (int32_t k = 0; k <= length; k += std::max(r + 1, 2)) {
        const int32_t side = (k / std::max(r + 1, 2)) % 2 == 0 ? -1 : 1;
        const int32_t width = std::max(0, r - k * r / std::max(length * 2, 1));
        c.Disc(x + side * (width / 2 + (r > 0 ? 1 : 0)), y + k, std::max(width, r > 0 ? 1 : 0), colour);
    }
}

// ---- The whole plant -------------------------------------------------------------------------

struct Look {
    PlantSeason season;
    bool leafy = true;       // leaves on (or the soft plant up)
    bool flowers = false;    // in bloom
    bool young = false;      // a soft plant only coming up
    bool stub = false;       // died back to the ground
    bool blossom = false;    // flowers before the leaves, all over the crown
    int32_t density = 100;   // leaf cover in percent
    Shades leaves{};
};

bool IsWoody(PlantKind k)
{
    return k == PlantKind::kTree || k == PlantKind::kConifer || k == PlantKind::kShrub || k == PlantKind::kClimber;
}

int32_t SeasonOfMonth(int32_t month) { return month == 12 ? 3 : (month - 3 + 12) % 12 / 3; }

// Whether the plant blooms in the season before this one (its leaves are up then).
bool BloomsLater(const PlantFacts& p, PlantSeason season)
{
    const int32_t s = static_cast<int32_t>(season);
    for (int32_t m : p.bloomMonths)
        if (SeasonOfMonth(m) == s + 1)
            return true;
    return false;
}

Look LookFor(const PlantFacts& p, PlantSeason season)
{
    Look look;
    look.season = season;
    // Months without colours draw no flowers (the table refuses them; a caller's facts may not).
    look.flowers = BloomsIn(p, season) && !p.bloomColours.empty();
    look.leaves = LeafShades(p);
    const bool deciduous = p.foliage == "deciduous";
    const bool semi = p.foliage == "semi-evergreen";
    if (IsWoody(p.kind) || p.foliage == "evergreen" || semi) {
        if (deciduous) {
            if (season == PlantSeason::kSpring) {
                // Young leaves: fewer and fresher.
                look.density = 60;
                look.leaves = {look.leaves[1], look.leaves[2], look.leaves[3], look.leaves[3]};
                // Blossom that opens by April comes before most of the leaves: a cloud of
                // flowers over a few young leaves.
                if (look.flowers &&
                    std::all_of(p.bloomMonths.begin(), p.bloomMonths.end(), [](int32_t m) { return m <= 4; })) {
                    look.blossom = true;
                    look.density = 30;
                }
            }
            if (season == PlantSeason::kFall) {
                look.leaves = AutumnShades(p);
                look.density = 85;
            }
            if (season == PlantSeason::kWinter)
                look.leafy = false;
        } else if (semi && season == PlantSeason::kWinter) {
            look.density = 45;
            look.leaves = {look.leaves[0], look.leaves[0], look.leaves[1], look.leaves[1]};
        }
        return look;
    }
    // Soft plants: up in the seasons they grow, down to a stub in the others.
    if (p.kind == PlantKind::kBulb) {
        if (look.flowers)
            return look;
        if (BloomsLater(p, season)) {
            look.young = true;
            return look;
        }
        look.stub = true;
        return look;
    }
    switch (season) {
    case PlantSeason::kSpring:
        look.young = !look.flowers;
        break;
    case PlantSeason::kSummer: break;
    case PlantSeason::kFall:
        if (p.foliage == "annual" && !look.flowers)
            look.stub = true;
        else if (!p.autumnColour.empty())
            look.leaves = AutumnShades(p);
        break;
    case PlantSeason::kWinter: look.stub = !look.flowers; break;
    }
    return look;
}

bool IsBirch(const PlantFacts& p) { return p.botanicalName.rfind("Betula ", 0) == 0; }

Shape CrownShape(const PlantFacts& p)
{
    const std::string& h = p.habit;
    if (h == "conical" || h == "pyramidal")
        return Shape::kCone;
    if (h == "vase")
        return Shape::kVase;
    if (h == "weeping")
        return Shape::kWeeping;
    if (h == "columnar")
        return Shape::kColumn;
    if (h == "spreading")
        return Shape::kSpreading;
    if (h == "mounded")
        return Shape::kDome;
    if (h == "arching")
        return Shape::kFountain;
    return Shape::kEllipse;
}

// Trees, conifers and shrubs: a silhouette by habit over a trunk or a few stems.
void DrawWoody(Canvas& c, Random& rng, const PlantFacts& p, const Look& look, const std::vector<uint8_t>& blooms)
{
    const int32_t longSide = std::max(c.w, c.h);
    const int32_t r = std::max(2, longSide / 22);
    const bool tree = p.kind == PlantKind::kTree || p.kind == PlantKind::kConifer;
    const Shades bark = IsBirch(p) ? kPaleBark : kBark;
    const Shape shape = CrownShape(p);
    Profile crown(c);
    const int32_t radius = c.w / 2 - r / 2;
    int32_t bottom = c.h - 1;
    if (tree) {
        switch (shape) {
        case Shape::kWeeping: bottom = c.h * 90 / 100; break;
        case Shape::kColumn: bottom = p.kind == PlantKind::kConifer ? c.h - 1 - c.h / 40 : c.h * 85 / 100; break;
        case Shape::kCone: bottom = p.kind == PlantKind::kConifer ? c.h * 92 / 100 : c.h * 80 / 100; break;
        case Shape::kSpreading: bottom = c.h * 62 / 100; break;
        case Shape::kVase: bottom = c.h * 72 / 100; break;
        default: bottom = c.h * (p.habit == "rounded" ? 64 : 70) / 100; break;
        }
    } else if (shape != Shape::kDome && shape != Shape::kFountain) {
        bottom = c.h - 1 - c.h / 12;
    }
    ShapeProfile(crown, shape, r / 2, bottom, radius);
    const int32_t span = bottom - r / 2;

    if (p.kind == PlantKind::kConifer) {
        // Tiers of drooping branches, the trunk showing below the lowest.
        Trunk(c, bottom - span / 8, std::max(1, c.w / 28), bark);
        if (shape == Shape::kCone) {
            const int32_t tiers = std::max(4, span / std::max(r * 2, 4));
            for (int32_t t = 0; t < tiers; ++t) {
                const int32_t ty = r / 2 + span * t / tiers;
                const int32_t by = std::min(bottom, r / 2 + span * (t + 1) / tiers + r);
                for (int32_t y = ty; y <= by; ++y) {
                    // Each tier as wide as the cone at its foot; the lowest spans the picture.
                    const int32_t hw = c.w / 2 * (by - r / 2) / std::max(span, 1);
                    const int32_t w = hw * (y - ty + 2) / std::max(by - ty + 2, 1);
                    for (int32_t x = crown.cx - w; x < crown.cx + w; ++x) {
                        const int32_t from = x - (crown.cx - w);
                        int32_t level = from < w * 2 / 3 ? 3 : from < w * 5 / 4 ? 2 : 1;
                        if (by - y < 2)
                            level -= 1;
                        const uint64_t n = c.Noise(x, y);
                        if (n % 4 == 0)
                            level -= 1;
                        else if (n % 9 == 0)
                            level += 1;
                        // Jagged lower edge: needles hang in tufts.
                        if (by - y < 3 && n % 3 == 0 && x > 0 && x < c.w - 1)
                            continue;
                        c.Set(x, y, look.leaves[static_cast<size_t>(std::clamp(level, 0, 3))]);
                    }
                }
            }
        } else {
            Foliage(c, rng, crown, std::max(2, r * 2 / 3), look.leaves, 100);
        }
        return;
    }

    // The woody frame.
    const int32_t forkY = bottom - span / (tree ? 4 : 3);
    const int32_t thick = tree ? std::max(1, c.w / 22) : std::max(1, c.w / 60);
    if (tree) {
        Trunk(c, forkY, thick + 1, bark);
    } else {
        // A few stems fanning out from the ground.
        for (int32_t s = -2; s <= 2; ++s)
            c.Line(c.w / 2 + s * thick, c.h - 1, c.w / 2 + s * c.w / 7, forkY, thick, thick / 2, bark[2 - (s & 1)]);
    }
    Branches(c, rng, crown, c.w / 2, forkY, tree ? thick : std::max(thick / 2, 1), bark, shape == Shape::kWeeping,
             shape == Shape::kCone || shape == Shape::kColumn || c.h > c.w);
    const auto Canes = [&] {
        if (shape != Shape::kFountain)
            return;
        // Long canes arching out over the foliage and bowing down at the sides.
        const int32_t canes = rng.Range(7, 10);
        for (int32_t i = 0; i < canes; ++i) {
            const int32_t across = i * 100 / (canes - 1);
            const int32_t tx = std::clamp(across * (c.w - 1) / 100 + rng.Range(-2, 2), 0, c.w - 1);
            const int32_t out = std::abs(across - 50);
            const int32_t ty = r + (c.h - r) * out / 80 + rng.Range(0, c.h / 10);
            const int32_t kx = c.w / 2 + (tx - c.w / 2) / 2;
            const int32_t ky = std::max(0, r / 2 - c.h / 10 + (c.h / 2) * (50 - out) / 200);
            const uint8_t colour = look.leafy ? look.leaves[static_cast<size_t>(1 + (i & 1))] : bark[2];
            c.Curve(c.w / 2 + rng.Range(-2, 2), c.h - 1, kx, ky, tx, std::min(ty, c.h - 1), 0, 0, colour);
        }
    };
    if (!look.leafy) {
        Canes();
        if (look.flowers)
            BloomDots(c, rng, crown, blooms, std::max(3, r), std::max(0, longSide / 128));
        return;
    }
    if (shape == Shape::kWeeping) {
        // Curtains of leafy whips hanging from the dome, which covers their tops.
        const int32_t hang = r / 2 + span / 4;
        for (int32_t x = 0; x < c.w; ++x) {
            if (!rng.Chance(look.density, 100))
                continue;
            const int32_t end = bottom - rng.Range(0, span / 5);
            const int32_t sway = rng.Range(0, 5);
            for (int32_t y = hang; y <= end; ++y) {
                const uint64_t n = c.Noise(x, y);
                const int32_t level = 1 + static_cast<int32_t>(n % 3) - (x > c.w * 2 / 3 ? 1 : 0);
                c.Set(x + ((y + sway) / 6 % 2), y, look.leaves[static_cast<size_t>(std::clamp(level, 0, 3))]);
            }
        }
        Profile dome(c);
        ShapeProfile(dome, Shape::kDome, r / 2, r / 2 + span * 2 / 5, radius);
        Foliage(c, rng, dome, r, look.leaves, look.density);
    } else {
        Foliage(c, rng, crown, r, look.leaves, look.density);
    }
    Canes();
    if (look.blossom) {
        // Within the crown, a little in from its edge.
        Profile inner(c);
        ShapeProfile(inner, shape, r, bottom - r / 2, radius - r / 2);
        BloomDots(c, rng, inner, blooms, std::max(2, r / 2), std::max(1, longSide / 128), true);
    } else if (look.flowers) {
        BloomDots(c, rng, crown, blooms, std::max(3, tree ? r * 3 / 4 : r), std::max(0, longSide / 128));
    }
}

// Climbers: twining stems fanning up their support, leaves in small clusters along them
// with gaps between, side shoots, and flowers among the leaves.
void DrawClimber(Canvas& c, Random& rng, const Look& look, const std::vector<uint8_t>& blooms)
{
    const int32_t longSide = std::max(c.w, c.h);
    const int32_t r = std::max(2, longSide / 28);
    const int32_t count = rng.Range(6, 8);
    const int32_t dot = std::max(0, longSide / 128);
    const uint8_t stem = kBark[look.leafy ? 1 : 2];
    // Flowers go on last, over every leaf.
    std::vector<Tip> flowers;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t across = i * 100 / (count - 1);
        const int32_t tx = r + across * (c.w - 1 - 2 * r) / 100;
        const int32_t ty = r + rng.Range(0, c.h / 6) + std::abs(across - 50) * c.h / 250;
        const int32_t x0 = c.w / 2 + rng.Range(-c.w / 16, c.w / 16);
        const int32_t steps = std::max((c.h - 1 - ty) / 2, 4);
        const int32_t amplitude = std::max(1, c.w / 24);
        const int32_t period = rng.Range(10, 16);
        const int32_t phase = rng.Range(0, period);
        const int32_t gap = std::max(2, r * 2 / 3);
        int32_t px = x0;
        int32_t py = c.h - 1;
        for (int32_t k = 1; k <= steps; ++k) {
            // Up and out, twining about the straight line with a triangle wave.
            const int32_t t = (k + phase) % period;
            const int32_t wave = amplitude * (std::abs(2 * t - period) * 2 - period) / period;
            const int32_t x = x0 + (tx - x0) * k / steps + wave * k / steps;
            const int32_t y = c.h - 1 - (c.h - 1 - ty) * k / steps;
            c.Line(px, py, x, y, k < steps / 4 ? 1 : 0, 0, stem);
            px = x;
            py = y;
            if (k % (gap * 3) == 0) {
                // A side shoot.
                const int32_t side = (k / (gap * 3)) % 2 == 0 ? -1 : 1;
                const int32_t sx = x + side * rng.Range(c.w / 10, c.w / 6);
                const int32_t sy = y - rng.Range(c.h / 30, c.h / 14);
                c.Line(x, y, sx, sy, 0, 0, stem);
                if (look.leafy && rng.Chance(look.density, 100))
                    Clump(c, sx, sy, std::max(1, r * 2 / 3), look.leaves, 0, c.h / 2, c.h / 2);
            }
            if (!look.leafy || k % gap != 0 || !rng.Chance(look.density, 100))
                continue;
            const int32_t side = (k / gap) % 2 == 0 ? -1 : 1;
            const int32_t lr = rng.Range(std::max(1, r / 2), r);
            Clump(c, x + side * lr / 2, y, lr, look.leaves, x > c.w * 2 / 3 ? 1 : 0, c.h / 2, c.h / 2);
            if (look.flowers && rng.Chance(1, 2))
                flowers.push_back({x - side * lr / 3, y - lr / 3});
        }
        if (look.leafy && (i == 0 || i == count - 1))
            Clump(c, tx, ty, r, look.leaves, 0, c.h / 2, c.h / 2);  // the outermost reach the sides
    }
    for (size_t f = 0; f < flowers.size(); ++f)
        c.Disc(flowers[f].x, flowers[f].y, dot, blooms[f % blooms.size()]);
    if (look.flowers && flowers.size() < blooms.size() * 4) {
        Profile all(c);
        ShapeProfile(all, Shape::kFan, 0, c.h - 1, c.w / 2);
        BloomDots(c, rng, all, blooms, std::max(3, r), dot);
    }
}

// Perennials, grasses, ferns, bulbs, groundcovers and annuals.
void DrawSoft(Canvas& c, Random& rng, const PlantFacts& p, const Look& look, const std::vector<uint8_t>& blooms)
{
    if (look.stub) {
        Stub(c, rng);
        return;
    }
    const int32_t longSide = std::max(c.w, c.h);
    // A plant only coming up stands lower.
    const int32_t top = look.young ? c.h * 45 / 100 : std::max(1, c.h / 32);
    const int32_t rows = c.h - 1 - top;
    const int32_t dot = std::max(0, longSide / 96);
    const std::vector<uint8_t> none;
    const std::vector<uint8_t>& flowers = look.flowers ? blooms : none;
    const Shape shape = CrownShape(p);

    if (p.kind == PlantKind::kGrass || (p.kind == PlantKind::kBulb && !look.flowers) ||
        (p.kind == PlantKind::kPerennial && p.habit == "clumping" && look.young)) {
        const int32_t count = p.kind == PlantKind::kGrass ? std::max(24, c.w / 3) : std::max(7, c.w / 12);
        const int32_t droop = p.habit == "upright" ? 40 : p.habit == "mounded" ? 90 : 70;
        const std::vector<Tip> tips =
            Blades(c, rng, top, count, droop, look.leaves, p.kind == PlantKind::kGrass ? 0 : std::max(1, c.w / 64), false);
        if (!flowers.empty()) {
            // Plumes on stalks above the blades.
            for (size_t i = 0; i < tips.size(); i += 3) {
                const int32_t x = tips[i].x + (c.w / 2 - tips[i].x) / 4;
                const int32_t y = std::max(top, tips[i].y - rows / 8);
                c.Line(c.w / 2, c.h - 1, x, y, 0, 0, look.leaves[3]);
                c.Ellipse(x, y, std::max(1, dot + 1), std::max(2, rows / 12), flowers[i / 3 % flowers.size()]);
            }
        }
        return;
    }
    if (p.kind == PlantKind::kFern) {
        const int32_t droop = p.habit == "vase" || p.habit == "upright" ? 35 : 75;
        Blades(c, rng, top, std::max(7, c.w / 12), droop, look.leaves, 0, true);
        return;
    }
    if (p.kind == PlantKind::kBulb) {
        // Strap leaves and a flower on each stalk.
        Blades(c, rng, std::max(top, c.h / 2), std::max(5, c.w / 16), 80, look.leaves, std::max(1, c.w / 64), false);
        const bool upright = p.habit == "upright";
        const int32_t stalks = upright ? rng.Range(3, 5) : rng.Range(5, 8);
        for (int32_t i = 0; i < stalks; ++i) {
            const int32_t across = i * 100 / std::max(stalks - 1, 1);
            const int32_t x = std::clamp(across * (c.w - 1) / 100, c.w / 8, c.w - 1 - c.w / 8);
            const int32_t y = (upright ? top + rows / 10 : top + rows / 2) + rng.Range(0, rows / 8);
            c.Line(c.w / 2 + rng.Range(-c.w / 16, c.w / 16), c.h - 1, x, y, 0, 0, look.leaves[1]);
            const uint8_t colour = flowers[static_cast<size_t>(i) % flowers.size()];
            const int32_t hr = std::max(1, c.w / (upright ? 12 : 10));
            if (upright)
                c.Ellipse(x, y, hr * 2 / 3, hr, colour);
            else
                c.Ellipse(x, y, std::max(1, hr / 2), hr, colour);
        }
        return;
    }

    Profile mound(c);
    const bool mat = p.kind == PlantKind::kGroundcover || p.habit == "spreading";
    if (mat)
        ShapeProfile(mound, Shape::kSpreading, top + rows / 3, c.h - 1 + rows / 3, c.w / 2);
    else if (p.habit == "upright")
        ShapeProfile(mound, Shape::kDome, top + rows * 3 / 4, c.h - 1, c.w / 2);
    else if (p.habit == "clumping" || p.habit == "arching")
        ShapeProfile(mound, Shape::kDome, top + rows * 3 / 5, c.h - 1, c.w / 2);
    else
        ShapeProfile(mound, shape == Shape::kDome ? Shape::kDome : Shape::kEllipse, top, c.h - 1 + (shape == Shape::kDome ? 0 : rows / 3), c.w / 2);
    const bool stems = p.habit == "upright" || p.habit == "clumping" || p.habit == "arching";
    const int32_t r = std::max(2, longSide / (mat || stems ? 30 : 22));

    if (stems) {
        // Stems rising out of a leafy base, topped by spikes or heads.
        const int32_t leaf = std::max(1, c.w / 20);
        const std::vector<Tip> tips = Stems(c, rng, top, std::max(5, c.w / 10), look.leaves, leaf);
        Foliage(c, rng, mound, r, look.leaves, 100);
        if (flowers.empty())
            return;
        const bool spikes = p.habit == "upright" && p.kind == PlantKind::kPerennial;
        for (size_t i = 0; i < tips.size(); ++i) {
            const uint8_t colour = flowers[i % flowers.size()];
            if (p.habit == "arching")
                Spike(c, tips[i].x, tips[i].y + 1, rows / 8, dot, colour);
            else if (spikes)
                Spike(c, tips[i].x, tips[i].y, rows / 5, dot + 1, colour);
            else
                Head(c, tips[i].x, tips[i].y, std::max(2, c.w / 16), colour, true);
        }
        return;
    }
    // Mounds and mats: leaves all over, flowers dotted on them.
    Foliage(c, rng, mound, r, look.leaves, 100);
    BloomDots(c, rng, mound, flowers, std::max(3, r), std::max(1, dot));
}

}  // namespace

// ---- Facts to pictures -----------------------------------------------------------------------

int32_t PlantPictureSide(const PlantFacts& plant)
{
    return plant.kind == PlantKind::kTree || plant.kind == PlantKind::kConifer ? 256 : 128;
}

void PlantPictureSize(const PlantFacts& plant, int32_t longSide, int32_t& width, int32_t& height)
{
    const int64_t h = Centimetres(plant.height);
    const int64_t s = Centimetres(plant.spread);
    width = height = longSide;
    // The nearer of 2:1, 1:1 and 1:2 (the boundaries at the square root of two).
    if (h * h >= 2 * s * s)
        width = longSide / 2;
    else if (2 * h * h <= s * s)
        height = longSide / 2;
}

bool BloomsIn(const PlantFacts& plant, PlantSeason season)
{
    for (int32_t m : plant.bloomMonths)
        if (m >= 1 && m <= 12 && SeasonOfMonth(m) == static_cast<int32_t>(season))
            return true;
    return false;
}

PlantSeason ShowiestSeason(const PlantFacts& plant)
{
    int32_t counts[kPlantSeasons] = {};
    for (int32_t m : plant.bloomMonths)
        if (m >= 1 && m <= 12)
            ++counts[SeasonOfMonth(m)];
    int32_t best = 0;
    for (int32_t s = 1; s < kPlantSeasons; ++s)
        if (counts[s] > counts[best])
            best = s;
    if (counts[best] > 0)
        return static_cast<PlantSeason>(best);
    if (plant.foliage == "deciduous" && !plant.autumnColour.empty())
        return PlantSeason::kFall;
    return PlantSeason::kSummer;
}

std::vector<uint8_t> BloomColourIndices(const PlantFacts& plant)
{
    std::vector<uint8_t> out;
    for (const std::string& word : plant.bloomColours)
        out.push_back(BloomIndex(word));
    return out;
}

std::vector<uint8_t> LeafColourIndices(const PlantFacts& plant)
{
    const Shades s = LeafShades(plant);
    return {s.begin(), s.end()};
}

PlantPicture DrawPlantPicture(const PlantFacts& plant, PlantSeason season, int32_t longSide)
{
    longSide = std::clamp(longSide, 16, 1024);
    PlantPicture picture;
    PlantPictureSize(plant, longSide, picture.width, picture.height);
    const uint64_t seed = Mix(NameHash(plant.botanicalName));
    Canvas canvas(picture.width, picture.height, seed);
    // The same generator for every season, so each season shows the same plant.
    Random rng(seed);
    const Look look = LookFor(plant, season);
    const std::vector<uint8_t> blooms = BloomColourIndices(plant);
    if (plant.kind == PlantKind::kClimber)
        DrawClimber(canvas, rng, look, blooms);
    else if (IsWoody(plant.kind))
        DrawWoody(canvas, rng, plant, look, blooms);
    else
        DrawSoft(canvas, rng, plant, look, blooms);
    picture.pixels = std::move(canvas.pixels);
    return picture;
}

// ---- BMP files -------------------------------------------------------------------------------

std::string EncodePlantPicture(const PlantPicture& picture, std::vector<uint8_t>& bmp)
{
    bmp.clear();
    if (picture.width < 1 || picture.height < 1 ||
        picture.pixels.size() != static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height))
        return "the picture's pixels do not match its size";
    V_Offscreen* offscreen = NewObject<V_Offscreen>();
    if (offscreen == nullptr)
        return "no memory for the picture";
    std::string error;
    if (offscreen->Create(plat::Rect{0, 0, picture.width, picture.height}, 8, nullptr) != 0)
        error = "no offscreen for the picture";
    else if (offscreen->BitsPerPixel() != 8 || offscreen->GetRowTable() == nullptr)
        error = "the pictures need the headless screen at 8 bits";
    if (error.empty()) {
        // The cube in its own order, so the bytes written are the cube indices.
        BuildColorCube();
        plat::RGBQUAD table[256] = {};
        for (int32_t i = 0; i < 216; ++i) {
            RGB48 colour;
            CubeColor(colour, i);
            table[i] = {static_cast<uint8_t>(colour.blue >> 8), static_cast<uint8_t>(colour.green >> 8),
                        static_cast<uint8_t>(colour.red >> 8), 0};
        }
        plat::Rect unused;
        const plat::HDC dc = offscreen->AcquireDC(unused);
        if (dc == nullptr || plat::SetDIBColorTable(dc, 0, 256, table) != 256)
            error = "cannot set the picture's colours";
        offscreen->ReleaseDC(dc);
    }
    if (error.empty()) {
        uint8_t** rows = offscreen->GetRowTable();
        for (int32_t y = 0; y < picture.height; ++y)
            std::copy_n(picture.pixels.begin() + static_cast<ptrdiff_t>(y) * picture.width, picture.width, rows[y]);
        V_Stream out(kStreamWriting);
        V_BmpWriter* writer = NewObject<V_BmpWriter>();
        if (writer == nullptr) {
            error = "no memory for the writer";
        } else {
            writer->Init(&out, offscreen);
            if (writer->Write(8, 0, 1) != 0)
                error = "the BMP writer failed";
            writer->Free();
        }
        int32_t length = 0;
        if (error.empty() && (out.GetLength(&length) != 0 || length <= 0))
            error = "the BMP writer wrote nothing";
        if (error.empty()) {
            bmp.resize(static_cast<size_t>(length));
            (void)out.SetMode(kStreamReading);
            if (out.ReadWriteAt(bmp.data(), length, 0) != 0) {
                bmp.clear();
                error = "cannot read the written picture back";
            }
        }
    }
    offscreen->Dispose();
    return error;
}

std::string MakePlantPictures(const PlantFacts& plant, std::vector<uint8_t> (&pictures)[kPlantPictureKinds])
{
    const int32_t side = PlantPictureSide(plant);
    for (int32_t s = 0; s < kPlantSeasons; ++s) {
        const PlantPicture picture = DrawPlantPicture(plant, static_cast<PlantSeason>(s), side);
        if (std::string error = EncodePlantPicture(picture, pictures[kPlantSpring + s]); !error.empty())
            return error;
    }
    const PlantPicture thumbnail = DrawPlantPicture(plant, ShowiestSeason(plant), kThumbnailSide);
    return EncodePlantPicture(thumbnail, pictures[kPlantThumbnail]);
}

// ---- The screen ------------------------------------------------------------------------------

PlantPictureScreen::PlantPictureScreen()
{
    if (plat::IsStarted())
        return;
    plat::StartupOptions options;
    options.backend = plat::BackendChoice::Headless;
    options.screenSize = {640, 480};
    options.screenDepth = 8;
    if (!plat::Startup(options))
        return;
    gGraphicsCaps.canBitBlt = true;
    gDirectDrawingAvailable = 0;
    CreatePaletteWindow(nullptr);
    BuildScreenList();
    started = true;
}

PlantPictureScreen::~PlantPictureScreen()
{
    if (!started)
        return;
    DisposeScreenList();
    DeletePalette();
    plat::Shutdown();
}
