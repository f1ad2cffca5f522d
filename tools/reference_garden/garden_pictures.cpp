// Paints the garden's pictures straight into cube indices. Every tile is periodic in its
// own size (its noise cells divide the side and wrap), so the repeats on a long path or
// the ground show no seams.
#include "tools/reference_garden/garden_pictures.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "framework/pixmap.h"

namespace reference_garden {

namespace {

// A colour of brightness levels 0 (none) to 5 (full) per channel. The cube counts its
// levels down from full (index 36 r + 6 g + b), so index 0 is white: no painted pixel of
// a plant may be white, which the levels below never reach.
struct Level {
    int32_t r, g, b;
};

uint8_t Cube(Level c)
{
    const auto down = [](int32_t v) { return 5 - std::clamp(v, 0, 5); };
    return static_cast<uint8_t>(36 * down(c.r) + 6 * down(c.g) + down(c.b));
}

Level Darker(Level c, int32_t by) { return Level{c.r - by, c.g - by, c.b - by}; }

uint32_t Hash(int32_t x, int32_t y, uint32_t seed)
{
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

using Rows = uint8_t* const*;

// ---- Ground tiles (64 x 64) ------------------------------------------------------------------

void PaintLawn(Rows rows, int32_t w, int32_t h)
{
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t n = Hash(x, y, 1);
            const uint32_t patch = Hash(x / 8, y / 8, 2) % 4;  // drier and lusher patches
            Level c{0, 3, 0};
            if (patch == 0)
                c = {1, 3, 0};
            else if (patch == 3)
                c = {0, 3, 1};
            if (n % 5 == 0)
                c = Darker(c, 1);  // the shade between blades
            else if (n % 11 == 0)
                c.g += 1;
            rows[y][x] = Cube(c);
        }
    }
}

void PaintGravel(Rows rows, int32_t w, int32_t h)
{
    constexpr int32_t kCell = 8;
    const int32_t cellsX = w / kCell, cellsY = h / kCell;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            Level c = Hash(x, y, 3) % 3 == 0 ? Level{1, 1, 1} : Level{2, 2, 1};  // the grit between
            // The nearest pebble of this and the eight cells around (wrapping at the edges).
            for (int32_t j = -1; j <= 1; ++j) {
                for (int32_t i = -1; i <= 1; ++i) {
                    const int32_t cx = (x / kCell + i + cellsX) % cellsX, cy = (y / kCell + j + cellsY) % cellsY;
                    const uint32_t p = Hash(cx, cy, 4);
                    const int32_t px = cx * kCell + 1 + static_cast<int32_t>(p % 6);
                    const int32_t py = cy * kCell + 1 + static_cast<int32_t>((p >> 4) % 6);
                    const int32_t radius = 2 + static_cast<int32_t>((p >> 8) % 3);
                    int32_t dx = x - px, dy = y - py;
                    dx = (dx + w + w / 2) % w - w / 2;
                    dy = (dy + h + h / 2) % h - h / 2;
                    if (dx * dx + dy * dy <= radius * radius) {
                        const int32_t tone = 3 + static_cast<int32_t>((p >> 12) % 2);
                        c = Level{tone, tone, tone - static_cast<int32_t>((p >> 16) % 2)};
                        if (dx + dy > radius / 2)
                            c = Darker(c, 1);  // the lower right of each pebble in shadow
                    }
                }
            }
            rows[y][x] = Cube(c);
        }
    }
}

void PaintFlagstones(Rows rows, int32_t w, int32_t h)
{
    constexpr int32_t kSlab = 32;
    for (int32_t y = 0; y < h; ++y) {
        const int32_t row = y / kSlab;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t along = (x + (row % 2) * (kSlab / 2)) % w;
            Level c{1, 1, 1};  // the joints
            if (along % kSlab >= 2 && y % kSlab >= 2) {
                const uint32_t slab = Hash(along / kSlab, row, 5);
                const int32_t tone = 3 + static_cast<int32_t>(slab % 3) / 2;
                c = Level{tone, tone - static_cast<int32_t>((slab >> 4) % 2), tone - 1};
                if (Hash(x, y, 6) % 9 == 0)
                    c = Darker(c, 1);
            }
            rows[y][x] = Cube(c);
        }
    }
}

void PaintBrick(Rows rows, int32_t w, int32_t h)
{
    constexpr int32_t kCourse = 8, kLength = 16;
    for (int32_t y = 0; y < h; ++y) {
        const int32_t course = y / kCourse;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t along = (x + (course % 2) * (kLength / 2)) % w;
            Level c{4, 4, 3};  // mortar
            if (y % kCourse != kCourse - 1 && along % kLength != kLength - 1) {
                const uint32_t brick = Hash(along / kLength, course, 7);
                c = Level{3 + static_cast<int32_t>(brick % 2), 1 + static_cast<int32_t>((brick >> 4) % 2),
                          static_cast<int32_t>((brick >> 8) % 2)};
                if (Hash(x, y, 8) % 7 == 0)
                    c = Darker(c, 1);
            }
            rows[y][x] = Cube(c);
        }
    }
}

// ---- Plants (64 x 128, standing on the bottom row) ------------------------------------------

enum class Crown { Round, Cone, Mound };

struct Plant {
    Level trunk;
    bool trunkMarked;  // dark marks across the bark
    int32_t trunkHalf;
    int32_t trunkTop;  // row where the trunk starts; h for none
    Crown crown;
    int32_t cx, cy, rx, ry;
    std::array<Level, 3> leaves;
    Level blossom;  // r < 0: none
    uint32_t seed;
};

bool InCrown(const Plant& p, int32_t x, int32_t y)
{
    // A ragged edge: the reach varies by 4-pixel cells between 13/16 and the full radius.
    const int64_t reach = 13 + Hash(x / 4, y / 4, p.seed) % 4;
    switch (p.crown) {
    case Crown::Round:
    case Crown::Mound: {
        const int64_t dx = x - p.cx, dy = y - p.cy, rx = p.rx, ry = p.ry;
        return (dx * dx * ry * ry + dy * dy * rx * rx) * 16 <= rx * rx * ry * ry * reach;
    }
    case Crown::Cone: {
        if (y < p.cy - p.ry || y > p.cy + p.ry)
            return false;
        // Tiers of 20 rows, each widest at its foot.
        const int32_t down = y - (p.cy - p.ry);
        const int32_t half = p.rx * down / (2 * p.ry) - (20 - down % 20) / 3;
        return std::abs(x - p.cx) * 16 <= half * reach;
    }
    }
    return false;
}

void PaintPlant(const Plant& p, Rows rows, int32_t w, int32_t h)
{
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t index = 0;  // the background, left out when drawn
            if (y >= p.trunkTop && std::abs(x - w / 2) <= p.trunkHalf) {
                Level c = p.trunk;
                if (p.trunkMarked && Hash(x, y / 3, p.seed + 1) % 5 == 0)
                    c = Level{1, 1, 1};
                else if (x - w / 2 == p.trunkHalf)
                    c = Darker(c, 1);
                index = Cube(c);
            }
            if (InCrown(p, x, y) && Hash(x, y, p.seed + 2) % 17 != 0) {  // a few gaps between leaves
                Level c = p.leaves[Hash(x / 3, y / 3, p.seed + 3) % 3];
                if (p.blossom.r >= 0 && Hash(x / 3, y / 3, p.seed + 4) % 7 == 0)
                    c = p.blossom;
                index = Cube(c);
            }
            rows[y][x] = index;
        }
    }
}

constexpr Level kBark{2, 1, 0};
constexpr Level kNoBlossom{-1, 0, 0};

const Plant kOak{kBark, false, 4, 70, Crown::Round, 32, 46, 30, 44, {{{0, 2, 0}, {1, 3, 0}, {0, 3, 1}}}, kNoBlossom, 11};
const Plant kBirch{{4, 4, 4}, true, 3, 40, Crown::Round, 32, 40, 22, 38, {{{2, 4, 1}, {1, 3, 0}, {2, 3, 0}}}, kNoBlossom, 21};
const Plant kMaple{kBark, false, 4, 80, Crown::Round, 32, 50, 31, 46, {{{5, 2, 0}, {4, 1, 0}, {5, 3, 0}}}, kNoBlossom, 31};
const Plant kPine{{1, 1, 0}, false, 3, 100, Crown::Cone, 32, 56, 30, 52, {{{0, 2, 1}, {0, 1, 0}, {1, 2, 1}}}, kNoBlossom, 41};
const Plant kRose{kBark, false, 0, 128, Crown::Mound, 32, 100, 30, 28, {{{0, 2, 0}, {1, 3, 0}, {0, 3, 0}}}, {5, 0, 1}, 51};

struct Entry {
    std::string_view name;
    PictureSettings settings;
    void (*paint)(Rows, int32_t, int32_t);
};

const Entry kPictures[] = {
    {"Lawn", {64, 64, 2, false}, PaintLawn},
    {"Gravel", {64, 64, 1, false}, PaintGravel},
    {"Flagstones", {64, 64, 2, false}, PaintFlagstones},
    {"Brick", {64, 64, 1, false}, PaintBrick},
    {"Oak", {64, 128, 0, true}, [](Rows r, int32_t w, int32_t h) { PaintPlant(kOak, r, w, h); }},
    {"Birch", {64, 128, 0, true}, [](Rows r, int32_t w, int32_t h) { PaintPlant(kBirch, r, w, h); }},
    {"Maple", {64, 128, 0, true}, [](Rows r, int32_t w, int32_t h) { PaintPlant(kMaple, r, w, h); }},
    {"Pine", {64, 128, 0, true}, [](Rows r, int32_t w, int32_t h) { PaintPlant(kPine, r, w, h); }},
    {"Rose", {64, 128, 0, true}, [](Rows r, int32_t w, int32_t h) { PaintPlant(kRose, r, w, h); }},
};

const Entry* Find(std::string_view name)
{
    for (const Entry& e : kPictures)
        if (e.name == name)
            return &e;
    return nullptr;
}

}  // namespace

PictureSettings PictureFor(std::string_view name)
{
    const Entry* e = Find(name);
    return e != nullptr ? e->settings : PictureSettings{};
}

V_Pixmap* PaintPicture(std::string_view name)
{
    const Entry* e = Find(name);
    if (e == nullptr)
        return nullptr;
    V_Pixmap* pixmap = NewObject<V_Pixmap>();
    if (pixmap == nullptr)
        return nullptr;
    if (pixmap->Create(plat::Rect{0, 0, e->settings.width, e->settings.height}, 8) != 0 ||
        pixmap->GetRowTable() == nullptr) {
        pixmap->Dispose();
        return nullptr;
    }
    e->paint(pixmap->GetRowTable(), e->settings.width, e->settings.height);
    return pixmap;
}

}  // namespace reference_garden
