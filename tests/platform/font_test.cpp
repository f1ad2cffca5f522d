// The font core and the program's font file: face resolution, size rules, adding and
// removing font files, and the generated file read back glyph by glyph against the text
// sources it was made from.
#include "font_internal.h"
#include "plat/font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <strings.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using plat::font::FontInstance;
using plat::font::FontRequest;

std::string ExeDir()
{
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = '\0';
    return std::filesystem::path(buf).parent_path().string();
}

// The build writes the font file into the program's folder, bin/ beside tests/.
std::string FontFilePath() { return ExeDir() + "/../bin/VUD.FON"; }
std::string SourceDir()
{
    // The repository root is two levels above the tests' data folder.
    return (std::filesystem::path(YD_TEST_DATA_DIR).parent_path().parent_path() / "content/fonts/").string();
}

// An independent reader of the glyph sources: code -> rows.
struct SourceFace {
    std::string name;
    int height = 0;
    int ascent = 0;
    int leading = 0;
    std::map<int, std::vector<std::string>> glyphs;
};

SourceFace ReadSource(const std::string& file)
{
    SourceFace face;
    std::ifstream in(SourceDir() + file);
    std::string line;
    int code = -1;
    while (std::getline(in, line)) {
        if (const size_t semi = line.find(';'); semi != std::string::npos) line.resize(semi);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        if (line.empty()) continue;
        if (line[0] == '.' || line[0] == '#') {
            face.glyphs[code].push_back(line);
            continue;
        }
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "face") {
            std::getline(words >> std::ws, face.name);
        }
        else if (key == "height") words >> face.height;
        else if (key == "ascent") words >> face.ascent;
        else if (key == "leading") words >> face.leading;
        else if (key == "char") words >> code;
    }
    return face;
}

// Each glyph of the face, placed in its cell, reads as the source's rows.
void ExpectGlyphsAsSource(FontInstance& font, const SourceFace& src)
{
    const plat::font::FontMetrics& m = font.Metrics();
    for (const auto& [code, rows] : src.glyphs) {
        SCOPED_TRACE(code);
        const plat::font::GlyphImage& g = font.Glyph(static_cast<uint8_t>(code));
        ASSERT_EQ(static_cast<int>(rows.size()), src.height);
        EXPECT_EQ(g.advance, static_cast<int>(rows[0].size()));
        // The glyph's mask sits at (left, ascent - top) of the cell.
        for (int y = 0; y < src.height; ++y) {
            std::string got(rows[0].size(), '.');
            for (int x = 0; x < static_cast<int>(got.size()); ++x) {
                const int gx = x - g.left, gy = y - (m.ascent - g.top);
                if (gx >= 0 && gy >= 0 && gx < g.width && gy < g.height &&
                    g.coverage[static_cast<size_t>(gy * g.width + gx)] >= 128)
                    got[static_cast<size_t>(x)] = '#';
            }
            EXPECT_EQ(got, rows[static_cast<size_t>(y)]) << "row " << y;
        }
    }
}

struct FileFace {
    const char* source;
    int index;  // position in the font file
};
constexpr FileFace kFileFaces[] = {
    {"VAzizir-9.txt", 0}, {"VTimes-9.txt", 1}, {"Chicago-12.txt", 2},
    {"BtnFnt-16.txt", 3}, {"VertFnt-6.txt", 4},
};

class FontFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(plat::AddFontResource(FontFilePath().c_str()), 5) << FontFilePath(); }
    void TearDown() override { plat::RemoveFontResource(FontFilePath().c_str()); }
};

TEST_F(FontFileTest, EveryGlyphReadsBackAsItsSource)
{
    for (const FileFace& ff : kFileFaces) {
        SCOPED_TRACE(ff.source);
        const SourceFace src = ReadSource(ff.source);
        ASSERT_FALSE(src.glyphs.empty());
        auto font = FontInstance::OpenFile(FontFilePath(), ff.index, 0);
        ASSERT_TRUE(font);
        EXPECT_TRUE(font->IsBitmapFace());
        EXPECT_EQ(font->FamilyName(), src.name);
        const plat::font::FontMetrics& m = font->Metrics();
        EXPECT_EQ(m.height, src.height);
        EXPECT_EQ(m.ascent, src.ascent);
        EXPECT_EQ(m.internalLeading, src.leading);
        EXPECT_EQ(m.charSet, 255);
        ExpectGlyphsAsSource(*font, src);
    }
}

TEST(DialogFace, TheDialogSizeIsTheHandMadeFaceWithDejaVusCellSizes)
{
    // "MS Sans Serif" bold at 8 pixels (every dialog's text) is drawn from its own glyph
    // source; each glyph keeps the width DejaVu Sans Bold gives it at that size, so text
    // is laid out as before and only the letters' shapes changed.
    FontRequest r;
    r.face = "MS Sans Serif";
    r.height = -8;
    r.weight = 700;
    auto font = FontInstance::Create(r);
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->IsBitmapFace());
    const SourceFace src = ReadSource("MSSansSerif-8.txt");
    EXPECT_EQ(font->FamilyName(), src.name);
    EXPECT_EQ(font->Metrics().charSet, 0);
    ExpectGlyphsAsSource(*font, src);
    auto dejaVu = FontInstance::OpenFile(std::string(plat::font::kDejaVuDir) + "DejaVuSans-Bold.ttf", 0, 8);
    ASSERT_TRUE(dejaVu);
    EXPECT_EQ(font->Metrics().height, dejaVu->Metrics().height);
    EXPECT_EQ(font->Metrics().ascent, dejaVu->Metrics().ascent);
    for (int code = 32; code < 256; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(font->Glyph(static_cast<uint8_t>(code)).advance, dejaVu->Glyph(static_cast<uint8_t>(code)).advance);
    }

    // Letters easily confused are told apart: their cells differ in several pixels.
    auto cell = [&](char c) {
        const plat::font::GlyphImage& g = font->Glyph(static_cast<uint8_t>(c));
        std::vector<bool> ink(static_cast<size_t>(8 * font->Metrics().height), false);
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const int cx = x + g.left, cy = y + font->Metrics().ascent - g.top;
                if (cx >= 0 && cx < 8 && cy >= 0 && cy < font->Metrics().height &&
                    g.coverage[static_cast<size_t>(y * g.width + x)] >= 128)
                    ink[static_cast<size_t>(cy * 8 + cx)] = true;
            }
        return ink;
    };
    for (const char* group : {"aeosc", "il1I", "O0"}) {
        for (const char* a = group; *a != '\0'; ++a)
            for (const char* b = a + 1; *b != '\0'; ++b) {
                const std::vector<bool> x = cell(*a), y = cell(*b);
                int differ = 0;
                for (size_t i = 0; i < x.size(); ++i) differ += x[i] != y[i] ? 1 : 0;
                EXPECT_GE(differ, 3) << *a << " and " << *b;
            }
    }

    // Other sizes, weights and slants of the face stay DejaVu.
    for (auto [height, weight, italic] : {std::tuple{-9, 700, false}, {-8, 400, false}, {-8, 700, true}}) {
        FontRequest other = r;
        other.height = height;
        other.weight = weight;
        other.italic = italic;
        auto f = FontInstance::Create(other);
        ASSERT_TRUE(f);
        EXPECT_FALSE(f->IsBitmapFace()) << height << " " << weight << " " << italic;
    }
}

// Every character the program draws with the button font, by where it is used.
constexpr int kButtonFontCodes[] = {
    35, 36, 37, 38, 39, 50, 53, 56, 57, 63, 65, 67, 73, 74, 75, 85, 101, 106,  // tools
    68, 69, 70,                                                              // axis toggles, orbit
    91, 92, 93,                                                              // zoom palette
    94, 95, 96, 97, 98, 99,                                                  // fill and side
    102, 103, 104, 105, 107, 110, 111,                                       // shapes
    121, 122, 123,                                                           // walk modes
    138, 139, 140,                                                           // lock, axis move, resize
    150, 152, 154, 160, 162, 164, 166, 168, 170, 196,                        // navigation bar
    158, 172, 174, 176, 178, 180, 182, 184, 188, 190, 198, 200, 202, 204,    // tool bars
    58, 'L', 'M', 'N', 'W', 134, 135, 136,                                   // symbols, glyph images
    0x94,                                                                    // check mark
};

TEST_F(FontFileTest, ButtonFontHasInkForEveryCodeInUse)
{
    plat::HFONT hf = plat::CreateFont(-16, 0, 0, 0, plat::FW_NORMAL, 0, 0, 0, plat::OEM_CHARSET,
                                      0, 0, 0, 0, "BtnFnt");
    ASSERT_TRUE(hf);
    auto& font = *static_cast<plat::FontObject*>(hf)->instance;
    EXPECT_EQ(font.FamilyName(), "BtnFnt");
    EXPECT_EQ(font.Metrics().height, 16);
    for (int code : kButtonFontCodes) {
        SCOPED_TRACE(code);
        const plat::font::GlyphImage& g = font.Glyph(static_cast<uint8_t>(code));
        EXPECT_TRUE(g.HasInk());
        EXPECT_EQ(g.advance, 16);
    }
    // The blank cell character draws nothing.
    EXPECT_FALSE(font.Glyph(' ').HasInk());
    EXPECT_TRUE(plat::DeleteObject(hf));
}

TEST_F(FontFileTest, FacesResolveByNameAtTheSizesAskedFor)
{
    struct Case {
        const char* face;
        int height;
        int cellHeight;
    };
    const Case cases[] = {
        {"VAzizir", -9, 12}, {"vtimes", -9, 12}, {"Chicago", -12, 0},
        {"BtnFnt", -16, 16}, {"BtnFnt", 16, 16}, {"VertFnt", -6, 6},
        {"BtnFnt", -40, 16},  // a bitmap face is never scaled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.height));
        FontRequest r;
        r.face = c.face;
        r.height = c.height;
        auto font = FontInstance::Create(r);
        ASSERT_TRUE(font);
        EXPECT_TRUE(font->IsBitmapFace());
        EXPECT_TRUE(strcasecmp(font->FamilyName().c_str(), c.face) == 0) << font->FamilyName();
        if (c.cellHeight) {
            EXPECT_EQ(font->Metrics().height, c.cellHeight);
        }
    }
}

TEST_F(FontFileTest, CodesWithoutAGlyphShowTheDefaultCharacter)
{
    auto font = FontInstance::OpenFile(FontFilePath(), 0, 0);  // VAzizir: ' ' to '~' and three signs above
    ASSERT_TRUE(font);
    const plat::font::GlyphImage& question = font->Glyph('?');
    ASSERT_TRUE(question.HasInk());
    for (int code : {0x80, 0xA0, 10, 0xFF}) {  // inside the range without a glyph, and outside
        SCOPED_TRACE(code);
        const plat::font::GlyphImage& g = font->Glyph(static_cast<uint8_t>(code));
        EXPECT_EQ(g.coverage, question.coverage);
        EXPECT_EQ(g.advance, question.advance);
    }
    // The unit labels of the rulers: micro, degree and angstrom signs, in both ruler faces.
    for (int face : {0, 4}) {
        auto f = FontInstance::OpenFile(FontFilePath(), face, 0);
        ASSERT_TRUE(f);
        const plat::font::GlyphImage& fallback = f->Glyph('?');
        for (int code : {0xB5, 0xB0, 0xC5}) {
            SCOPED_TRACE(code);
            EXPECT_TRUE(f->Glyph(static_cast<uint8_t>(code)).HasInk());
            EXPECT_NE(f->Glyph(static_cast<uint8_t>(code)).coverage, fallback.coverage);
        }
    }
}

TEST_F(FontFileTest, RemovingTheFileFallsBackToTheDefaultFace)
{
    ASSERT_TRUE(plat::RemoveFontResource(FontFilePath().c_str()));
    EXPECT_FALSE(plat::RemoveFontResource(FontFilePath().c_str()));
    FontRequest r;
    r.face = "VAzizir";
    r.height = -9;
    auto font = FontInstance::Create(r);
    ASSERT_TRUE(font);
    EXPECT_FALSE(font->IsBitmapFace());
    EXPECT_EQ(font->FamilyName(), "DejaVu Sans");
    // Adding twice lists the faces once: one removal takes them all.
    EXPECT_EQ(plat::AddFontResource(FontFilePath().c_str()), 5);
    EXPECT_EQ(plat::AddFontResource(FontFilePath().c_str()), 5);
    EXPECT_TRUE(plat::RemoveFontResource(FontFilePath().c_str()));
    EXPECT_TRUE(FontInstance::Create(r)->FamilyName() == "DejaVu Sans");
}

TEST(FontResource, MissingOrDamagedFilesAddNothing)
{
    const std::string dir = ::testing::TempDir();
    std::ifstream in(FontFilePath(), std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(whole.size(), 1000u);

    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string badShift = whole;
    badShift[0x80] = 40;  // resource alignment shift beyond anything valid
    const Case cases[] = {
        {"empty.fon", ""},
        {"text.fon", "this is not a font file at all, only some words"},
        {"header-only.fon", whole.substr(0, 0x90)},
        {"cut.fon", whole.substr(0, whole.size() / 3)},
        {"shift.fon", badShift},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + c.name;
        std::ofstream(path, std::ios::binary) << c.bytes;
        EXPECT_EQ(plat::AddFontResource(path.c_str()), 0);
        EXPECT_FALSE(plat::RemoveFontResource(path.c_str()));
        std::remove(path.c_str());
    }
    EXPECT_EQ(plat::AddFontResource((dir + "no-such-file.fon").c_str()), 0);
    EXPECT_EQ(plat::AddFontResource(""), 0);
    EXPECT_EQ(plat::AddFontResource(nullptr), 0);
}

// A face's header comes from the file and its glyph bitmaps take the cell height: a
// header claiming a 25,000-pixel cell, or an ascent or leading above the cell, marks the
// file damaged instead of making every glyph that tall.
TEST(FontResource, ImplausibleFaceHeadersAreRefused)
{
    const std::string fixtures = std::string(YD_TEST_DATA_DIR) + "/fuzz/font_file/";
    std::ifstream in(fixtures + "tiny.fon", std::ios::binary);
    const std::string tiny((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(tiny.size(), 0x100u);
    // Offsets in the file of the one face's header fields (16-bit, little-endian).
    constexpr size_t kHeader = 0xA0, kAscent = kHeader + 74, kLeading = kHeader + 76,
                     kPixelHeight = kHeader + 88;
    auto patched = [&](size_t at, uint16_t v) {
        std::string b = tiny;
        b[at] = static_cast<char>(v & 0xFF);
        b[at + 1] = static_cast<char>(v >> 8);
        return b;
    };
    std::ifstream tallIn(fixtures + "tall_cell.fon", std::ios::binary);
    const std::string tall((std::istreambuf_iterator<char>(tallIn)), std::istreambuf_iterator<char>());
    ASSERT_EQ(tall, patched(kPixelHeight, 25000)) << "the fixture is the tiny face 25,000 pixels tall";
    struct Case {
        const char* name;
        std::string bytes;
        int32_t faces;
    };
    const Case cases[] = {
        {"sound", tiny, 1},
        {"cell of 25,000 pixels", tall, 0},
        {"cell just above the bound", patched(kPixelHeight, plat::font::kMaxFontPixels + 1), 0},
        {"ascent above the cell", patched(kAscent, 5), 0},
        {"leading above the cell", patched(kLeading, 5), 0},
    };
    const std::string dir = ::testing::TempDir();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "header-" + std::to_string(&c - cases) + ".fon";
        std::ofstream(path, std::ios::binary) << c.bytes;
        EXPECT_EQ(plat::AddFontResource(path.c_str()), c.faces);
        auto face = FontInstance::OpenFile(path, 0, 0);
        EXPECT_EQ(face != nullptr, c.faces == 1);
        if (face) {
            EXPECT_EQ(face->Metrics().height, 4);
        }
        plat::RemoveFontResource(path.c_str());
        std::remove(path.c_str());
    }
}

// The generator beside the tests' folder: a bad source must stop it without leaving a
// font file behind, so the build fails instead of shipping a broken file.
TEST(FontGenerator, WritesReadableFacesAndRefusesBadSources)
{
    const std::string tool = ExeDir() + "/../tools/yd_fontgen";
    ASSERT_TRUE(std::filesystem::exists(tool)) << tool;
    const std::string dir = ::testing::TempDir();
    const std::string good =
        "; a tiny face\nface Tiny\nheight 3\nascent 2\nleading 0\n"
        "char 65 2 ; A\n.#\n##\n#.\nchar 67 3\n###\n#..\n###\n";
    struct Case {
        const char* name;
        std::string source;
        bool ok;
    };
    const Case cases[] = {
        {"good", good, true},
        {"row-too-wide", "face T\nheight 2\nascent 1\nchar 65 2\n##\n###\n", false},
        {"bad-cell", "face T\nheight 1\nascent 1\nchar 65 2\n#x\n", false},
        {"cut-short", "face T\nheight 3\nascent 1\nchar 65 1\n#\n", false},
        {"twice", "face T\nheight 1\nascent 1\nchar 65 1\n#\nchar 65 1\n#\n", false},
        {"ascent", "face T\nheight 2\nascent 3\nchar 65 1\n#\n#\n", false},
        {"no-face", "height 1\nascent 1\nchar 65 1\n#\n", false},
        {"unknown", "face T\nheight 1\nascent 1\nslant 3\nchar 65 1\n#\n", false},
        {"no-glyphs", "face T\nheight 1\nascent 1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = dir + "fontgen-" + c.name + ".txt";
        const std::string out = dir + "fontgen-" + c.name + ".fon";
        std::ofstream(src) << c.source;
        std::remove(out.c_str());
        const int rc = std::system((tool + " -o " + out + " " + src + " 2>/dev/null").c_str());
        EXPECT_EQ(rc == 0, c.ok);
        EXPECT_EQ(std::filesystem::exists(out), c.ok);
        if (c.ok) {
            auto font = FontInstance::OpenFile(out, 0, 0);
            ASSERT_TRUE(font);
            EXPECT_EQ(font->FamilyName(), "Tiny");
            EXPECT_EQ(font->Metrics().height, 3);
            EXPECT_EQ(font->Glyph('A').advance, 2);
            EXPECT_EQ(font->Glyph('C').coverage, (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 255, 255, 255}));
            EXPECT_EQ(font->Glyph('B').coverage, font->Glyph('?').coverage);  // no glyph of its own
        }
        std::remove(src.c_str());
        std::remove(out.c_str());
    }
}

TEST(FontResolve, ProgramFaceNamesMapToDejaVu)
{
    struct Case {
        const char* face;
        int weight;
        const char* family;
        bool bold;
    };
    const Case cases[] = {
        {"MS Sans Serif", 400, "DejaVu Sans", false},
        {"MS Sans Serif", 700, "DejaVu Sans", true},
        {"Courier", 400, "DejaVu Sans Mono", false},
        {"courier", 700, "DejaVu Sans Mono", true},
        {"System", 700, "DejaVu Sans", true},
        {"", 400, "DejaVu Sans", false},
        {"No Such Face", 400, "DejaVu Sans", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + " " + std::to_string(c.weight));
        FontRequest r;
        r.face = c.face;
        r.weight = c.weight;
        r.height = -10;
        auto font = FontInstance::Create(r);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->FamilyName(), c.family);
        EXPECT_EQ(font->Metrics().weight, c.bold ? 700 : 400);
    }
}

TEST(FontResolve, HeightsAreCharacterOrCellHeights)
{
    for (int h : {6, 8, 9, 10, 12, 13, 16, 24}) {
        SCOPED_TRACE(h);
        FontRequest r;
        r.face = "MS Sans Serif";
        r.height = -h;  // character height: the em
        auto em = FontInstance::Create(r);
        ASSERT_TRUE(em);
        const auto& m = em->Metrics();
        EXPECT_EQ(m.height - m.internalLeading, h);
        EXPECT_EQ(m.height, m.ascent + m.descent);
        EXPECT_GT(m.aveCharWidth, 0);
        EXPECT_GE(m.maxCharWidth, m.aveCharWidth);

        r.height = h;  // cell height: the largest face that fits
        auto cell = FontInstance::Create(r);
        ASSERT_TRUE(cell);
        EXPECT_LE(cell->Metrics().height, h);
        FontRequest bigger = r;
        bigger.height = -(cell->Metrics().height - cell->Metrics().internalLeading + 1);
        EXPECT_GT(FontInstance::Create(bigger)->Metrics().height, h);
    }
}

TEST(FontGlyphs, ItalicSlantsAndUnderlineIsRecorded)
{
    FontRequest r;
    r.face = "MS Sans Serif";
    r.height = -16;
    auto upright = FontInstance::Create(r);
    r.italic = true;
    r.underline = true;
    auto slanted = FontInstance::Create(r);
    ASSERT_TRUE(upright && slanted);
    EXPECT_TRUE(slanted->Metrics().italic);
    EXPECT_TRUE(slanted->Metrics().underline);
    EXPECT_FALSE(upright->Metrics().underline);
    // The same pen steps, but the stem of an 'l' leans: its top row starts further right.
    EXPECT_EQ(slanted->Glyph('l').advance, upright->Glyph('l').advance);
    auto firstInk = [](const plat::font::GlyphImage& g, int row) {
        for (int x = 0; x < g.width; ++x)
            if (g.coverage[static_cast<size_t>(row * g.width + x)]) return g.left + x;
        return -1000;
    };
    const auto& u = upright->Glyph('l');
    const auto& s = slanted->Glyph('l');
    EXPECT_EQ(firstInk(u, 0), firstInk(u, u.height - 1));
    EXPECT_GT(firstInk(s, 0), firstInk(s, s.height - 1));
    // The underline lies in the descent, below the baseline.
    const auto& m = slanted->Metrics();
    EXPECT_GE(m.underlineOffset, 0);
    EXPECT_LE(m.underlineOffset + m.underlineThickness, m.descent);
}

TEST(FontGlyphs, WidthsAddUpAndHighCodesFollowTheWesternCodePage)
{
    FontRequest r;
    r.face = "MS Sans Serif";
    r.height = -12;
    auto font = FontInstance::Create(r);
    ASSERT_TRUE(font);
    const std::string text = "Yardowri, 12 ft 6 in";
    int sum = 0;
    for (char c : text) sum += font->Glyph(static_cast<uint8_t>(c)).advance;
    EXPECT_EQ(font->TextWidth(text), sum);  // no kerning: widths simply add
    EXPECT_EQ(plat::font::AnsiToUnicode(0x94), U'\u201D');
    EXPECT_EQ(plat::font::AnsiToUnicode(0x80), U'\u20AC');
    EXPECT_EQ(plat::font::AnsiToUnicode(0xB5), U'\u00B5');
    EXPECT_EQ(plat::font::AnsiToUnicode(0x81), U'?');
    EXPECT_TRUE(font->Glyph(0x94).HasInk());
    EXPECT_TRUE(font->Glyph(0xE9).HasInk());  // é
    EXPECT_FALSE(font->Glyph(' ').HasInk());
    EXPECT_GT(font->Glyph(' ').advance, 0);
}

}  // namespace
