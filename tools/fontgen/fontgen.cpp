// yd_fontgen: writes the program's font file from glyph sources kept as text.
//
//   yd_fontgen -o VUD.FON face1.txt face2.txt ...
//   yd_fontgen -embed <symbol> -o face.cpp face.txt ...
//
// With -embed the same file is written as a C++ source defining
//   extern const unsigned char <symbol>[];  extern const unsigned long <symbol>Size;
// so a library can carry a font inside itself (the platform's dialog face).
//
// The output is a bitmap font file in the classic multi-face container: a small
// executable header (MZ, then NE) whose resource table lists one FNT 3.0 raster font
// per source, in the order given. FreeType's winfonts driver reads it, one face per
// resource, chosen by face index.
//
// Source format (one face at one size per file; ';' starts a comment):
//   face <name>            family name stored in the font
//   height <pixels>        cell height, every glyph has this many rows
//   ascent <pixels>        rows above the baseline
//   leading <pixels>       internal leading (cell height minus character height)
//   weight <100..900>      optional, 400 when absent
//   charset <0..255>       optional, 255 (OEM) when absent
//   default <code>         optional, the character drawn for codes the face lacks
//   char <code> <width>    a glyph follows: `height` rows of `width` cells, '.' or '#'
// Codes between the lowest and highest glyph that have no source get the default
// character's glyph (a blank as wide as the average glyph when it has none either).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Glyph {
    int width = 0;
    std::vector<std::string> rows;
};

struct Face {
    std::string name;
    int height = 0;
    int ascent = -1;
    int leading = 0;
    int weight = 400;
    int charset = 255;
    int defaultChar = -1;
    std::map<int, Glyph> glyphs;
};

std::string StripComment(const std::string& line)
{
    const size_t semi = line.find(';');
    std::string s = semi == std::string::npos ? line : line.substr(0, semi);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
    return s;
}

bool Fail(const std::string& file, int line, const std::string& what)
{
    std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), line, what.c_str());
    return false;
}

bool ParseInt(const std::string& text, int lo, int hi, int& out)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

bool ReadFace(const std::string& path, Face& face)
{
    std::ifstream in(path);
    if (!in) return Fail(path, 0, "cannot open");
    std::string raw;
    int lineNo = 0;
    Glyph* pending = nullptr;
    int pendingCode = 0;
    while (std::getline(in, raw)) {
        ++lineNo;
        const std::string line = StripComment(raw);
        if (line.empty()) continue;
        if (pending && static_cast<int>(pending->rows.size()) < face.height) {
            if (static_cast<int>(line.size()) != pending->width ||
                line.find_first_not_of(".#") != std::string::npos)
                return Fail(path, lineNo, "glyph " + std::to_string(pendingCode) + ": row must be " +
                                              std::to_string(pending->width) + " of '.' or '#'");
            pending->rows.push_back(line);
            continue;
        }
        pending = nullptr;
        std::istringstream words(line);
        std::string key, a, b;
        words >> key >> a >> b;
        int v = 0;
        if (key == "face") {
            face.name = line.substr(line.find(a));
        } else if (key == "height") {
            if (!ParseInt(a, 1, 255, face.height)) return Fail(path, lineNo, "bad height");
        } else if (key == "ascent") {
            if (!ParseInt(a, 0, 255, face.ascent)) return Fail(path, lineNo, "bad ascent");
        } else if (key == "leading") {
            if (!ParseInt(a, 0, 255, face.leading)) return Fail(path, lineNo, "bad leading");
        } else if (key == "weight") {
            if (!ParseInt(a, 1, 1000, face.weight)) return Fail(path, lineNo, "bad weight");
        } else if (key == "charset") {
            if (!ParseInt(a, 0, 255, face.charset)) return Fail(path, lineNo, "bad charset");
        } else if (key == "default") {
            if (!ParseInt(a, 0, 255, face.defaultChar)) return Fail(path, lineNo, "bad default");
        } else if (key == "char") {
            if (face.height == 0) return Fail(path, lineNo, "height must come before glyphs");
            if (!ParseInt(a, 0, 255, pendingCode)) return Fail(path, lineNo, "bad character code");
            if (!ParseInt(b, 1, 255, v)) return Fail(path, lineNo, "bad glyph width");
            if (face.glyphs.count(pendingCode)) return Fail(path, lineNo, "character defined twice");
            pending = &face.glyphs[pendingCode];
            pending->width = v;
        } else {
            return Fail(path, lineNo, "unknown line: " + line);
        }
    }
    if (pending && static_cast<int>(pending->rows.size()) < face.height)
        return Fail(path, lineNo, "glyph " + std::to_string(pendingCode) + " is cut short");
    if (face.name.empty() || face.height == 0 || face.glyphs.empty())
        return Fail(path, lineNo, "a face needs a name, a height and glyphs");
    if (face.ascent < 0 || face.ascent > face.height) return Fail(path, lineNo, "ascent outside the cell");
    if (face.leading >= face.height) return Fail(path, lineNo, "leading fills the cell");
    return true;
}

// Little-endian byte writer.
struct Bytes {
    std::vector<uint8_t> b;
    void U8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v) { U8(v); U8(v >> 8); }
    void U32(uint32_t v) { U16(v); U16(v >> 16); }
    void Put16(size_t at, uint32_t v) { b[at] = static_cast<uint8_t>(v); b[at + 1] = static_cast<uint8_t>(v >> 8); }
    void Put32(size_t at, uint32_t v) { Put16(at, v); Put16(at + 2, v >> 16); }
    void Pad(size_t to) { while (b.size() < to) U8(0); }
};

// One FNT 3.0 raster font. Field offsets are those of the FNT header.
std::vector<uint8_t> BuildFnt(const Face& face)
{
    const int first = face.glyphs.begin()->first;
    const int last = face.glyphs.rbegin()->first;
    int widthSum = 0;
    int maxWidth = 0;
    bool fixed = true;
    for (const auto& [code, g] : face.glyphs) {
        widthSum += g.width;
        maxWidth = std::max(maxWidth, g.width);
        fixed = fixed && g.width == face.glyphs.begin()->second.width;
    }
    const int avgWidth = std::max(1, (widthSum + static_cast<int>(face.glyphs.size()) / 2) /
                                         static_cast<int>(face.glyphs.size()));
    const Glyph blank{avgWidth, std::vector<std::string>(static_cast<size_t>(face.height),
                                                         std::string(static_cast<size_t>(avgWidth), '.'))};
    int defaultChar = face.defaultChar;
    if (defaultChar < first || defaultChar > last) defaultChar = face.glyphs.count('?') ? '?' : first;
    // Codes inside the range without a glyph of their own look like the default character,
    // as codes outside the range do.
    auto glyphAt = [&](int code) -> const Glyph& {
        auto it = face.glyphs.find(code);
        if (it == face.glyphs.end()) it = face.glyphs.find(defaultChar);
        return it == face.glyphs.end() ? blank : it->second;
    };
    const int breakChar = (' ' >= first && ' ' <= last) ? ' ' : first;

    constexpr size_t kHeaderSize = 148;
    const int entries = last - first + 2;  // one more than the glyphs: the spare blank
    const size_t bitsOffset = kHeaderSize + static_cast<size_t>(entries) * 6;

    Bytes out;
    out.Pad(kHeaderSize);
    std::vector<uint8_t> bits;
    for (int i = 0; i < entries; ++i) {
        const Glyph& g = i + first <= last ? glyphAt(i + first) : blank;
        out.U16(static_cast<uint32_t>(g.width));
        out.U32(static_cast<uint32_t>(bitsOffset + bits.size()));
        // Column-major: each 8-pixel-wide column of the glyph, all rows, then the next.
        for (int col = 0; col < (g.width + 7) / 8; ++col) {
            for (int y = 0; y < face.height; ++y) {
                uint8_t byte = 0;
                for (int bit = 0; bit < 8; ++bit) {
                    const int x = col * 8 + bit;
                    if (x < g.width && g.rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#')
                        byte |= static_cast<uint8_t>(0x80 >> bit);
                }
                bits.push_back(byte);
            }
        }
    }
    out.b.insert(out.b.end(), bits.begin(), bits.end());
    const size_t faceNameOffset = out.b.size();
    for (char c : face.name) out.U8(static_cast<uint8_t>(c));
    out.U8(0);

    const int charHeight = face.height - face.leading;
    const char copyright[] = "Yardowri";
    out.Put16(0, 0x0300);                                   // version 3.0
    out.Put32(2, static_cast<uint32_t>(out.b.size()));      // file size
    std::memcpy(out.b.data() + 6, copyright, sizeof copyright);  // 60-byte copyright
    out.Put16(66, 0);                                       // raster font
    out.Put16(68, static_cast<uint32_t>((charHeight * 72 + 48) / 96));  // points at 96 dpi
    out.Put16(70, 96);                                      // vertical resolution
    out.Put16(72, 96);                                      // horizontal resolution
    out.Put16(74, static_cast<uint32_t>(face.ascent));
    out.Put16(76, static_cast<uint32_t>(face.leading));     // internal leading
    out.Put16(78, 0);                                       // external leading
    out.b[80] = 0;                                          // italic
    out.b[81] = 0;                                          // underline
    out.b[82] = 0;                                          // strike-out
    out.Put16(83, static_cast<uint32_t>(face.weight));
    out.b[85] = static_cast<uint8_t>(face.charset);
    out.Put16(86, fixed ? static_cast<uint32_t>(avgWidth) : 0);  // pixel width, 0 = variable
    out.Put16(88, static_cast<uint32_t>(face.height));      // pixel height
    out.b[90] = fixed ? 0x30 : 0x21;                        // pitch and family (bit 0: variable)
    out.Put16(91, static_cast<uint32_t>(avgWidth));
    out.Put16(93, static_cast<uint32_t>(maxWidth));
    out.b[95] = static_cast<uint8_t>(first);
    out.b[96] = static_cast<uint8_t>(last);
    out.b[97] = static_cast<uint8_t>(defaultChar - first);  // relative to the first character
    out.b[98] = static_cast<uint8_t>(breakChar - first);
    out.Put16(99, static_cast<uint32_t>((maxWidth + 7) / 8));  // bytes per row
    out.Put32(101, 0);                                      // device name: none
    out.Put32(105, static_cast<uint32_t>(faceNameOffset));
    out.Put32(109, 0);                                      // bits pointer (loader's)
    out.Put32(113, static_cast<uint32_t>(bitsOffset));
    out.b[117] = 0;
    out.Put32(118, (fixed ? 0x01u : 0x02u) | 0x10u);        // fixed or proportional; 1 colour
    return out.b;
}

// The container: an MZ stub pointing at an NE header whose resource table lists the
// fonts. Resources are aligned to 16 bytes (alignment shift 4).
std::vector<uint8_t> BuildContainer(const std::vector<std::vector<uint8_t>>& fonts)
{
    constexpr uint32_t kShift = 4;
    constexpr size_t kAlign = size_t{1} << kShift;
    constexpr size_t kNeOffset = 0x40;
    constexpr size_t kNeHeaderSize = 0x40;
    const size_t resTableSize = 2 + 8 + fonts.size() * 12 + 2;
    const char moduleName[] = "VUD";
    const size_t residentSize = 1 + (sizeof moduleName - 1) + 2 + 1;
    const size_t dataStart =
        (kNeOffset + kNeHeaderSize + resTableSize + residentSize + kAlign - 1) & ~(kAlign - 1);

    Bytes out;
    out.U8('M');
    out.U8('Z');
    out.Pad(0x3C);
    out.U32(kNeOffset);
    out.Pad(kNeOffset);

    const uint32_t resRel = kNeHeaderSize;
    const uint32_t residentRel = static_cast<uint32_t>(resRel + resTableSize);
    const uint32_t afterResident = static_cast<uint32_t>(residentRel + residentSize);
    out.U8('N');
    out.U8('E');
    out.Pad(kNeOffset + 0x24);
    out.U16(resRel);         // resource table
    out.U16(residentRel);    // resident-name table
    out.U16(afterResident);  // module-reference table (empty)
    out.U16(afterResident);  // imported-name table (empty)
    out.Pad(kNeOffset + 0x36);
    out.U8(2);               // target: Windows
    out.Pad(kNeOffset + kNeHeaderSize);

    out.U16(kShift);
    out.U16(0x8008);  // RT_FONT
    out.U16(static_cast<uint32_t>(fonts.size()));
    out.U32(0);
    std::vector<size_t> slots;
    for (size_t i = 0; i < fonts.size(); ++i) {
        slots.push_back(out.b.size());
        out.U16(0);  // offset, filled in below
        out.U16(0);  // length
        out.U16(0x1C30);  // moveable, pure, discardable
        out.U16(static_cast<uint32_t>(0x8001 + i));
        out.U32(0);
    }
    out.U16(0);  // end of the resource types
    out.U8(sizeof moduleName - 1);
    for (size_t i = 0; i + 1 < sizeof moduleName; ++i) out.U8(static_cast<uint8_t>(moduleName[i]));
    out.U16(0);
    out.U8(0);
    out.Pad(dataStart);

    for (size_t i = 0; i < fonts.size(); ++i) {
        const size_t at = out.b.size();
        const size_t length = (fonts[i].size() + kAlign - 1) & ~(kAlign - 1);
        out.b.insert(out.b.end(), fonts[i].begin(), fonts[i].end());
        out.Pad(at + length);
        out.Put16(slots[i], static_cast<uint32_t>(at >> kShift));
        out.Put16(slots[i] + 2, static_cast<uint32_t>(length >> kShift));
    }
    return out.b;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string outPath, symbol;
    std::vector<std::string> sources;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) outPath = argv[++i];
        else if (std::strcmp(argv[i], "-embed") == 0 && i + 1 < argc) symbol = argv[++i];
        else sources.emplace_back(argv[i]);
    }
    if (outPath.empty() || sources.empty()) {
        std::fprintf(stderr, "usage: yd_fontgen [-embed <symbol>] -o <output> <glyph source>...\n");
        return 2;
    }
    std::vector<std::vector<uint8_t>> fonts;
    for (const std::string& src : sources) {
        Face face;
        if (!ReadFace(src, face)) return 1;
        fonts.push_back(BuildFnt(face));
    }
    const std::vector<uint8_t> file = BuildContainer(fonts);
    if (file.size() > (size_t{0xFFFF} << 4)) {
        std::fprintf(stderr, "%s: too large for the container\n", outPath.c_str());
        return 1;
    }
    const std::string tmp = outPath + ".tmp";
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (symbol.empty()) {
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    } else {
        out << "// Generated by yd_fontgen from glyph sources; do not edit.\n"
            << "extern const unsigned char " << symbol << "[];\n"
            << "extern const unsigned long " << symbol << "Size;\n"
            << "const unsigned long " << symbol << "Size = " << file.size() << ";\n"
            << "alignas(8) const unsigned char " << symbol << "[] = {";
        for (size_t i = 0; i < file.size(); ++i) out << (i % 16 == 0 ? "\n    " : " ") << int{file[i]} << ",";
        out << "\n};\n";
    }
    out.close();
    if (!out || std::rename(tmp.c_str(), outPath.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot write\n", outPath.c_str());
        std::remove(tmp.c_str());
        return 1;
    }
    return 0;
}
