// Draws the colour palette's pictures (our own artwork, made from code) and turns them
// into the source file that builds them into the program.
//   yd_palettegen -o <folder>                       writes 128, 129, 130, 8131 and 8132.bmp
//   yd_palettegen -embed -o <file.cpp> <n.bmp>...   the images as arrays, numbered by name
// 128 and 129 are the swatch's frame (16 colours and black and white), 130 its mask (white
// where the colour shows through), 8131 the grey ramp of black-and-white screens (16 cells
// of 18 by 49) and 8132 the 36 by 11 spectrum of 16-colour screens (cells of 8 by 8),
// both dithered from the colours the palette draws on deeper screens.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;  // 0..255
};

// The sixteen colours of the 4-bit pictures (the usual VGA set).
const Rgb kSixteen[16] = {
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},   {0, 0, 128},   {128, 0, 128},
    {0, 128, 128},   {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};
constexpr int kBlack = 0, kGrey = 8, kSilver = 7, kWhite = 15;

// A picture of palette indexes (0..15; 1-bit pictures use 0 and 1).
struct Indexed {
    int w, h;
    std::vector<uint8_t> px;
    Indexed(int width, int height, int fill) : w(width), h(height), px(static_cast<size_t>(width * height), static_cast<uint8_t>(fill)) {}
    void Set(int x, int y, int c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(c);
    }
    void Fill(int l, int t, int r, int b, int c)
    {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) Set(x, y, c);
    }
};

// The spectrum's colours (16-bit channels). Twin of V_ColorPalettePane::GetSpectrumColor
// (editors/color_palette.cpp): change both together.
Rgb SpectrumColor(int c, int r, int columns)
{
    if (columns == 16) return Rgb{c * 4369, c * 4369, c * 4369};
    static const int kLevels[6] = {0, 16384, 32768, 49152, 57344, 65535};
    if (r < 6) return Rgb{kLevels[c % 6], kLevels[c / 6], kLevels[r]};
    if (r == 6) return Rgb{c * 1872, c * 1872, c * 1872};
    if (r <= 9) {
        const int main = c <= 17 ? 3640 * (c + 1) : 65535;
        const int other = c <= 17 ? 0 : 3449 * c - 58633;
        if (r == 7) return Rgb{main, other, other};
        if (r == 8) return Rgb{other, main, other};
        return Rgb{other, other, main};
    }
    if (c < 6) return Rgb{0, 10922 * (c + 1), 10922 * (c + 1)};
    if (c < 12) return Rgb{9362 * c - 46810, 65535, 65535};
    if (c < 18) return Rgb{10922 * c - 120142, 0, 10922 * c - 120142};
    if (c < 24) return Rgb{65535, 9362 * c - 159154, 65535};
    if (c < 30) return Rgb{10922 * c - 251206, 10922 * c - 251206, 0};
    return Rgb{65535, 65535, 9362 * c - 271498};
}

// Ordered 4 x 4 dither threshold, 0..15.
int Bayer(int x, int y)
{
    static const int kTable[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return kTable[y & 3][x & 3];
}

// One pixel of a 16-bit colour dithered to the sixteen colours: every channel is rounded
// up or down between 0, 128 and 255 by the threshold, then the nearest of the sixteen.
int DitherSixteen(Rgb c, int x, int y)
{
    const double t = (Bayer(x, y) + 0.5) / 16.0;
    auto level = [&](int v) {
        const double f = v / 65535.0 * 2.0;  // between the levels 0, 128 and 255
        const int low = static_cast<int>(f);
        const int pick = low + (f - low > t ? 1 : 0);
        return pick == 0 ? 0 : pick == 1 ? 128 : 255;
    };
    const Rgb want{level(c.r), level(c.g), level(c.b)};
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < 16; ++i) {
        const int dr = kSixteen[i].r - want.r, dg = kSixteen[i].g - want.g, db = kSixteen[i].b - want.b;
        const int d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
}

// Cells filled with their colour, black lines between them (as the palette draws its
// spectrum on deeper screens). Colour 1 of a 1-bit picture is white.
Indexed Spectrum(int columns, int rows, int cellW, int cellH, bool oneBit)
{
    Indexed p(columns * cellW, rows * cellH, 0);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const Rgb colour = SpectrumColor(c, r, columns);
            for (int y = r * cellH; y < (r + 1) * cellH; ++y)
                for (int x = c * cellW; x < (c + 1) * cellW; ++x) {
                    if (oneBit)
                        p.Set(x, y, colour.r / 65535.0 * 16.0 > Bayer(x, y) + 0.5 ? 1 : 0);
                    else
                        p.Set(x, y, DitherSixteen(colour, x, y));
                }
        }
    for (int c = 1; c < columns; ++c) p.Fill(c * cellW - 1, 0, c * cellW, p.h, kBlack);
    for (int r = 1; r < rows; ++r) p.Fill(0, r * cellH - 1, p.w, r * cellH, kBlack);
    return p;
}

// The swatch's frame: a raised silver ring around a sunken hole where the colour shows.
constexpr int kHole = 6;  // the hole is kHole..32-kHole on both axes
Indexed Frame(bool oneBit)
{
    const int light = oneBit ? 1 : kWhite, body = oneBit ? 1 : kSilver, dark = oneBit ? 0 : kGrey;
    Indexed p(32, 32, body);
    p.Fill(0, 0, 32, 1, light), p.Fill(0, 0, 1, 32, light);
    p.Fill(0, 31, 32, 32, dark), p.Fill(31, 0, 32, 32, dark);
    p.Fill(kHole - 2, kHole - 2, 32 - kHole + 2, kHole - 1, dark);
    p.Fill(kHole - 2, kHole - 2, kHole - 1, 32 - kHole + 2, dark);
    p.Fill(kHole - 2, 32 - kHole + 1, 32 - kHole + 2, 32 - kHole + 2, light);
    p.Fill(32 - kHole + 1, kHole - 2, 32 - kHole + 2, 32 - kHole + 2, light);
    p.Fill(kHole - 1, kHole - 1, 32 - kHole + 1, 32 - kHole + 1, kBlack);
    if (oneBit) p.Fill(1, 1, 31, 31, 1), p.Fill(kHole - 1, kHole - 1, 32 - kHole + 1, 32 - kHole + 1, 0);
    return p;
}

Indexed Mask()
{
    Indexed p(32, 32, 0);
    p.Fill(kHole, kHole, 32 - kHole, 32 - kHole, 1);
    return p;
}

void Put16(std::vector<uint8_t>& v, uint32_t x) { v.push_back(static_cast<uint8_t>(x)), v.push_back(static_cast<uint8_t>(x >> 8)); }
void Put32(std::vector<uint8_t>& v, uint32_t x) { Put16(v, x & 0xFFFF), Put16(v, x >> 16); }

// A bottom-up BMP of 1 or 4 bits per pixel.
std::vector<uint8_t> Bmp(const Indexed& p, int bits)
{
    const int colours = 1 << bits;
    const int rowBytes = (p.w * bits + 31) / 32 * 4;
    const uint32_t offset = 14 + 40 + 4 * static_cast<uint32_t>(colours);
    std::vector<uint8_t> v;
    v.push_back('B'), v.push_back('M');
    Put32(v, offset + static_cast<uint32_t>(rowBytes * p.h)), Put32(v, 0), Put32(v, offset);
    Put32(v, 40), Put32(v, static_cast<uint32_t>(p.w)), Put32(v, static_cast<uint32_t>(p.h));
    Put16(v, 1), Put16(v, static_cast<uint32_t>(bits)), Put32(v, 0);
    Put32(v, static_cast<uint32_t>(rowBytes * p.h)), Put32(v, 2835), Put32(v, 2835);
    Put32(v, static_cast<uint32_t>(colours)), Put32(v, 0);
    for (int i = 0; i < colours; ++i) {
        const Rgb c = bits == 1 ? (i == 0 ? Rgb{0, 0, 0} : Rgb{255, 255, 255}) : kSixteen[i];
        v.push_back(static_cast<uint8_t>(c.b)), v.push_back(static_cast<uint8_t>(c.g)),
            v.push_back(static_cast<uint8_t>(c.r)), v.push_back(0);
    }
    for (int y = p.h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
        for (int x = 0; x < p.w; ++x) {
            const int index = p.px[static_cast<size_t>(y * p.w + x)];
            if (bits == 1)
                row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>((index & 1) << (7 - x % 8));
            else
                row[static_cast<size_t>(x / 2)] |= static_cast<uint8_t>((index & 15) << (x % 2 == 0 ? 4 : 0));
        }
        v.insert(v.end(), row.begin(), row.end());
    }
    return v;
}

bool Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int Draw(const std::filesystem::path& folder)
{
    bool ok = Write(folder / "128.bmp", Bmp(Frame(false), 4));
    ok = ok && Write(folder / "129.bmp", Bmp(Frame(true), 1));
    ok = ok && Write(folder / "130.bmp", Bmp(Mask(), 1));
    ok = ok && Write(folder / "8131.bmp", Bmp(Spectrum(16, 1, 18, 49, true), 1));
    ok = ok && Write(folder / "8132.bmp", Bmp(Spectrum(36, 11, 8, 8, false), 4));
    if (!ok) std::fprintf(stderr, "yd_palettegen: cannot write into %s\n", folder.c_str());
    return ok ? 0 : 1;
}

int Embed(const std::string& output, const std::vector<std::string>& inputs)
{
    std::string text = "// Made by yd_palettegen from content/palette/: do not edit.\n"
                       "#include \"editors/palette_images.h\"\n\n";
    std::string entries;
    for (const std::string& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && !in) {
            std::fprintf(stderr, "yd_palettegen: cannot read %s\n", input.c_str());
            return 1;
        }
        const std::string number = std::filesystem::path(input).stem().string();
        text += "static const uint8_t kImage" + number + "[] = {";
        for (size_t i = 0; i < bytes.size(); ++i) text += (i % 24 == 0 ? "\n" : "") + std::to_string(bytes[i]) + ",";
        text += "\n};\n";
        entries += "    {" + number + ", kImage" + number + ", sizeof kImage" + number + "},\n";
    }
    text += "\nconst PaletteImageData kPaletteImageData[] = {\n" + entries + "};\n";
    text += "const int32_t kPaletteImageCount = " + std::to_string(inputs.size()) + ";\n";
    std::ofstream out(output);
    out << text;
    return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "-o") return Draw(args[1]);
    if (args.size() >= 3 && args[0] == "-embed" && args[1] == "-o")
        return Embed(args[2], std::vector<std::string>(args.begin() + 3, args.end()));
    std::fprintf(stderr, "usage: yd_palettegen -o <folder> | yd_palettegen -embed -o <file.cpp> <n.bmp>...\n");
    return 2;
}
