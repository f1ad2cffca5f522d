// Draws the title screen's pictures (our own artwork, made from code) and turns them into
// the source file that builds them into the program.
//   yd_splashgen -o <folder>                       writes 300.bmp ... 304.bmp
//   yd_splashgen -embed -o <file.cpp> <n.bmp>...   the images as arrays, numbered by name
// Every colour is one of the 216 of the program's colour cube (channels in steps of 51),
// so an 8-bit offscreen shows the pictures unchanged.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Rgb {
    uint8_t r, g, b;
};

// Cube colour from levels 0..5.
constexpr Rgb C(int r, int g, int b)
{
    return Rgb{static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51), static_cast<uint8_t>(b * 51)};
}

struct Canvas {
    int w, h;
    std::vector<Rgb> px;
    Canvas(int width, int height, Rgb fill) : w(width), h(height), px(static_cast<size_t>(width * height), fill) {}
    void Set(int x, int y, Rgb c)
    {
        if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<size_t>(y * w + x)] = c;
    }
    void Fill(int l, int t, int r, int b, Rgb c)
    {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) Set(x, y, c);
    }
    void Disc(int cx, int cy, int radius, Rgb c)
    {
        for (int y = -radius; y <= radius; ++y)
            for (int x = -radius; x <= radius; ++x)
                if (x * x + y * y <= radius * radius) Set(cx + x, cy + y, c);
    }
};

// A 5 x 7 face for the letters the pictures use.
const char* Glyph(char ch)
{
    switch (ch) {
    case 'A': return " ### #   ##   #######   ##   ##   #";
    case 'D': return "#### #   ##   ##   ##   ##   #### ";
    case 'G': return " ### #   ##    # ####   ##   # ###";
    case 'H': return "#   ##   ##   #######   ##   ##   #";
    case 'I': return " ###   #    #    #    #    #   ###";
    case 'L': return "#    #    #    #    #    #    #####";
    case 'N': return "#   ###  ## # ##  ###   ##   ##   #";
    case 'O': return " ### #   ##   ##   ##   ##   # ###";
    case 'P': return "#### #   ##   ##### #    #    #    ";
    case 'R': return "#### #   ##   ##### # #  #  # #   #";
    case 'T': return "#####  #    #    #    #    #    #  ";
    case 'W': return "#   ##   ##   ## # ## # ### ###   #";
    case 'Y': return "#   ##   # # #   #    #    #    # ";
    default: return "                                   ";
    }
}

void Text(Canvas& c, const std::string& s, int x, int y, int scale, Rgb ink, Rgb shadow)
{
    for (int pass = 0; pass < 2; ++pass) {
        const int dx = pass == 0 ? scale / 2 + 1 : 0;
        int left = x;
        for (char ch : s) {
            const char* g = Glyph(ch);
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col)
                    if (g[row * 5 + col] == '#')
                        c.Fill(left + col * scale + dx, y + row * scale + dx, left + (col + 1) * scale + dx,
                               y + (row + 1) * scale + dx, pass == 0 ? shadow : ink);
            left += 6 * scale;
        }
    }
}

int TextWidth(const std::string& s, int scale) { return static_cast<int>(s.size()) * 6 * scale - scale; }

void Flower(Canvas& c, int x, int y, Rgb petal, Rgb heart)
{
    c.Fill(x, y, x + 2, y + 22, C(0, 3, 0));
    c.Fill(x - 5, y + 12, x, y + 15, C(0, 4, 0));
    for (int k = 0; k < 6; ++k) {
        const double a = k * 3.14159265 / 3;
        c.Disc(x + 1 + static_cast<int>(std::lround(6 * std::cos(a))), y + static_cast<int>(std::lround(6 * std::sin(a))), 4, petal);
    }
    c.Disc(x + 1, y, 3, heart);
}

void Tree(Canvas& c, int x, int ground)
{
    c.Fill(x - 5, ground - 60, x + 5, ground, C(2, 1, 0));
    c.Disc(x, ground - 75, 30, C(0, 3, 0));
    c.Disc(x - 18, ground - 62, 20, C(0, 3, 1));
    c.Disc(x + 18, ground - 60, 22, C(1, 3, 0));
    for (int k = 0; k < 5; ++k) c.Disc(x - 16 + k * 8, ground - 80 + (k % 2) * 14, 3, C(5, 1, 0));
}

// The garden: sky, sun, hills, a path, a fence, a tree and flower beds.
Canvas Garden(int w, int h, int variant)
{
    Canvas c(w, h, C(2, 4, 5));
    const Rgb sky[4] = {C(1, 3, 5), C(2, 4, 5), C(3, 4, 5), C(4, 5, 5)};
    for (int band = 0; band < 4; ++band) c.Fill(0, band * h / 10, w, (band + 1) * h / 10, sky[variant == 1 ? 3 - band : band]);
    c.Fill(0, 4 * h / 10, w, h, sky[3]);
    c.Disc(w - 60, 50, 22, variant == 1 ? C(5, 3, 0) : C(5, 5, 1));
    const int ground = h * 6 / 10;
    for (int x = 0; x < w; ++x) {
        const int hill1 = ground - 30 + static_cast<int>(18 * std::sin(x / 45.0 + variant));
        const int hill2 = ground - 12 + static_cast<int>(10 * std::sin(x / 23.0 + 1));
        for (int y = hill1; y < h; ++y) c.Set(x, y, C(1, 3, 1));
        for (int y = hill2; y < h; ++y) c.Set(x, y, C(1, 4, 0));
    }
    c.Fill(0, ground, w, h, C(1, 4, 0));
    for (int y = ground; y < h; ++y) {  // the path, widening towards the viewer
        const int half = 6 + (y - ground) * 2 / 3;
        c.Fill(w / 2 - half, y, w / 2 + half, y + 1, C(4, 3, 2));
    }
    for (int x = 8; x < w; x += 22) {  // the fence
        if (std::abs(x - w / 2) < 40) continue;
        c.Fill(x, ground - 22, x + 6, ground + 4, C(5, 5, 4));
    }
    c.Fill(0, ground - 16, w / 2 - 40, ground - 13, C(5, 5, 4));
    c.Fill(w / 2 + 40, ground - 16, w, ground - 13, C(5, 5, 4));
    Tree(c, w / 5, ground + 8);
    const Rgb petals[3] = {C(5, 1, 2), C(5, 5, 0), C(3, 1, 5)};
    for (int k = 0; k < 9; ++k) {
        const int x = w * 3 / 5 + k * 16, y = ground + 18 + (k % 3) * 14;
        if (x < w - 8) Flower(c, x, y, petals[(k + variant) % 3], C(5, 4, 0));
    }
    for (int k = 0; k < 5; ++k) Flower(c, 20 + k * 18, h - 40 + (k % 2) * 10, petals[(k + 1 + variant) % 3], C(5, 5, 5));
    return c;
}

Canvas Title(int w, int h)
{
    Canvas c = Garden(w, h, 0);
    const std::string top = "YARDORA", bottom = "PLANTWRIGHT";
    Text(c, top, (w - TextWidth(top, 3)) / 2, 14, 3, C(5, 5, 5), C(0, 1, 2));
    Text(c, bottom, (w - TextWidth(bottom, 4)) / 2, 44, 4, C(5, 5, 5), C(0, 1, 2));
    c.Fill(0, 0, w, 2, C(0, 2, 0));  // a thin green rule at top and bottom
    c.Fill(0, h - 2, w, h, C(0, 2, 0));
    return c;
}

Canvas Face(int w, int h, int variant, const std::string& word)
{
    Canvas c = Garden(w, h, variant);
    Text(c, word, (w - TextWidth(word, 4)) / 2, 18, 4, C(5, 5, 5), C(0, 1, 2));
    return c;
}

void Put16(std::vector<uint8_t>& v, uint32_t x) { v.push_back(x & 0xFF), v.push_back((x >> 8) & 0xFF); }
void Put32(std::vector<uint8_t>& v, uint32_t x) { Put16(v, x & 0xFFFF), Put16(v, x >> 16); }

// A bottom-up BMP: 8 bits with the colour cube as its table, or 24 bits.
std::vector<uint8_t> Bmp(const Canvas& c, int bits)
{
    const int rowBytes = ((c.w * bits / 8) + 3) & ~3;
    const uint32_t table = bits == 8 ? 256 * 4 : 0;
    const uint32_t offset = 14 + 40 + table;
    std::vector<uint8_t> v;
    v.push_back('B'), v.push_back('M');
    Put32(v, offset + static_cast<uint32_t>(rowBytes * c.h));
    Put32(v, 0);
    Put32(v, offset);
    Put32(v, 40), Put32(v, static_cast<uint32_t>(c.w)), Put32(v, static_cast<uint32_t>(c.h));
    Put16(v, 1), Put16(v, static_cast<uint32_t>(bits)), Put32(v, 0);
    Put32(v, static_cast<uint32_t>(rowBytes * c.h)), Put32(v, 2835), Put32(v, 2835);
    Put32(v, bits == 8 ? 256 : 0), Put32(v, 0);
    if (bits == 8)
        for (int i = 0; i < 256; ++i) {
            const int r = i < 216 ? i / 36 : 0, g = i < 216 ? i / 6 % 6 : 0, b = i < 216 ? i % 6 : 0;
            v.push_back(static_cast<uint8_t>(b * 51)), v.push_back(static_cast<uint8_t>(g * 51)),
                v.push_back(static_cast<uint8_t>(r * 51)), v.push_back(0);
        }
    for (int y = c.h - 1; y >= 0; --y) {
        const size_t start = v.size();
        for (int x = 0; x < c.w; ++x) {
            const Rgb p = c.px[static_cast<size_t>(y * c.w + x)];
            if (bits == 8)
                v.push_back(static_cast<uint8_t>(p.r / 51 * 36 + p.g / 51 * 6 + p.b / 51));
            else
                v.push_back(p.b), v.push_back(p.g), v.push_back(p.r);
        }
        while (v.size() - start < static_cast<size_t>(rowBytes)) v.push_back(0);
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
    const Canvas title = Title(400, 240);
    bool ok = Write(folder / "300.bmp", Bmp(title, 8)) && Write(folder / "304.bmp", Bmp(title, 24));
    ok = ok && Write(folder / "301.bmp", Bmp(Face(400, 200, 1, "PLANTWRIGHT"), 8));
    ok = ok && Write(folder / "302.bmp", Bmp(Face(400, 200, 2, "YARDORA"), 8));
    ok = ok && Write(folder / "303.bmp", Bmp(Face(400, 200, 3, "GROWTH"), 8));
    if (!ok) std::fprintf(stderr, "yd_splashgen: cannot write into %s\n", folder.c_str());
    return ok ? 0 : 1;
}

int Embed(const std::string& output, const std::vector<std::string>& inputs)
{
    std::string text = "// Made by yd_splashgen from content/splash/: do not edit.\n#include \"framework/splash.h\"\n\n";
    std::string entries;
    for (const std::string& input : inputs) {
        std::ifstream in(input, std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.eof() && !in) {
            std::fprintf(stderr, "yd_splashgen: cannot read %s\n", input.c_str());
            return 1;
        }
        const std::string number = std::filesystem::path(input).stem().string();
        text += "static const uint8_t kImage" + number + "[] = {";
        for (size_t i = 0; i < bytes.size(); ++i) text += (i % 24 == 0 ? "\n" : "") + std::to_string(bytes[i]) + ",";
        text += "\n};\n";
        entries += "    {" + number + ", kImage" + number + ", sizeof kImage" + number + "},\n";
    }
    text += "\nconst SplashImageData kSplashImageData[] = {\n" + entries + "};\n";
    text += "const int32_t kSplashImageCount = " + std::to_string(inputs.size()) + ";\n";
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
    std::fprintf(stderr, "usage: yd_splashgen -o <folder> | yd_splashgen -embed -o <file.cpp> <n.bmp>...\n");
    return 2;
}
