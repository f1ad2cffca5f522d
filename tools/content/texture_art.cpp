// Drawing the shipped textures. Each picture is painted in 8-bit RGB on a canvas whose
// coordinates wrap, then put into the colour cube with a 4 x 4 ordered dither: the cube has
// six levels a channel, and the dither keeps soft shading from turning into bands. The
// dither's period (4) divides every side, so the wrap survives it. Skies, stretched over the
// whole window, are diffused into the cube instead.
#include "tools/content/texture_art.h"

#include <algorithm>
#include <array>

namespace {

struct Rgb {
    int32_t r = 0, g = 0, b = 0;
};

Rgb Shade(Rgb c, int32_t delta) { return {c.r + delta, c.g + delta, c.b + delta}; }
// a + (b - a) x t / 256.
Rgb Mix(Rgb a, Rgb b, int32_t t)
{
    return {a.r + (b.r - a.r) * t / 256, a.g + (b.g - a.g) * t / 256, a.b + (b.b - a.b) * t / 256};
}

int32_t Wrap(int32_t v, int32_t n)
{
    const int32_t m = v % n;
    return m < 0 ? m + n : m;
}

class Canvas {
public:
    Canvas(int32_t w, int32_t h) : width(w), height(h), rgb(static_cast<size_t>(w) * static_cast<size_t>(h)) {}
    Rgb& At(int32_t x, int32_t y)
    {
        return rgb[static_cast<size_t>(Wrap(y, height)) * static_cast<size_t>(width) + static_cast<size_t>(Wrap(x, width))];
    }
    void Fill(Rgb c) { std::fill(rgb.begin(), rgb.end(), c); }
    void Rect(int32_t x, int32_t y, int32_t w, int32_t h, Rgb c)
    {
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i)
                At(x + i, y + j) = c;
    }
    // The ellipse of radii rx, ry around (cx, cy), optionally sheared (x moves by
    // shear / 16 per row) so chips and leaves need not all lie level.
    template <class Paint>
    void Ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, int32_t shear, Paint paint)
    {
        const int32_t rx2 = std::max(rx * rx, 1), ry2 = std::max(ry * ry, 1);
        for (int32_t dy = -ry; dy <= ry; ++dy)
            for (int32_t dx = -rx; dx <= rx; ++dx) {
                // Inside when dx^2/rx^2 + dy^2/ry^2 <= 1, in integers.
                const int64_t lhs = static_cast<int64_t>(dx) * dx * ry2 + static_cast<int64_t>(dy) * dy * rx2;
                if (lhs <= static_cast<int64_t>(rx2) * ry2)
                    paint(At(cx + dx + dy * shear / 16, cy + dy), dx, dy);
            }
    }
    void Ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, int32_t shear, Rgb c)
    {
        Ellipse(cx, cy, rx, ry, shear, [&](Rgb& p, int32_t, int32_t) { p = c; });
    }

    // The cube indices of the picture, dithered.
    std::vector<uint8_t> ToCube() const
    {
        static constexpr int32_t kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
        std::vector<uint8_t> out(rgb.size());
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const Rgb& c = rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
                const int32_t t = kBayer[y & 3][x & 3];
                auto level = [t](int32_t v) {
                    v = std::clamp(v, 0, 255);
                    int32_t k = v / 51;
                    // The remainder (0..50) against the threshold scaled to 51 steps.
                    if (k < 5 && (v % 51) * 16 > t * 51 + 25)
                        ++k;
                    return 5 - k;  // level index 0 is the brightest
                };
                out[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    static_cast<uint8_t>(36 * level(c.r) + 6 * level(c.g) + level(c.b));
            }
        return out;
    }

    // The cube indices by error diffusion (Floyd and Steinberg's weights, rows run in turn
    // left and right): what one texel rounds off is carried to its neighbours, so a long
    // soft gradient keeps its mean colour on every row. An ordered dither gives a 4-row
    // period instead, which a sky stretched over a large window shows as stripes. The
    // threshold is jittered by up to half a step: on an even gradient near a level the
    // carried error would otherwise grow alike all along a row and turn a whole row over
    // at once, a stripe of its own.
    std::vector<uint8_t> ToCubeDiffused(SplitMix64& rng) const
    {
        std::vector<uint8_t> out(rgb.size());
        const auto w = static_cast<size_t>(width);
        // The error carried into this row and the next, in sixteenths of a channel step (so
        // that small errors add up instead of being rounded away), with a texel of margin
        // each side.
        std::vector<std::array<int32_t, 3>> here(w + 2), next(w + 2);
        for (int32_t y = 0; y < height; ++y) {
            const bool rightward = (y & 1) == 0;
            for (int32_t i = 0; i < width; ++i) {
                const int32_t x = rightward ? i : width - 1 - i;
                const int32_t step = rightward ? 1 : -1;
                const Rgb& c = rgb[static_cast<size_t>(y) * w + static_cast<size_t>(x)];
                const int32_t value[3] = {c.r, c.g, c.b};
                int32_t index = 0;
                for (int32_t ch = 0; ch < 3; ++ch) {
                    const size_t at = static_cast<size_t>(x + 1);
                    const int32_t want = std::clamp(value[ch] * 16 + here[at][static_cast<size_t>(ch)], 0, 255 * 16);
                    // The nearest of the six levels (51 x 16 apart), give or take the jitter.
                    const int32_t k = std::clamp((want + 408 + rng.Between(-400, 400)) / 816, 0, 5);
                    const int32_t err = want - k * 816;
                    here[static_cast<size_t>(x + 1 + step)][static_cast<size_t>(ch)] += err * 7 / 16;
                    next[static_cast<size_t>(x + 1 - step)][static_cast<size_t>(ch)] += err * 3 / 16;
                    next[at][static_cast<size_t>(ch)] += err * 5 / 16;
                    next[static_cast<size_t>(x + 1 + step)][static_cast<size_t>(ch)] += err / 16;
                    index = index * 6 + (5 - k);  // level index 0 is the brightest
                }
                out[static_cast<size_t>(y) * w + static_cast<size_t>(x)] = static_cast<uint8_t>(index);
            }
            here.swap(next);
            std::fill(next.begin(), next.end(), std::array<int32_t, 3>{});
        }
        return out;
    }

    int32_t width, height;

private:
    std::vector<Rgb> rgb;
};

// Value noise 0..255 on a lattice of cellsX x cellsY points that wraps with the picture
// (the cell counts divide the sides), smoothed with the integer form of 3t^2 - 2t^3.
std::vector<int32_t> LatticeNoise(SplitMix64& rng, int32_t w, int32_t h, int32_t cellsX, int32_t cellsY)
{
    std::vector<int32_t> lattice(static_cast<size_t>(cellsX) * static_cast<size_t>(cellsY));
    for (int32_t& v : lattice)
        v = rng.Below(256);
    auto node = [&](int32_t i, int32_t j) {
        return lattice[static_cast<size_t>(Wrap(j, cellsY)) * static_cast<size_t>(cellsX) + static_cast<size_t>(Wrap(i, cellsX))];
    };
    auto fade = [](int32_t f) { return f * f * (768 - 2 * f) / 65536; };  // f in 0..256
    const int32_t sx = w / cellsX, sy = h / cellsY;
    std::vector<int32_t> out(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t i = x / sx, j = y / sy;
            const int32_t fx = fade((x % sx) * 256 / sx), fy = fade((y % sy) * 256 / sy);
            const int32_t top = node(i, j) * (256 - fx) + node(i + 1, j) * fx;
            const int32_t bottom = node(i, j + 1) * (256 - fx) + node(i + 1, j + 1) * fx;
            out[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] = (top * (256 - fy) + bottom * fy) >> 16;
        }
    return out;
}

// Octaves of lattice noise from `cells` up, each half the weight of the one before; 0..255.
class Noise {
public:
    Noise(SplitMix64& rng, int32_t w, int32_t h, int32_t cellsX, int32_t cellsY, int32_t octaves = 3)
        : width(w), sum(static_cast<size_t>(w) * static_cast<size_t>(h), 0)
    {
        int32_t weight = 1 << (octaves - 1), total = 0;
        for (int32_t o = 0; o < octaves && cellsX <= w && cellsY <= h; ++o) {
            const std::vector<int32_t> layer = LatticeNoise(rng, w, h, cellsX, cellsY);
            for (size_t k = 0; k < sum.size(); ++k)
                sum[k] += layer[k] * weight;
            total += weight;
            weight = std::max(weight / 2, 1);
            cellsX *= 2;
            cellsY *= 2;
        }
        for (int32_t& v : sum)
            v /= std::max(total, 1);
    }
    int32_t operator()(int32_t x, int32_t y) const
    {
        const int32_t h = static_cast<int32_t>(sum.size()) / width;
        return sum[static_cast<size_t>(Wrap(y, h)) * static_cast<size_t>(width) + static_cast<size_t>(Wrap(x, width))];
    }

private:
    int32_t width;
    std::vector<int32_t> sum;
};

Rgb Pick(SplitMix64& rng, std::initializer_list<Rgb> colours)
{
    return colours.begin()[rng.Below(static_cast<int32_t>(colours.size()))];
}

// A picture laid in blocks (bricks, slabs, setts): `blockAt` names the block under each
// pixel; each block gets one colour from `colours`, varied by noise, and a joint runs where
// neighbouring pixels lie in different blocks (`thick`: two pixels wide).
template <class BlockAt>
void LayBlocks(Canvas& c, SplitMix64& rng, BlockAt blockAt, std::initializer_list<Rgb> colours, Rgb joint,
               bool thick, int32_t grain = 18)
{
    const Noise n(rng, c.width, c.height, 8, 8);
    std::vector<int64_t> ids(static_cast<size_t>(c.width) * static_cast<size_t>(c.height));
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x)
            ids[static_cast<size_t>(y) * static_cast<size_t>(c.width) + static_cast<size_t>(x)] = blockAt(x, y);
    auto id = [&](int32_t x, int32_t y) {
        return ids[static_cast<size_t>(Wrap(y, c.height)) * static_cast<size_t>(c.width) + static_cast<size_t>(Wrap(x, c.width))];
    };
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x) {
            const int64_t self = id(x, y);
            bool edge = self != id(x + 1, y) || self != id(x, y + 1);
            if (thick)
                edge = edge || self != id(x - 1, y) || self != id(x, y - 1);
            if (edge) {
                c.At(x, y) = Shade(joint, (n(x, y) - 128) / 10);
                continue;
            }
            // The block's own colour: its id seeds a small generator of its own.
            SplitMix64 block(static_cast<uint64_t>(self) * 0x9E3779B97F4A7C15ull + 17);
            Rgb base = colours.begin()[block.Below(static_cast<int32_t>(colours.size()))];
            base = Shade(base, block.Between(-14, 14));
            const int32_t speck = rng.Below(9) == 0 ? rng.Between(-18, 18) : 0;
            c.At(x, y) = Shade(base, (n(x, y) - 128) * grain / 128 + speck);
            // Light from the top left: each block's top and left rows a little lighter.
            if (self != id(x, y - 2) || self != id(x - 2, y))
                c.At(x, y) = Shade(c.At(x, y), 14);
        }
}

// Wrapped squared distance on a w x h torus.
int64_t TorusDistance2(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t w, int32_t h)
{
    int32_t dx = std::abs(ax - bx), dy = std::abs(ay - by);
    dx = std::min(dx, w - dx);
    dy = std::min(dy, h - dy);
    return static_cast<int64_t>(dx) * dx + static_cast<int64_t>(dy) * dy;
}

struct Site {
    int32_t x, y;
};

// Sites on a jittered gx x gy grid (jitter in percent of a cell).
std::vector<Site> JitteredSites(SplitMix64& rng, int32_t w, int32_t h, int32_t gx, int32_t gy, int32_t jitter)
{
    std::vector<Site> sites;
    const int32_t cw = w / gx, ch = h / gy;
    for (int32_t j = 0; j < gy; ++j)
        for (int32_t i = 0; i < gx; ++i) {
            const int32_t jx = cw * jitter / 200, jy = ch * jitter / 200;
            sites.push_back({Wrap(i * cw + cw / 2 + rng.Between(-jx, jx), w), Wrap(j * ch + ch / 2 + rng.Between(-jy, jy), h)});
        }
    return sites;
}

int64_t NearestSite(const std::vector<Site>& sites, int32_t x, int32_t y, int32_t w, int32_t h)
{
    int64_t best = -1, bestD = 0;
    for (size_t k = 0; k < sites.size(); ++k) {
        const int64_t d = TorusDistance2(x, y, sites[k].x, sites[k].y, w, h);
        if (best < 0 || d < bestD) {
            best = static_cast<int64_t>(k);
            bestD = d;
        }
    }
    return best;
}

TextureArt Finish(const std::string& name, const Canvas& c, bool lit = true)
{
    return TextureArt{name, c.width, c.height, lit, 0, c.ToCube()};
}

// The real tile widths, in centimetres, by texture: a brick 22 cm long, a deck board
// 15 cm wide, and so on.
TextureArt Sized(TextureArt art, int32_t tileCm)
{
    art.tileCm = tileCm;
    return art;
}

// ---- Ground covers ---------------------------------------------------------------------------

TextureArt Grass(const std::string& name, Rgb dark, Rgb light, int32_t blades, bool flowers)
{
    SplitMix64 rng(NameSeed(name));
    Canvas c(128, 128);
    const Noise n(rng, 128, 128, 4, 4);
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x)
            c.At(x, y) = Mix(dark, light, n(x, y));
    for (int32_t k = 0; k < blades; ++k) {
        const int32_t x = rng.Below(128), y = rng.Below(128), len = rng.Between(3, 7), lean = rng.Between(-1, 1);
        const Rgb blade = rng.Below(3) == 0 ? Shade(dark, -20) : Shade(light, rng.Between(0, 30));
        for (int32_t i = 0; i < len; ++i)
            c.At(x + lean * i / 2, y - i) = blade;
    }
    if (flowers)
        for (int32_t k = 0; k < 60; ++k) {
            const Rgb petal = Pick(rng, {{255, 255, 240}, {250, 220, 40}, {190, 120, 220}});
            const int32_t x = rng.Below(128), y = rng.Below(128);
            c.Rect(x, y, 2, 2, petal);
        }
    return Finish(name, c);
}

TextureArt Soil()
{
    SplitMix64 rng(NameSeed("Soil"));
    Canvas c(128, 128);
    const Noise n(rng, 128, 128, 8, 8);
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x)
            c.At(x, y) = Mix(Rgb{80, 48, 22}, Rgb{140, 96, 56}, n(x, y));
    for (int32_t k = 0; k < 260; ++k) {
        const int32_t x = rng.Below(128), y = rng.Below(128), r = rng.Between(1, 3);
        const int32_t d = rng.Between(-35, 25);
        c.Ellipse(x, y, r, std::max(r - 1, 1), 0, [&](Rgb& p, int32_t dx, int32_t dy) {
            p = Shade(p, d + (dx + dy < 0 ? 12 : -6));
        });
    }
    for (int32_t k = 0; k < 500; ++k)
        c.At(rng.Below(128), rng.Below(128)) = Pick(rng, {{50, 30, 15}, {170, 130, 90}, {120, 110, 100}});
    return Finish("Soil", c);
}

TextureArt BarkMulch()
{
    SplitMix64 rng(NameSeed("Bark mulch"));
    Canvas c(128, 128);
    c.Fill({55, 32, 14});
    for (int32_t k = 0; k < 700; ++k) {
        const Rgb chip = Pick(rng, {{150, 90, 45}, {120, 66, 30}, {176, 116, 66}, {96, 52, 22}, {135, 80, 40}});
        const int32_t rx = rng.Between(3, 7), ry = rng.Between(1, 2);
        const bool upright = rng.Below(2) == 0;
        const int32_t shear = rng.Between(-14, 14);
        const int32_t x = rng.Below(128), y = rng.Below(128);
        c.Ellipse(x, y, upright ? ry : rx, upright ? rx : ry, upright ? 0 : shear, [&](Rgb& p, int32_t dx, int32_t dy) {
            p = Shade(chip, (dx + dy) * -3);
        });
    }
    return Finish("Bark mulch", c);
}

TextureArt Stones(const std::string& name, int32_t count, int32_t rMin, int32_t rMax, Rgb ground,
                  std::initializer_list<Rgb> colours)
{
    SplitMix64 rng(NameSeed(name));
    Canvas c(128, 128);
    const Noise n(rng, 128, 128, 8, 8);
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x)
            c.At(x, y) = Shade(ground, (n(x, y) - 128) / 6);
    for (int32_t k = 0; k < count; ++k) {
        const Rgb stone = Shade(colours.begin()[rng.Below(static_cast<int32_t>(colours.size()))], rng.Between(-12, 12));
        const int32_t rx = rng.Between(rMin, rMax), ry = rng.Between(std::max(rMin - 1, 1), rMax);
        const int32_t x = rng.Below(128), y = rng.Below(128);
        // A shadow below and right, then the stone lit from the top left.
        c.Ellipse(x + 1, y + 1, rx, ry, 0, Shade(ground, -40));
        c.Ellipse(x, y, rx, ry, 0, [&](Rgb& p, int32_t dx, int32_t dy) {
            const int32_t light = -(dx * 24 / std::max(rx, 1) + dy * 24 / std::max(ry, 1));
            p = Shade(stone, light);
        });
    }
    return Finish(name, c);
}

TextureArt Sand()
{
    SplitMix64 rng(NameSeed("Sand"));
    Canvas c(128, 128);
    const Noise n(rng, 128, 128, 4, 16);
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x)
            c.At(x, y) = Mix(Rgb{206, 178, 120}, Rgb{240, 218, 166}, n(x, y));
    for (int32_t k = 0; k < 1200; ++k)
        c.At(rng.Below(128), rng.Below(128)) = Pick(rng, {{170, 140, 90}, {250, 240, 210}, {190, 160, 110}});
    return Finish("Sand", c);
}

TextureArt Water()
{
    SplitMix64 rng(NameSeed("Water"));
    Canvas c(128, 128);
    const Noise body(rng, 128, 128, 2, 4);
    const Noise ripple(rng, 128, 128, 4, 16, 2);
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x) {
            Rgb p = Mix(Rgb{18, 62, 130}, Rgb{46, 110, 170}, body(x, y));
            const int32_t r = ripple(x, y);
            // Narrow bands of the ripple field are the wave crests catching the sky.
            if (r % 32 < 3)
                p = Rgb{150, 196, 228};
            else if (r % 32 < 6)
                p = Shade(p, 28);
            c.At(x, y) = p;
        }
    for (int32_t k = 0; k < 40; ++k)
        c.At(rng.Below(128), rng.Below(128)) = Rgb{235, 250, 255};
    return Finish("Water", c);
}

TextureArt Concrete(const std::string& name, Rgb base, int32_t spread)
{
    SplitMix64 rng(NameSeed(name));
    Canvas c(128, 128);
    const Noise n(rng, 128, 128, 8, 8);
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x)
            c.At(x, y) = Shade(base, (n(x, y) - 128) * spread / 128 + (rng.Below(6) == 0 ? rng.Between(-16, 16) : 0));
    return Finish(name, c);
}

TextureArt Hedge()
{
    SplitMix64 rng(NameSeed("Hedge"));
    Canvas c(128, 128);
    c.Fill({22, 52, 18});
    for (int32_t k = 0; k < 1500; ++k) {
        const Rgb leaf = Pick(rng, {{40, 100, 30}, {60, 130, 40}, {30, 82, 24}, {84, 146, 52}, {50, 116, 36}});
        const bool upright = rng.Below(2) == 0;
        const int32_t x = rng.Below(128), y = rng.Below(128);
        c.Ellipse(x, y, upright ? 1 : 3, upright ? 3 : 1, rng.Between(-10, 10), [&](Rgb& p, int32_t dx, int32_t dy) {
            p = Shade(leaf, (dx + dy < 0) ? 18 : 0);
        });
    }
    return Finish("Hedge", c);
}

// Boards of `boardPx` across, running along x (or along y when `upright`), with a grain.
TextureArt Boards(const std::string& name, int32_t boardPx, bool upright, std::initializer_list<Rgb> woods, Rgb gap,
                  bool screws)
{
    SplitMix64 rng(NameSeed(name));
    Canvas c(128, 128);
    // Grain: long along the board, fine across it.
    const Noise grain(rng, 128, 128, upright ? 32 : 2, upright ? 2 : 32, 2);
    const int32_t boards = 128 / boardPx;
    for (int32_t b = 0; b < boards; ++b) {
        const Rgb wood = Shade(woods.begin()[rng.Below(static_cast<int32_t>(woods.size()))], rng.Between(-10, 10));
        const int32_t joint = rng.Below(128);
        for (int32_t along = 0; along < 128; ++along)
            for (int32_t across = 0; across < boardPx; ++across) {
                const int32_t x = upright ? b * boardPx + across : along;
                const int32_t y = upright ? along : b * boardPx + across;
                Rgb p = Shade(wood, (grain(x, y) - 128) * 40 / 128);
                if (across == boardPx - 1 || (!upright && along == joint))
                    p = gap;
                else if (across == 0)
                    p = Shade(p, 18);
                c.At(x, y) = p;
            }
        if (screws) {
            for (const int32_t at : {joint - 3, joint + 3}) {
                c.At(upright ? b * boardPx + 3 : at, upright ? at : b * boardPx + 3) = Rgb{60, 55, 50};
                c.At(upright ? b * boardPx + boardPx - 4 : at, upright ? at : b * boardPx + boardPx - 4) = Rgb{60, 55, 50};
            }
        }
    }
    return Finish(name, c);
}

TextureArt RedBrick()
{
    SplitMix64 rng(NameSeed("Red brick"));
    Canvas c(128, 128);
    LayBlocks(
        c, rng,
        [](int32_t x, int32_t y) {
            const int32_t row = y / 16;
            const int32_t col = Wrap(x + (row % 2) * 16, 128) / 32;
            return static_cast<int64_t>(row * 64 + col);
        },
        {{150, 52, 30}, {176, 64, 36}, {130, 46, 34}, {186, 90, 52}, {160, 60, 44}}, Rgb{196, 188, 172}, true);
    return Finish("Red brick", c);
}

TextureArt StoneWall()
{
    SplitMix64 rng(NameSeed("Stone wall"));
    Canvas c(128, 128);
    // Courses of random heights that add up to the side; stones of random lengths in each.
    std::vector<int32_t> courseTop;
    for (int32_t y = 0; y < 128;) {
        courseTop.push_back(y);
        y += 128 - y < 28 ? 128 - y : rng.Between(12, 20);
    }
    std::vector<std::vector<int32_t>> cuts(courseTop.size());
    for (size_t k = 0; k < courseTop.size(); ++k) {
        const int32_t start = rng.Below(128);
        for (int32_t x = 0; x < 128;) {
            cuts[k].push_back(Wrap(start + x, 128));
            x += 128 - x < 22 ? 128 - x : rng.Between(14, 34);
        }
        std::sort(cuts[k].begin(), cuts[k].end());
    }
    LayBlocks(
        c, rng,
        [&](int32_t x, int32_t y) {
            size_t course = 0;
            while (course + 1 < courseTop.size() && courseTop[course + 1] <= y)
                ++course;
            const std::vector<int32_t>& cut = cuts[course];
            // The stone is the last cut at or left of x; before the first cut, the last (wrapped).
            int32_t stone = static_cast<int32_t>(cut.size()) - 1;
            for (int32_t s = 0; s < static_cast<int32_t>(cut.size()); ++s)
                if (cut[static_cast<size_t>(s)] <= x)
                    stone = s;
            return static_cast<int64_t>(course * 100 + static_cast<size_t>(stone) + 5000);
        },
        {{150, 146, 136}, {176, 168, 150}, {128, 124, 118}, {190, 178, 150}, {112, 108, 102}}, Rgb{84, 80, 74}, true,
        30);
    return Finish("Stone wall", c);
}

TextureArt PavingSlabs(const std::string& name, int32_t slab, std::initializer_list<Rgb> colours, Rgb joint)
{
    SplitMix64 rng(NameSeed(name));
    Canvas c(128, 128);
    const int32_t per = 128 / slab;
    LayBlocks(
        c, rng, [&](int32_t x, int32_t y) { return static_cast<int64_t>((y / slab) * per + x / slab + 7000); }, colours,
        joint, slab >= 32);
    return Finish(name, c);
}

TextureArt Irregular(const std::string& name, int32_t grid, int32_t jitter, std::initializer_list<Rgb> colours,
                     Rgb joint, bool thick)
{
    SplitMix64 rng(NameSeed(name));
    Canvas c(128, 128);
    const std::vector<Site> sites = JitteredSites(rng, 128, 128, grid, grid, jitter);
    LayBlocks(
        c, rng, [&](int32_t x, int32_t y) { return NearestSite(sites, x, y, 128, 128) + 9000; }, colours, joint,
        thick, 24);
    return Finish(name, c);
}

TextureArt RoofTiles(const std::string& name, int32_t tileW, int32_t tileH, std::initializer_list<Rgb> colours,
                     Rgb gap, bool curved)
{
    SplitMix64 rng(NameSeed(name));
    Canvas c(128, 128);
    const Noise n(rng, 128, 128, 8, 8);
    const int32_t rows = 128 / tileH, cols = 128 / tileW;
    for (int32_t row = 0; row < rows; ++row)
        for (int32_t col = 0; col < cols; ++col) {
            SplitMix64 block(static_cast<uint64_t>(row * 131 + col + 1) * 0x2545F4914F6CDD1Dull);
            const Rgb base = Shade(colours.begin()[block.Below(static_cast<int32_t>(colours.size()))], block.Between(-12, 12));
            const int32_t left = col * tileW + (row % 2) * (tileW / 2);
            for (int32_t ly = 0; ly < tileH; ++ly)
                for (int32_t lx = 0; lx < tileW; ++lx) {
                    const int32_t x = left + lx, y = row * tileH + ly;
                    // Each course lies in the shadow of the one above at its top; its
                    // lower edge is rounded on a curved tile.
                    Rgb p = Shade(base, (n(x, y) - 128) / 8 + (ly - tileH / 2) * 36 / tileH);
                    if (curved) {
                        const int32_t m = lx - tileW / 2;
                        p = Shade(p, -std::abs(m) * 30 / tileW + 8);
                        // The corners of the lower edge curve up: shadow shows there.
                        const int32_t lift = m * m * 4 / (tileW * tileW / 4);
                        if (ly > tileH - 1 - lift)
                            p = Shade(gap, 10);
                    }
                    if (lx == tileW - 1 || ly == tileH - 1)
                        p = gap;
                    c.At(x, y) = p;
                }
        }
    return Finish(name, c);
}

TextureArt Glass()
{
    Canvas c(128, 128);
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x) {
            Rgb p = Mix(Rgb{170, 208, 214}, Rgb{205, 232, 236}, (x + y) % 128 * 2);
            // Reflections: two bright diagonal streaks per pane.
            const int32_t d = Wrap(x + y, 64);
            if (d < 3 || (d > 9 && d < 12))
                p = Rgb{240, 252, 252};
            c.At(x, y) = p;
        }
    // The glazing bars around each of four panes.
    for (int32_t k = 0; k < 128; ++k)
        for (int32_t w = 0; w < 3; ++w) {
            c.At(k, w) = c.At(w, k) = Rgb{226, 228, 226};
            c.At(k, 64 + w) = c.At(64 + w, k) = Rgb{226, 228, 226};
        }
    return Finish("Glass", c);
}

TextureArt Canvas_()
{
    SplitMix64 rng(NameSeed("Canvas"));
    Canvas c(128, 128);
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 0; x < 128; ++x) {
            Rgb p = (x / 16) % 2 == 0 ? Rgb{236, 228, 204} : Rgb{40, 110, 70};
            // The weave: alternate threads a shade apart.
            if ((x + y) % 2 == 0)
                p = Shade(p, -10);
            c.At(x, y) = Shade(p, rng.Below(8) == 0 ? -8 : 0);
        }
    return Finish("Canvas", c);
}

// ---- Paving patterns -------------------------------------------------------------------------

// 2:1 bricks of u x 2u laid at right angles to each other in steps: in cells of u, a cell
// belongs by (y - x) mod 4 to the left or right half of a brick lying along x, or the upper or
// lower half of one standing along y. The pattern repeats every 4u both ways.
int64_t HerringboneBlock(int32_t x, int32_t y, int32_t u, int32_t cells)
{
    const int32_t cx = x / u, cy = y / u;
    switch (Wrap(cy - cx, 4)) {
    case 0: return 1000 + Wrap(cy, cells) * 64 + Wrap(cx, cells);
    case 3: return 1000 + Wrap(cy, cells) * 64 + Wrap(cx - 1, cells);
    case 1: return 9000 + Wrap(cy, cells) * 64 + Wrap(cx, cells);
    default: return 9000 + Wrap(cy - 1, cells) * 64 + Wrap(cx, cells);
    }
}

// Squares of 2u, alternately two bricks along x and two along y.
int64_t BasketweaveBlock(int32_t x, int32_t y, int32_t u)
{
    const int32_t bx = x / (2 * u), by = y / (2 * u);
    const bool along = (bx + by) % 2 == 0;
    const int32_t half = along ? (y % (2 * u)) / u : (x % (2 * u)) / u;
    return (by * 64 + bx) * 2 + half;
}

TextureArt Hexagons(const std::string& name, std::initializer_list<Rgb> colours, Rgb joint)
{
    SplitMix64 rng(NameSeed(name));
    Canvas c(128, 128);
    // Rows of sites 16 apart, every other row shifted half a step: nearest-site cells of such
    // a lattice are near-regular hexagons, and 128 holds whole rows and columns of it.
    std::vector<Site> sites;
    for (int32_t row = 0; row < 8; ++row)
        for (int32_t col = 0; col < 8; ++col)
            sites.push_back({col * 16 + (row % 2) * 8, row * 16});
    LayBlocks(
        c, rng, [&](int32_t x, int32_t y) { return NearestSite(sites, x, y, 128, 128) + 300; }, colours, joint, false);
    return Finish(name, c);
}

TextureArt Herringbone()
{
    SplitMix64 rng(NameSeed("Herringbone brick"));
    Canvas c(128, 128);
    LayBlocks(
        c, rng, [](int32_t x, int32_t y) { return HerringboneBlock(x, y, 8, 16); },
        {{160, 60, 36}, {180, 84, 50}, {140, 52, 40}, {196, 110, 70}}, Rgb{170, 160, 140}, false);
    return Finish("Herringbone brick", c);
}

TextureArt Basketweave()
{
    SplitMix64 rng(NameSeed("Basketweave brick"));
    Canvas c(128, 128);
    LayBlocks(
        c, rng, [](int32_t x, int32_t y) { return BasketweaveBlock(x, y, 8); },
        {{150, 70, 44}, {170, 92, 56}, {128, 60, 40}, {186, 120, 80}}, Rgb{164, 156, 140}, false);
    return Finish("Basketweave brick", c);
}

TextureArt BlockPaving()
{
    SplitMix64 rng(NameSeed("Block paving"));
    Canvas c(128, 128);
    LayBlocks(
        c, rng,
        [](int32_t x, int32_t y) {
            const int32_t row = y / 8;
            return static_cast<int64_t>(row * 64 + Wrap(x + (row % 2) * 8, 128) / 16);
        },
        {{112, 108, 104}, {80, 78, 76}, {140, 134, 126}, {150, 80, 60}}, Rgb{60, 58, 54}, false);
    return Finish("Block paving", c);
}

TextureArt Setts()
{
    SplitMix64 rng(NameSeed("Granite setts"));
    Canvas c(128, 128);
    LayBlocks(
        c, rng,
        [](int32_t x, int32_t y) {
            const int32_t row = y / 16;
            return static_cast<int64_t>(row * 64 + Wrap(x + (row % 2) * 8, 128) / 16);
        },
        {{120, 118, 122}, {150, 146, 150}, {100, 96, 100}, {166, 156, 150}}, Rgb{56, 54, 50}, true, 30);
    return Finish("Granite setts", c);
}

// ---- Skies -----------------------------------------------------------------------------------

// A sky from the zenith (row 0) to the horizon (last row): `ramp` gives the colour at each
// height as stops spread evenly; clouds where the noise passes `cover`. The sky card is
// stretched over the whole Walk View, so the picture is large enough that a texel covers
// no more than about 3 pixels of a 1280 x 800 window, and it is diffused into the cube,
// not ordered-dithered (see ToCubeDiffused).
TextureArt Sky(const std::string& name, std::initializer_list<Rgb> ramp, int32_t cover, Rgb cloudLit, Rgb cloudShade)
{
    SplitMix64 rng(NameSeed(name));
    const int32_t w = 512, h = 256;
    Canvas c(w, h);
    const Noise clouds(rng, w, h, 8, 4, 4);
    const int32_t stops = static_cast<int32_t>(ramp.size()) - 1;
    for (int32_t y = 0; y < h; ++y) {
        const int32_t at = y * stops * 256 / (h - 1);
        const int32_t k = std::min(at / 256, stops - 1);
        const Rgb sky = Mix(ramp.begin()[k], ramp.begin()[k + 1], at - k * 256);
        for (int32_t x = 0; x < w; ++x) {
            Rgb p = sky;
            const int32_t v = clouds(x, y);
            if (cover < 256 && v > cover) {
                // Thicker cloud is lit on top and darker underneath.
                const int32_t depth = std::min((v - cover) * 256 / std::max(256 - cover, 1) * 2, 256);
                const int32_t under = clouds(x, y - 6) < v ? 90 : 0;
                p = Mix(sky, Mix(cloudLit, cloudShade, under + (256 - depth) / 3), std::min(depth + 60, 256));
            }
            c.At(x, y) = p;
        }
    }
    return TextureArt{name, c.width, c.height, false, 0, c.ToCubeDiffused(rng)};
}

}  // namespace

uint64_t NameSeed(std::string_view text)
{
    uint64_t h = 0xCBF29CE484222325ull;
    for (const char ch : text) {
        h ^= static_cast<uint8_t>(ch);
        h *= 0x100000001B3ull;
    }
    return h;
}

uint8_t NearestCubeIndex(int32_t r, int32_t g, int32_t b)
{
    auto level = [](int32_t v) {
        v = std::clamp(v, 0, 255);
        return v >= 230 ? 0 : v >= 178 ? 1 : v >= 128 ? 2 : v >= 77 ? 3 : v >= 26 ? 4 : 5;
    };
    return static_cast<uint8_t>(36 * level(r) + 6 * level(g) + level(b));
}

CubeRgb CubeIndexColour(uint8_t index)
{
    const int32_t i = std::min<int32_t>(index, 215);
    return {255 - 51 * (i / 36), 255 - 51 * (i / 6 % 6), 255 - 51 * (i % 6)};
}

std::vector<TextureArt> GardenTextures()
{
    std::vector<TextureArt> out;
    out.push_back(Sized(Grass("Grass", {34, 96, 22}, {96, 156, 44}, 1600, false), 100));
    out.push_back(Sized(Grass("Meadow", {70, 110, 30}, {150, 170, 60}, 1300, true), 100));
    out.push_back(Sized(Soil(), 100));
    out.push_back(Sized(BarkMulch(), 60));
    out.push_back(Sized(Stones("Gravel", 1100, 1, 3, {100, 96, 88},
                         {{170, 166, 156}, {206, 200, 186}, {128, 124, 118}, {190, 176, 150}, {150, 140, 126}}), 50));
    out.push_back(Sized(Stones("Pebbles", 150, 4, 8, {78, 74, 66},
                         {{190, 180, 160}, {150, 146, 140}, {210, 200, 186}, {120, 110, 100}, {170, 150, 120}}), 80));
    out.push_back(Sized(Sand(), 100));
    out.push_back(Sized(RedBrick(), 90));
    out.push_back(Sized(StoneWall(), 150));
    out.push_back(Sized(PavingSlabs("Paving", 64, {{196, 186, 162}, {206, 198, 178}, {184, 174, 152}}, Rgb{120, 114, 104}), 120));
    out.push_back(Sized(Irregular("Flagstones", 5, 80, {{170, 160, 140}, {150, 146, 136}, {190, 176, 150}, {136, 128, 116}},
                            Rgb{70, 66, 58}, true), 200));
    out.push_back(Sized(Boards("Decking", 16, false, {{160, 100, 56}, {176, 116, 66}, {146, 90, 50}}, Rgb{44, 28, 14}, true), 120));
    out.push_back(Sized(RoofTiles("Roof tiles", 16, 16, {{190, 82, 44}, {170, 70, 40}, {204, 100, 56}}, Rgb{80, 36, 20}, true), 160));
    out.push_back(Sized(RoofTiles("Slate", 32, 16, {{76, 80, 92}, {90, 94, 104}, {66, 70, 80}}, Rgb{36, 38, 44}, false), 200));
    out.push_back(Sized(Water(), 200));
    out.push_back(Sized(Concrete("Concrete", {170, 170, 164}, 22), 100));
    out.push_back(Sized(Hedge(), 80));
    out.push_back(Sized(Boards("Fence boards", 16, true, {{150, 112, 72}, {136, 100, 64}, {164, 124, 84}}, Rgb{52, 38, 24}, false), 120));
    out.push_back(Sized(Glass(), 150));
    out.push_back(Sized(Concrete("Render", {236, 226, 202}, 12), 100));
    out.push_back(Sized(Irregular("Cobbles", 10, 40, {{130, 126, 120}, {160, 152, 140}, {110, 106, 104}, {150, 136, 120}},
                            Rgb{58, 54, 48}, false), 100));
    out.push_back(Sized(Canvas_(), 100));
    return out;
}

std::vector<TextureArt> PavingTextures()
{
    std::vector<TextureArt> out;
    out.push_back(Sized(Herringbone(), 160));
    out.push_back(Sized(Basketweave(), 160));
    out.push_back(Sized(BlockPaving(), 160));
    out.push_back(Sized(Setts(), 80));
    out.push_back(Sized(PavingSlabs("Square slabs", 32, {{190, 184, 170}, {170, 166, 156}, {206, 196, 176}}, Rgb{110, 106, 98}), 180));
    out.push_back(Sized(Irregular("Crazy paving", 6, 90, {{200, 186, 156}, {176, 166, 146}, {186, 170, 140}, {160, 150, 136}},
                            Rgb{96, 90, 80}, true), 200));
    out.push_back(Sized(Hexagons("Hexagon tiles", {{130, 126, 120}, {150, 146, 140}, {116, 112, 110}}, Rgb{70, 66, 60}), 160));
    out.push_back(Sized(PavingSlabs("Terracotta tiles", 16, {{196, 100, 56}, {180, 90, 50}, {210, 120, 70}}, Rgb{226, 214, 190}), 240));
    return out;
}

std::vector<TextureArt> SkyTextures()
{
    std::vector<TextureArt> out;
    out.push_back(Sky("Overcast", {{140, 142, 150}, {176, 178, 184}, {206, 206, 210}}, 60, {220, 220, 224},
                      {116, 118, 126}));
    out.push_back(Sky("Partly cloudy", {{50, 110, 204}, {110, 160, 226}, {186, 214, 240}}, 138, {255, 255, 255},
                      {170, 176, 190}));
    out.push_back(Sky("Sunny", {{26, 80, 196}, {70, 136, 226}, {176, 214, 246}}, 256, {255, 255, 255}, {255, 255, 255}));
    out.push_back(Sky("Sunset", {{36, 30, 86}, {120, 56, 110}, {220, 90, 60}, {255, 176, 60}}, 170, {250, 130, 90},
                      {70, 40, 80}));
    return out;
}
