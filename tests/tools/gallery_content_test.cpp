// The shipped texture and gallery libraries: the tools write the same bytes every run, equal
// to content/; the program lists the libraries with PLANTS, LAWNS and TEXTURES first and
// reads every texture with its drawn pixels; every gallery entry has its icons, reads into a
// preview world and carries no plant link or billboard; the plant entries match the
// catalogue one to one, and each dropped on a Design pane is linked and pictured; a door of
// the doors gallery dropped on a shed's wall is kept through the file and drawn in the plan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue/gallery_catalogue.h"
#include "catalogue/icon_strip.h"
#include "catalogue/plant_library.h"
#include "catalogue/plant_link.h"
#include "scene/transform.h"
#include "document/edit_actions.h"
#include "document/undo.h"
#include "editors/design_document.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "editors/editors_hooks.h"
#include "framework/doc_frame.h"
#include "framework/pixmap.h"
#include "framework/v_file_stream.h"
#include "plat/config.h"
#include "scene/surface.h"
#include "scene/texture_image.h"
#include "tests/catalogue/gallery_test_support.h"
#include "tests/editors/forwarding_frame.h"
#include "tests/framework/pane_test_support.h"
#include "tests/run_command.h"
#include "tools/content/catalogue_builder.h"
#include "tools/content/texture_art.h"
#include "tests/scoped_env.h"
#include "tests/scene/scene_test_support.h"
#include "editors/surface_pane.h"
#include "editors/surface_window.h"
#include "scene/garden_surface.h"
#include "scene/feature.h"
#include "scene/plan_view.h"
#include "views/views_hooks.h"
#include "scene/plan_outline.h"
#include "document/surface_actions.h"
#include "editors/feature_outline.h"

using namespace catalogue_test;
namespace fs = std::filesystem;

namespace {

const std::string kSource = YD_SOURCE_DIR;
const std::string kContent = kSource + "/content";
const std::string kTablePath = kSource + "/tools/content/plants.tsv";

int RunTool(const std::string& command, std::string& output) { return run_command::Run(command, output); }

// Every file under the set's library folders, by path relative to `root`.
std::map<std::string, std::vector<uint8_t>> LibraryFiles(const std::string& root)
{
    std::map<std::string, std::vector<uint8_t>> files;
    for (const char* folder : {"TEXTURES", "2GALLERY", "3GALLERY"}) {
        const fs::path dir = fs::path(root) / folder;
        if (!fs::is_directory(dir))
            continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file())
                files[std::string(folder) + "/" + e.path().filename().string()] = ReadFileBytes(e.path().string());
    }
    return files;
}

std::vector<PlantFacts> ShippedPlants()
{
    std::vector<PlantFacts> plants;
    EXPECT_EQ(ReadPlantFactsFile(kTablePath, plants), "");
    return plants;
}

// ---- Chunk walking ---------------------------------------------------------------------------

uint32_t Big32(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
           static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

struct Chunk {
    uint32_t tag;
    size_t data;  // where the data starts
    size_t size;
};

// The chunks from `from` to `to` when they fill it exactly (pads included), else nothing.
bool SplitChunks(const std::vector<uint8_t>& b, size_t from, size_t to, std::vector<Chunk>& out)
{
    out.clear();
    size_t at = from;
    while (at < to) {
        if (to - at < 8)
            return false;
        const Chunk c{Big32(b, at), at + 8, Big32(b, at + 4)};
        if (c.size > to - c.data)
            return false;
        out.push_back(c);
        at = c.data + c.size + (c.size & 1);
    }
    return at == to;
}

// Walks every chunk nested in an entry body's chunks; `visit` sees each, and every pad byte
// must be zero. Pictures and texture tables are not looked into: their bytes are pixels.
void WalkChunks(const std::vector<uint8_t>& b, size_t from, size_t to, const std::function<void(uint32_t)>& visit,
                int depth = 0)
{
    std::vector<Chunk> chunks;
    if (depth > 12 || !SplitChunks(b, from, to, chunks))
        return;
    for (const Chunk& c : chunks) {
        visit(c.tag);
        if (c.size & 1) {
            EXPECT_EQ(b[c.data + c.size], 0) << "a pad byte after " << c.tag;
        }
        if (c.tag == FourCC("VRIF") || c.tag == FourCC("TXTB"))
            continue;
        std::vector<Chunk> inner;
        if (c.size >= 8 && SplitChunks(b, c.data, c.data + c.size, inner))
            WalkChunks(b, c.data, c.data + c.size, visit, depth + 1);
    }
}

struct EntryBytes {
    uint32_t kind;
    size_t body;  // the kind word's offset
    size_t end;   // the end of the FORM data
};

std::vector<EntryBytes> Entries(const std::vector<uint8_t>& file)
{
    std::vector<EntryBytes> out;
    std::vector<Chunk> top;
    EXPECT_TRUE(SplitChunks(file, 0, file.size(), top));
    EXPECT_EQ(top.size(), 1u);
    if (top.size() != 1 || top[0].tag != FourCC("CAT ") || Big32(file, top[0].data) != FourCC("VCLP"))
        return out;
    std::vector<Chunk> forms;
    EXPECT_TRUE(SplitChunks(file, top[0].data + 4, top[0].data + top[0].size, forms));
    for (const Chunk& f : forms) {
        EXPECT_EQ(f.tag, FourCC("FORM"));
        EXPECT_EQ(Big32(file, f.data), FourCC("VCLP"));
        if (f.size & 1) {
            EXPECT_EQ(file[f.data + f.size], 0);
        }
        out.push_back({Big32(file, f.data + 4), f.data + 4, f.data + f.size});
    }
    return out;
}

// ---- The program's view of the shipped set ---------------------------------------------------------

// The headless screen, the renderer and the galleries and textures loaded from content/ as
// the program loads them from beside itself.
class ShippedSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        offscreen_test::StartScreen(32);
        InitPolygonPipeline();
        InstallControllerHooks();
        ASSERT_EQ(CreateIconStrips(), 0);
        ASSERT_EQ(CreateTextureLibrary(), 0);
        configHome.Set("XDG_CONFIG_HOME", config.path.c_str());
        savedName = gMaxNameLength;
        savedSuffix = gMaxSuffixLength;
        gMaxNameLength = 255;
        gMaxSuffixLength = 255;
        SetGalleryProgramFolder(kContent.c_str());
        clipboard = std::make_unique<V_Stream>(kStreamWriting);
        gClipboardStream = clipboard.get();
        LoadGalleryCatalogues();
    }
    void TearDown() override
    {
        docs.clear();
        gClipboardStream = nullptr;
        clipboard.reset();
        DestroyTextureLibrary();
        FreeGalleryCatalogues();
        DestroyIconStrips();
        SetGalleryProgramFolder(nullptr);
        gMaxNameLength = savedName;
        gMaxSuffixLength = savedSuffix;
        configHome.Restore();
        ExitPolygonPipeline();
        offscreen_test::StopScreen();
    }
    static std::vector<std::string> Names(const V_TypedArray<V_FileStream*>* list)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; list != nullptr && i < list->Count(); ++i)
            out.push_back(list->Item(i)->GetFileName());
        return out;
    }
    // The texture list read from the library file called `file`.
    static V_TextureList* TexturesOf(const std::string& file)
    {
        for (int32_t i = 0; gTextureLibraries != nullptr && i < gTextureLibraries->Count(); ++i)
            if (gTextureLibraries->Item(i)->GetFileName() == file)
                return gTextureListsByLibrary->Item(i);
        return nullptr;
    }
    V_LibraryDocument* Open(const std::string& path)
    {
        auto* doc = NewObject<V_LibraryDocument>();
        EXPECT_EQ(doc->Init(nullptr), 0);
        docs.emplace_back(doc);
        auto* stream = NewObject<V_FileStream>();
        EXPECT_EQ(stream->InitFromPath(path), 0);
        doc->SetLibraryStream(stream);
        const plat::Rect none{0x8000, 0x8000, 0x8000, 0x8000};
        doc->OpenView(none, 0, 0, 0, nullptr, kKindGalleryWalk);
        EXPECT_EQ(doc->LoadLibrary(), 0);
        return doc;
    }

    ScratchFolder config;
    ScopedEnv configHome;
    int16_t savedName = 0;
    int16_t savedSuffix = 0;
    std::unique_ptr<V_Stream> clipboard;
    std::vector<LibraryDocPtr> docs;
};

struct LibraryCase {
    const char* folder;
    const char* file;
    uint32_t kind;  // 0: shapes or groups
};
const LibraryCase kLibraries[] = {
    {"3GALLERY", "PLANTS.AMB", kLibraryKindGroup}, {"3GALLERY", "BEDS.AMB", 0},      {"3GALLERY", "PATHS.AMB", 0},
    {"3GALLERY", "WALLS.AMB", 0},                  {"3GALLERY", "FENCES.AMB", 0},    {"3GALLERY", "BUILDINGS.AMB", 0},
    {"3GALLERY", "FURNITURE.AMB", 0},              {"2GALLERY", "LAWNS.AMB", kLibraryKindFeature},
    {"2GALLERY", "PAVING.AMB", kLibraryKindFeature}, {"2GALLERY", "DOORS.AMB", kLibraryKindFeature},
};

}  // namespace

// The tools, run twice into scratch folders, write the same bytes both times, and those are
// the bytes kept in content/: nothing in them depends on the clock, the machine or memory
// left over (pads and reserved bytes are zero).
TEST(ShippedContentTools, EveryRunWritesTheBytesKeptInContent)
{
    ScratchFolder dir;
    std::string output;
    for (const char* run : {"a", "b"}) {
        const std::string out = dir.File(run);
        ASSERT_EQ(RunTool(std::string(YD_TEXTUREGEN) + " " + out + "/TEXTURES", output), 0) << output;
        ASSERT_EQ(RunTool(std::string(YD_LIBRARYGEN) + " " + kTablePath + " " + out, output), 0) << output;
    }
    const auto first = LibraryFiles(dir.File("a"));
    const auto kept = LibraryFiles(kContent);
    EXPECT_EQ(first.size(), 3u + 7u + 3u);
    EXPECT_TRUE(first == LibraryFiles(dir.File("b"))) << "two runs differ";
    std::vector<std::string> stale;
    for (const auto& [name, bytes] : first)
        if (kept.count(name) == 0 || kept.at(name) != bytes)
            stale.push_back(name);
    for (const auto& [name, bytes] : kept)
        if (first.count(name) == 0)
            stale.push_back(name + " (no longer made)");
    EXPECT_TRUE(stale.empty()) << "content/ is stale (" << stale.front()
                               << "): rebuild it with cmake --build <build> --target content";
    // The whole set beside the program stays small.
    size_t total = ReadFileBytes(kContent + "/content.db").size();
    for (const auto& [name, bytes] : kept)
        total += bytes.size();
    EXPECT_LT(total, 24u * 1024 * 1024);
}

TEST(ShippedContentTools, WrongArgumentsFailWithAMessage)
{
    ScratchFolder dir;
    WriteFileBytes(dir.File("short.tsv"), {'x'});
    struct Case {
        const char* what;
        std::string command;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"texturegen without a folder", YD_TEXTUREGEN, 2, "usage"},
        {"librarygen without a folder", std::string(YD_LIBRARYGEN) + " " + kTablePath, 2, "usage"},
        {"librarygen with a bad table", std::string(YD_LIBRARYGEN) + " " + dir.File("short.tsv") + " " + dir.File("o"),
         1, "short.tsv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output;
        EXPECT_EQ(RunTool(c.command, output), c.code);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
    EXPECT_FALSE(fs::exists(dir.File("o/3GALLERY")));
}

// Surface textures wrap at every edge, skies left to right: across a seam neighbouring
// pixels differ no more than they do inside the picture. A drawing that stops at an edge
// instead of wrapping shows a seam several times as strong.
TEST(ShippedTextureArt, PicturesWrapAndStayInTheCube)
{
    std::vector<TextureArt> surfaces = GardenTextures();
    for (TextureArt& t : PavingTextures())
        surfaces.push_back(std::move(t));
    auto difference = [](const TextureArt& t, int32_t x0, int32_t y0, int32_t dx, int32_t dy, int32_t steps) {
        int64_t sum = 0;
        for (int32_t k = 0; k < steps; ++k) {
            const int32_t x = (x0 + (dy != 0 ? k : 0)), y = (y0 + (dx != 0 ? k : 0));
            const CubeRgb a = CubeIndexColour(t.pixels[static_cast<size_t>(y * t.width + x)]);
            const int32_t x2 = (x + dx) % t.width, y2 = (y + dy) % t.height;
            const CubeRgb b = CubeIndexColour(t.pixels[static_cast<size_t>(y2 * t.width + x2)]);
            sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
        }
        return static_cast<double>(sum) / steps;
    };
    auto check = [&](const TextureArt& t, bool vertical) {
        SCOPED_TRACE(t.name);
        ASSERT_EQ(t.pixels.size(), static_cast<size_t>(t.width * t.height));
        for (const int32_t side : {t.width, t.height})
            EXPECT_TRUE(side >= 2 && side <= 1024 && (side & (side - 1)) == 0) << side;
        EXPECT_TRUE(std::all_of(t.pixels.begin(), t.pixels.end(), [](uint8_t i) { return i < 216; }));
        // The seam is no stronger than the strongest boundary inside: a joint line or a
        // stripe may fall on the edge, as it falls between bricks or boards inside.
        double inside = 0;
        for (int32_t x = 0; x + 1 < t.width; ++x)
            inside = std::max(inside, difference(t, x, 0, 1, 0, t.height));
        EXPECT_LE(difference(t, t.width - 1, 0, 1, 0, t.height), 1.1 * inside + 8) << "left and right edges";
        if (vertical) {
            double rows = 0;
            for (int32_t y = 0; y + 1 < t.height; ++y)
                rows = std::max(rows, difference(t, 0, y, 0, 1, t.width));
            EXPECT_LE(difference(t, 0, t.height - 1, 0, 1, t.width), 1.1 * rows + 8) << "top and bottom edges";
        }
    };
    for (const TextureArt& t : surfaces)
        check(t, true);
    for (const TextureArt& t : SkyTextures())
        check(t, false);
    // A picture that does not wrap is caught: a gradient left to right.
    TextureArt ramp{"ramp", 64, 64, true, 0, std::vector<uint8_t>(64 * 64)};
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ramp.pixels[static_cast<size_t>(y * 64 + x)] = NearestCubeIndex(x * 4, x * 4, x * 4);
    double steepest = 0;
    for (int32_t x = 0; x + 1 < 64; ++x)
        steepest = std::max(steepest, difference(ramp, x, 0, 1, 0, 64));
    EXPECT_GT(difference(ramp, 63, 0, 1, 0, 64), 1.1 * steepest + 8);
}

// The program reads every texture library with the drawn pixels, names and settings: the
// galleries and texture bars show what the generator drew.
TEST_F(ShippedSetTest, TextureLibrariesReadWithTheirDrawnPictures)
{
    EXPECT_EQ(Names(gTextureLibraries), (std::vector<std::string>{"TEXTURES.TLB", "PAVING.TLB", "WEATHER.TLB"}));
    struct Case {
        const char* file;
        std::vector<TextureArt> art;
    };
    const Case cases[] = {{"TEXTURES.TLB", GardenTextures()}, {"PAVING.TLB", PavingTextures()}, {"WEATHER.TLB", SkyTextures()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        V_TextureList* list = TexturesOf(c.file);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->Count(), static_cast<int32_t>(c.art.size()));
        for (int32_t i = 0; i < list->Count(); ++i) {
            V_Texture* t = list->Item(i);
            const TextureArt& art = c.art[static_cast<size_t>(i)];
            SCOPED_TRACE(art.name);
            EXPECT_STREQ(t->name, art.name.c_str());
            EXPECT_EQ(t->shaded, art.lit ? 1 : 0);
            EXPECT_EQ(t->realSizeX, art.tileCm > 0 ? 1 : 0);
            ASSERT_EQ(t->AcquireImage(), 0);
            V_Pixmap* pixels = t->GetPixels(0);
            ASSERT_NE(pixels, nullptr);
            const plat::Rect r = t->GetImageRect();
            ASSERT_EQ(r.right - r.left, art.width);
            ASSERT_EQ(r.bottom - r.top, art.height);
            uint8_t** rows = pixels->GetRowTable();
            int32_t wrong = 0;
            for (int32_t y = 0; y < art.height; ++y)
                for (int32_t x = 0; x < art.width; ++x)
                    wrong += rows[y][x] != art.pixels[static_cast<size_t>(y * art.width + x)];
            EXPECT_EQ(wrong, 0);
            t->ReleaseImage();
        }
    }
    // The surface textures the galleries and designs need, grass first; the four skies the
    // weathers name, exactly.
    std::vector<std::string> surfaces;
    for (int32_t i = 0; i < TexturesOf("TEXTURES.TLB")->Count(); ++i)
        surfaces.emplace_back(TexturesOf("TEXTURES.TLB")->Item(i)->name);
    EXPECT_GE(surfaces.size(), 16u);
    EXPECT_EQ(surfaces.front(), "Grass");
    for (const char* needed : {"Grass", "Soil", "Bark mulch", "Gravel", "Red brick", "Paving", "Decking", "Roof tiles",
                               "Water", "Stone wall", "Glass"})
        EXPECT_NE(std::find(surfaces.begin(), surfaces.end(), needed), surfaces.end()) << needed;
    std::vector<std::string> skies;
    for (int32_t i = 0; i < TexturesOf("WEATHER.TLB")->Count(); ++i)
        skies.emplace_back(TexturesOf("WEATHER.TLB")->Item(i)->name);
    EXPECT_EQ(skies, (std::vector<std::string>{"Overcast", "Partly cloudy", "Sunny", "Sunset"}));
    const char* const* weathers = GetWeatherNames();
    for (int k = 1; weathers[k] != nullptr; ++k)
        EXPECT_NE(std::find(skies.begin(), skies.end(), weathers[k]), skies.end()) << weathers[k];
}

// The galleries are listed as the program lists them beside itself, with PLANTS first and
// LAWNS, PAVING, DOORS in that order; every entry has its icons, is of its gallery's kind, carries no plant link or
// billboard, has zero pads, shows only textures the shipped libraries hold, and reads into
// the gallery's preview.
TEST_F(ShippedSetTest, EveryGalleryEntryHasIconsAndReadsIntoThePreview)
{
    EXPECT_EQ(Names(gGallery3DLibraries), (std::vector<std::string>{"PLANTS.AMB", "BEDS.AMB", "BUILDINGS.AMB", "FENCES.AMB",
                                                                     "FURNITURE.AMB", "PATHS.AMB", "WALLS.AMB"}));
    EXPECT_EQ(Names(gGallery2DLibraries), (std::vector<std::string>{"LAWNS.AMB", "PAVING.AMB", "DOORS.AMB"}));
    std::set<std::string> shipped;
    for (int32_t i = 0; gAllTextures != nullptr && i < gAllTextures->Count(); ++i)
        shipped.insert(gAllTextures->Item(i)->name);

    for (const LibraryCase& c : kLibraries) {
        SCOPED_TRACE(c.file);
        const std::string path = kContent + "/" + c.folder + "/" + c.file;
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        const std::vector<EntryBytes> entries = Entries(bytes);
        EXPECT_GE(entries.size(), 8u);
        int32_t textured = 0;
        for (size_t e = 0; e < entries.size(); ++e) {
            SCOPED_TRACE(e);
            const EntryBytes& entry = entries[e];
            if (c.kind != 0) {
                EXPECT_EQ(entry.kind, c.kind);
            } else {
                EXPECT_TRUE(entry.kind == kLibraryKindPrism || entry.kind == kLibraryKindGroup);
            }
            std::vector<Chunk> top;
            ASSERT_TRUE(SplitChunks(bytes, entry.body + 4, entry.end, top));
            // Kind, 'VERS', 'NAME', the icons, 'UNIT' of inches, the objects, 'TXTB'.
            ASSERT_GE(top.size(), 6u);
            EXPECT_EQ(top[0].tag, FourCC("VERS"));
            EXPECT_EQ(top[1].tag, FourCC("NAME"));
            EXPECT_EQ(top[2].tag, FourCC("VRIF"));
            EXPECT_EQ(top[3].tag, FourCC("UNIT"));
            EXPECT_EQ(top.back().tag, FourCC("TXTB"));
            std::vector<Chunk> table;
            ASSERT_TRUE(SplitChunks(bytes, top.back().data, top.back().data + top.back().size, table));
            textured += table.empty() ? 0 : 1;
            for (const Chunk& te : table) {
                std::vector<Chunk> parts;
                ASSERT_TRUE(SplitChunks(bytes, te.data, te.data + te.size, parts));
                for (const Chunk& p : parts)
                    if (p.tag == FourCC("TXNM")) {
                        const std::string name(reinterpret_cast<const char*>(bytes.data() + p.data));
                        EXPECT_EQ(shipped.count(name), 1u) << name;
                    }
            }
            int32_t outlines = 0;
            WalkChunks(bytes, entry.body + 4, entry.end, [&outlines](uint32_t tag) {
                EXPECT_NE(tag, FourCC("PLNT"));
                EXPECT_NE(tag, FourCC("BLBD"));
                outlines += tag == FourCC("POLY") ? 1 : 0;
            });
            // The walk reached into the objects (every shape and feature has an outline).
            EXPECT_GE(outlines, 1);
        }
        // Painted doors and glazed windows show no texture; their gallery is left out.
        if (c.kind != kLibraryKindGroup && std::string(c.file) != "DOORS.AMB") {
            EXPECT_GE(textured, static_cast<int32_t>(entries.size()) - 2) << "entries without textures";
        }

        // The gallery itself: every row has its icons (nothing is built or written on
        // opening), and every entry reads into the preview.
        V_LibraryDocument* doc = Open(path);
        EXPECT_EQ(ReadFileBytes(path), bytes) << "opening the gallery changed the file";
        V_GalleryGridPane& grid = *doc->GetLibraryWindow()->Grid();
        ASSERT_EQ(grid.ItemCount(), static_cast<int32_t>(entries.size()));
        for (int32_t i = 0; i < grid.ItemCount(); ++i) {
            SCOPED_TRACE(grid.ItemAt(i)->Caption());
            EXPECT_TRUE(grid.ItemAt(i)->HasIcons());
            // The icon shows the entry, not only the sky behind it (the corner's colour).
            // Beds and paths are a few centimetres thick: their icons look down at them, and
            // show them as a patch, not as the line they are from the side.
            const bool flat = std::string(c.file) == "PATHS.AMB" || std::string(c.file) == "BEDS.AMB";
            const V_ItemIcons& icons = grid.ItemAt(i)->Icons();
            ASSERT_NE(icons.colour, nullptr);
            int32_t drawn = 0;
            icons.colour->Lock();
            const RGB48 sky = icons.colour->GetPixel(icons.colourCell.left + 1, icons.colourCell.top + 1);
            for (int32_t y = icons.colourCell.top + 1; y < icons.colourCell.bottom - 1; ++y)
                for (int32_t x = icons.colourCell.left + 1; x < icons.colourCell.right - 1; ++x)
                    drawn += icons.colour->GetPixel(x, y) == sky ? 0 : 1;
            icons.colour->Unlock();
            EXPECT_GE(drawn, 20);
            if (flat) {
                const int32_t cell = (icons.colourCell.right - icons.colourCell.left - 2) *
                                     (icons.colourCell.bottom - icons.colourCell.top - 2);
                const std::string caption = grid.ItemAt(i)->Caption();
                // Seen from the side these were a line of a pixel or two (under 4 %).
                if (caption != "Stepping stones") {
                    EXPECT_GE(drawn * 8, cell) << "a flat entry's icon is hardly more than a line";
                }
                if (caption == "Round bed" || caption == "Stepping stones" || caption == "Gravel path") {
                    EXPECT_NE(icons.viewAngles[1], 0) << "the icon does not look down";
                }
            }
            doc->GetLibraryWindow()->ShowEntry(i);
            if (c.kind == kLibraryKindFeature) {
                V_Object3D* panel = doc->GetLibraryWindow()->Panel();
                ASSERT_NE(panel, nullptr);
                int32_t features = 0;
                for (int32_t f = 0; f < panel->FaceCount(); ++f)
                    if (V_Surface* s = panel->GetSurface(f); s != nullptr)
                        features += s->FeatureCount(kSideInside) + s->FeatureCount(kSideBoth) + s->FeatureCount(kSideOutside);
                EXPECT_GE(features, 1);
            } else {
                EXPECT_GE(doc->GetRoot()->ChildCount(), 1);
            }
        }
    }
}

// The doors, windows and wall patterns come in their real sizes (inches), each standing on
// its first feature's position: the middle of its foot, so that a drop puts a door's sill
// where it was dropped.
TEST_F(ShippedSetTest, DoorsAndWindowsStandOnTheirFootAtTheirRealSize)
{
    struct Size {
        const char* name;
        int32_t width, height;
    };
    // The doors and gates stand on a wall's bottom edge when dropped: their first feature
    // is named by its kind; the windows and patterns carry no such name.
    const std::set<std::string> doors = {"Plain door",   "Panelled door", "Glazed door", "Double doors",
                                         "Garage door",  "French window"};
    const std::set<std::string> gates = {"Garden gate", "Arched gate"};
    const Size sizes[] = {
        {"Plain door", 36, 80},        {"Panelled door", 36, 80},     {"Glazed door", 36, 80},
        {"Double doors", 60, 80},      {"Garage door", 96, 84},       {"Garden gate", 36, 48},
        {"Arched gate", 42, 72},       {"French window", 60, 84},     {"Casement window", 36, 42},
        {"Sash window", 36, 60},       {"Bay window face", 80, 54},   {"Round window", 26, 26},
        {"Shuttered window", 62, 42},  {"Shed window", 24, 18},       {"Arched window", 32, 52},
        {"Dormer window face", 54, 54}, {"Trellis panel", 36, 72},    {"Diamond lattice", 36, 72},
        {"Climbing frame", 74, 72},    {"Brick arch", 48, 84},        {"Air vent", 10, 7},
        {"House number plate", 10, 8},
    };
    V_LibraryDocument* doc = Open(kContent + "/2GALLERY/DOORS.AMB");
    V_LibraryWalkWindow* window = doc->GetLibraryWindow();
    V_GalleryGridPane& grid = *window->Grid();
    ASSERT_EQ(grid.ItemCount(), static_cast<int32_t>(std::size(sizes)));
    for (int32_t i = 0; i < grid.ItemCount(); ++i) {
        const Size& want = sizes[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(std::string(grid.ItemAt(i)->Caption()), want.name);
        window->ShowEntry(i);
        V_Object3D* panel = window->Panel();
        ASSERT_NE(panel, nullptr);
        V_Surface* surface = panel->GetSurface(panel->FaceCount() - 1);
        ASSERT_NE(surface, nullptr);
        ASSERT_GE(surface->FeatureCount(kSideBoth), 1);
        Fixed lowX = INT32_MAX, lowY = INT32_MAX, highX = INT32_MIN, highY = INT32_MIN;
        for (int32_t f = 0; f < surface->FeatureCount(kSideBoth); ++f) {
            const V_Feature* feature = surface->features[kSideBoth]->Item(f);
            for (int32_t k = 0; k < feature->PointCount(); ++k) {
                const V_Point2 q = feature->outline->Item(k);
                const V_Point2 at = feature->placement->Apply2D(q.x, q.y);
                lowX = std::min(lowX, at.x), highX = std::max(highX, at.x);
                lowY = std::min(lowY, at.y), highY = std::max(highY, at.y);
            }
        }
        // The preview lays the features last first: the entry's first is the last of the list.
        const V_Feature* first = surface->features[kSideBoth]->Item(surface->FeatureCount(kSideBoth) - 1);
        const V_Point2 foot = first->placement->GetPosition2D();
        const V_TypedArray<uint8_t>* named = first->GetName();
        const std::string name = named != nullptr && named->Count() > 0
                                     ? std::string(static_cast<const char*>(named->Data()), static_cast<size_t>(named->Count()))
                                     : std::string{};
        EXPECT_EQ(name, doors.count(want.name) != 0 ? kFeatureNameDoor : gates.count(want.name) != 0 ? kFeatureNameGate : "");
        EXPECT_EQ(first->IsDoorOrGate(), doors.count(want.name) + gates.count(want.name) != 0);
        for (int32_t f = 0; f + 1 < surface->FeatureCount(kSideBoth); ++f)
            EXPECT_FALSE(surface->features[kSideBoth]->Item(f)->IsDoorOrGate()) << "only the first feature is named as a door or gate";
        EXPECT_EQ(lowY, foot.y) << "the entry does not stand on its position";
        EXPECT_NEAR(FixedToDouble(lowX + highX) / 2, FixedToDouble(foot.x), 1.0) << "not centred on its position";
        EXPECT_NEAR(FixedToDouble(highX - lowX), want.width, 1.0);
        EXPECT_NEAR(FixedToDouble(highY - lowY), want.height, 1.0);
    }
}

// One plant entry per catalogue plant, in the catalogue's order, named by its common name;
// each is a group of a trunk and a crown, both of some size, standing on the ground.
TEST_F(ShippedSetTest, PlantEntriesMatchTheCatalogueOneToOne)
{
    const std::vector<PlantFacts> plants = ShippedPlants();
    V_LibraryDocument* doc = Open(kContent + "/3GALLERY/PLANTS.AMB");
    V_GalleryGridPane& grid = *doc->GetLibraryWindow()->Grid();
    ASSERT_EQ(grid.ItemCount(), static_cast<int32_t>(plants.size()));
    for (int32_t i = 0; i < grid.ItemCount(); ++i) {
        const PlantFacts& plant = plants[static_cast<size_t>(i)];
        SCOPED_TRACE(plant.commonName);
        EXPECT_EQ(std::string(grid.ItemAt(i)->Caption()), plant.commonName);
        // The icon shows the plant lit in its leaf colour, not a black shape.
        if (plant.leafColour.find("green") != std::string::npos) {
            const V_ItemIcons& icons = grid.ItemAt(i)->Icons();
            ASSERT_NE(icons.colour, nullptr);
            int32_t leafy = 0;
            icons.colour->Lock();
            for (int32_t y = icons.colourCell.top; y < icons.colourCell.bottom; ++y)
                for (int32_t x = icons.colourCell.left; x < icons.colourCell.right; ++x) {
                    const RGB48 p = icons.colour->GetPixel(x, y);
                    leafy += p.green > p.red && p.green >= p.blue && p.green >= 0x3000 ? 1 : 0;
                }
            icons.colour->Unlock();
            EXPECT_GE(leafy, 4);
        }
        doc->GetLibraryWindow()->ShowEntry(i);
        ASSERT_EQ(doc->GetRoot()->ChildCount(), 1);
        V_Object3D* group = doc->GetRoot()->Child(0);
        ASSERT_TRUE(group->IsGroup());
        EXPECT_EQ(group->plantLink, nullptr);
        EXPECT_EQ(group->billboardTexture, nullptr);
        ASSERT_EQ(group->ChildCount(), 2);
        for (int32_t k = 0; k < 2; ++k) {
            const V_Object3D* part = group->Child(k);
            ASSERT_TRUE(part->IsShape());
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_GT(part->worldBox.max[axis], part->worldBox.min[axis]) << "part " << k << " axis " << axis;
        }
        // The crown rises above the trunk's foot, as tall as the plant (in inches).
        const double tall = group->worldBox.max[2] - group->worldBox.min[2];
        EXPECT_NEAR(tall, plant.height / 0.0254, 2.0 + plant.height / 0.0254 * 0.02);
    }
}

namespace {

// A Design window beside the plants gallery, the catalogue built from the shipped facts
// (each plant with small pictures of its own), and the plant services the program runs.
class PlantDropTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        configHome.Set("XDG_CONFIG_HOME", config.path.c_str());
        savedName = gMaxNameLength;
        gMaxNameLength = 255;
        InitPolygonPipeline();
        InstallControllerHooks();
        RegisterEditActions();
        ASSERT_EQ(CreateTextureLibrary(), 0);
        InstallDesignDocumentHooks();
        clipboard = std::make_unique<V_Stream>(kStreamWriting);
        gClipboardStream = clipboard.get();
        OdbClearRegistry();
        plants = ShippedPlants();
        uint8_t seed = 0;
        const PlantPictureSource pictures = [&seed](const PlantFacts&, std::vector<uint8_t> (&out)[kPlantPictureKinds]) {
            for (auto& picture : out)
                picture = Bmp8(8, 16, ++seed);
            return std::string();
        };
        ASSERT_EQ(BuildPlantCatalogue(plants, dir.File("content.db"), pictures), "");
        ASSERT_TRUE(plat::WriteProfileString(plat::kClassesKey, kCatalogueValueName, dir.File("content.db").c_str()));
        OpenContentDatabase();
        ASSERT_NE(gPlantLibrary, nullptr);
        InstallPlantServices();
        gPlantList.SetEnvironment(1, 3);

        ASSERT_NO_FATAL_FAILURE(design_testing::OpenDesignFrame(designFrame, design));
        V_DesignWindow* designWindow = design_testing::OpenTopView(design);
        ASSERT_NE(designWindow, nullptr);
        pane = designWindow->Pane();
        ASSERT_NE(pane, nullptr);
        (void)BeginUndo(kUndoNone);

        ASSERT_NO_FATAL_FAILURE(OpenGallery("3GALLERY/PLANTS.AMB", gallery));
        grid = gallery->GetLibraryWindow()->Grid();
    }
    // The gallery of the shipped library at `path` (under content/), open in its window.
    void OpenGallery(const std::string& path, V_LibraryDocument*& doc)
    {
        doc = NewObject<V_LibraryDocument>();
        galleries.push_back(doc);
        ASSERT_EQ(doc->Init(nullptr), 0);
        auto* stream = NewObject<V_FileStream>();
        ASSERT_EQ(stream->InitFromPath(kContent + "/" + path), 0);
        doc->SetLibraryStream(stream);
        doc->OpenView(design_testing::kNoRect, 0, 0, 0, nullptr, kKindGalleryWalk);
        ASSERT_EQ(doc->LoadLibrary(), 0);
        Run();
    }
    void TearDown() override
    {
        for (V_LibraryDocument* doc : galleries) {
            V_Window* w = doc->FindViewWindow(kKindGalleryWalk);
            doc->Destroy();
            if (w != nullptr)
                w->Destroy();
        }
        if (design != nullptr)
            design->Destroy();
        if (designFrame != nullptr)
            designFrame->model = nullptr;
        ExitUndo();
        gClipboardStream = nullptr;
        clipboard.reset();
        gPlantList.SetEnvironment(0, 3);
        InstallPlantListServices(V_PlantListServices{});
        InstallPlantLinkServices(V_PlantLinkServices{});
        gAttachPlantLinkHook = nullptr;
        ClosePlantCatalogue();
        OdbClearRegistry();
        DestroyTextureLibrary();
        InstallDesignWindowServices(V_DesignWindowServices{});
        InstallDocumentServices(V_DocumentServices{});
        InstallFeatureOutlineServices(V_FeatureOutlineServices{});
        FreeFeatureScratch();
        gActiveViewKindHook = nullptr;
        gFindOrOpenViewHook = nullptr;
        gSurfaceEditScaleHook = nullptr;
        SetFrontFrame(nullptr);
        PaneTest::TearDown();
        ExitPolygonPipeline();
        gMaxNameLength = savedName;
        configHome.Restore();
    }

    ScratchFolder dir;
    ScratchFolder config;
    ScopedEnv configHome;
    int16_t savedName = 0;
    std::vector<PlantFacts> plants;
    std::unique_ptr<V_Stream> clipboard;
    design_testing::ForwardingFrame* designFrame = nullptr;
    V_DesignDocument* design = nullptr;
    V_DesignPane* pane = nullptr;
    V_LibraryDocument* gallery = nullptr;
    V_GalleryGridPane* grid = nullptr;
    std::vector<V_LibraryDocument*> galleries;
};

}  // namespace

// Every plant entry dropped on the Design pane becomes one group linked to its own
// catalogue plant, at its planting height, showing the season's picture on its billboard.
TEST_F(PlantDropTest, EveryPlantEntryDroppedIsLinkedAndPictured)
{
    ASSERT_EQ(grid->ItemCount(), static_cast<int32_t>(plants.size()));
    for (int32_t i = 0; i < grid->ItemCount(); ++i) {
        const PlantFacts& plant = plants[static_cast<size_t>(i)];
        SCOPED_TRACE(plant.commonName);
        grid->SelectItem(i);
        const int32_t before = design->GetRoot()->ChildCount();
        pane->Drop(100, 80, grid);
        Run();
        ASSERT_EQ(design->GetRoot()->ChildCount(), before + 1);
        const V_Object3D* dropped = design->GetRoot()->Child(before);
        ASSERT_NE(dropped->plantLink, nullptr);
        EXPECT_EQ(dropped->plantLink->PlantID(), static_cast<uint32_t>(i + 1));
        float age = 0;
        ASSERT_TRUE(gPlantLibrary->Database()->GetAge(static_cast<uint32_t>(i + 1), age));
        double height = 0, width = 0;
        V_Texture* season = nullptr;
        ASSERT_TRUE(gPlantLibrary->GetSizeAndTexture(static_cast<uint32_t>(i + 1), age, 1, height, width, season));
        EXPECT_NEAR(dropped->plantLink->Height(), height, 1e-9);
        ASSERT_NE(dropped->billboardTexture, nullptr);
        EXPECT_EQ(dropped->billboardTexture, season);
        EXPECT_NE(season->GetPixels(0), nullptr) << "the billboard's picture is not loaded";
        // The next plant is dropped on an empty design again.
        ASSERT_EQ(pane->ClearSelected(0), 0);
        Run();
        ASSERT_EQ(design->GetRoot()->ChildCount(), before);
    }
}

// The preview of a plant entry shows the plant as the garden shows it once dropped: the
// season's picture on its billboard, at its planting height (a fern showed a bare crown on
// a stick), and the preview's plant is no plant of the garden.
TEST_F(PlantDropTest, ThePreviewShowsThePlantAsTheGardenDoes)
{
    V_LibraryWalkWindow* window = gallery->GetLibraryWindow();
    ASSERT_NE(window, nullptr);
    const int32_t links = gPlantList.Count();
    for (const char* name : {"Northern Maidenhair Fern", "Red Maple"}) {
        SCOPED_TRACE(name);
        const auto it = std::find_if(plants.begin(), plants.end(), [&](const PlantFacts& p) { return p.commonName == name; });
        ASSERT_NE(it, plants.end());
        const auto index = static_cast<int32_t>(it - plants.begin());
        window->ShowEntry(index);
        ASSERT_EQ(window->ShownIndex(), index);
        ASSERT_NE(window->Subject(), nullptr);
        ASSERT_GE(window->Subject()->ChildCount(), 1);
        const V_Object3D* shown = window->Subject()->Child(0);
        const auto id = static_cast<uint32_t>(index + 1);
        float age = 0;
        ASSERT_TRUE(gPlantLibrary->Database()->GetAge(id, age));
        double height = 0, width = 0;
        V_Texture* season = nullptr;
        ASSERT_TRUE(gPlantLibrary->GetSizeAndTexture(id, age, 1, height, width, season));
        EXPECT_EQ(shown->billboardTexture, season);
        EXPECT_EQ(shown->plantLink, nullptr);
        EXPECT_NEAR((shown->worldBox.max[2] - shown->worldBox.min[2]) * 0.0254, height, 2 * 0.0254);
    }
    EXPECT_EQ(gPlantList.Count(), links);
}

namespace {

// The entry of the grid with this caption (-1: none).
int32_t EntryNamed(V_GalleryGridPane& grid, const std::string& caption)
{
    for (int32_t i = 0; i < grid.ItemCount(); ++i)
        if (std::string(grid.ItemAt(i)->Caption()) == caption)
            return i;
    return -1;
}

// The file's bytes with the body of its first 'PREF' chunk blanked.
std::vector<uint8_t> WithoutPreferences(std::vector<uint8_t> bytes)
{
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t length = Big32(bytes, at + 4);
        if (std::string(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at) + 4) == "PREF") {
            std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 8,
                      bytes.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(bytes.size(), at + 8 + length)), 0);
            break;
        }
        at += 8 + length + (length & 1);
    }
    return bytes;
}

std::vector<uint8_t> Written(V_DesignDocument& doc)
{
    V_Stream out(kStreamWriting);
    EXPECT_EQ(doc.Serialize(out), 0);
    return scene_test::Contents(out);
}

// The features of every face of the object and its parts, with the colour of each.
std::vector<RGB48> FeatureColours(V_Object3D* o)
{
    std::vector<RGB48> out;
    for (int32_t f = 0; o->IsShape() && f < o->FaceCount(); ++f)
        if (V_Surface* s = o->GetSurface(f); s != nullptr)
            for (int32_t side = 0; side < 3; ++side)
                for (int32_t k = 0; s->features[side] != nullptr && k < s->features[side]->Count(); ++k)
                    out.push_back(s->features[side]->Item(k)->GetColor());
    for (int32_t i = 0; i < o->ChildCount(); ++i) {
        const std::vector<RGB48> more = FeatureColours(o->Child(i));
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

}  // namespace

// A designer's door: the garden shed from BUILDINGS dropped on the garden, its front wall
// opened in the Surface Editor, the "Plain door" of DOORS dropped on it. The door stands on
// the wall, the Design window's front view draws its symbol, and the garden written, read
// back and written again gives the same bytes with the door still on the wall.
TEST_F(PlantDropTest, ADoorFromTheGalleryOnAShedsWallIsSavedAndShownInThePlan)
{
    V_LibraryDocument* buildings = nullptr;
    V_LibraryDocument* doors = nullptr;
    ASSERT_NO_FATAL_FAILURE(OpenGallery("3GALLERY/BUILDINGS.AMB", buildings));
    ASSERT_NO_FATAL_FAILURE(OpenGallery("2GALLERY/DOORS.AMB", doors));
    // What the program installs at start-up for the Surface Editor.
    InstallDesignWindowHooks();
    RegisterSurfaceActions();
    InstallFeatureOutlines();

    // The shed, dropped on the top view.
    V_GalleryGridPane& shedGrid = *buildings->GetLibraryWindow()->Grid();
    const int32_t shedEntry = EntryNamed(shedGrid, "Garden shed");
    ASSERT_GE(shedEntry, 0);
    shedGrid.SelectItem(shedEntry);
    const int32_t before = design->GetRoot()->ChildCount();
    pane->Drop(100, 80, &shedGrid);
    Run();
    ASSERT_EQ(design->GetRoot()->ChildCount(), before + 1);
    V_Object3D* shed = design->GetRoot()->Child(before);
    // Its body: the first part that is a box (the walls' four sides are faces 1 to 4).
    V_Object3D* body = shed;
    while (body != nullptr && !body->IsShape())
        body = body->ChildCount() > 0 ? body->Child(0) : nullptr;
    ASSERT_NE(body, nullptr);
    ASSERT_GE(body->FaceCount(), 6);
    auto* wall = dynamic_cast<V_GardenSurface*>(body->GetSurface(1));
    ASSERT_NE(wall, nullptr);

    // The front view, which looks at the wall.
    design->OpenView(design_testing::kNoRect, 0, 0, gFixedOne, nullptr, kViewFront);
    Run();
    V_DesignWindow* front = dynamic_cast<V_DesignWindow*>(design->WindowAt(design->WindowCount() - 1));
    ASSERT_NE(front, nullptr);
    ASSERT_NE(front->Pane(), nullptr);

    // The Surface Editor on the wall's outside, the door dropped in the middle of the face.
    ASSERT_NE(gFindOrOpenViewHook, nullptr);
    gFindOrOpenViewHook(design, body, gFixedOne, wall, V_Vector3{}, kKindSurfaceEditor, kViewSurfaceOutside);
    Run();
    V_SurfaceWindow* editor = nullptr;
    for (int32_t i = 0; i < design->WindowCount(); ++i)
        if (auto* w = dynamic_cast<V_SurfaceWindow*>(design->WindowAt(i)); w != nullptr)
            editor = w;
    ASSERT_NE(editor, nullptr);
    V_SurfaceEditPane* surfacePane = editor->Pane();
    V_Point2 low{};
    V_Point2 high{};
    wall->GetOutlineBounds(low, high);
    const V_Point2 half = surfacePane->ScreenToWorld(
        plat::Point{surfacePane->localBounds.right / 2, surfacePane->localBounds.bottom / 2}, 0);
    surfacePane->ShiftOrigin(V_Point2{low.x + (high.x - low.x) / 2 - half.x, low.y + (high.y - low.y) / 2 - half.y},
                             surfacePane->GetScrollPosition());
    surfacePane->Draw(kPlanUpdateRedraw);
    Run();
    V_GalleryGridPane& doorGrid = *doors->GetLibraryWindow()->Grid();
    const int32_t doorEntry = EntryNamed(doorGrid, "Plain door");
    ASSERT_GE(doorEntry, 0);
    doorGrid.SelectItem(doorEntry);
    plat::test::ResetBeepCount();
    surfacePane->Drop(surfacePane->localBounds.right / 2, surfacePane->localBounds.bottom / 2, &doorGrid);
    Run();
    EXPECT_EQ(plat::test::BeepCount(), 0u);
    const std::vector<RGB48> colours = FeatureColours(shed);
    ASSERT_FALSE(colours.empty()) << "no feature on the shed";
    // The door stands on the wall's bottom edge (its sill on the ground), within the wall.
    int32_t onWall = 0;
    Fixed lowest = INT32_MAX;
    for (int32_t side = 0; side < 3; ++side)
        for (int32_t k = 0; wall->features[side] != nullptr && k < wall->features[side]->Count(); ++k) {
            V_Point2 a{};
            V_Point2 b{};
            static_cast<V_GardenFeature*>(wall->features[side]->Item(k))->GetFaceBounds(a, b);
            // A 6 ft 8 in door on a 200 cm wall: its sill on the wall's foot, its head
            // clipped to the wall where it is drawn.
            EXPECT_GE(a.y, low.y - 66);
            EXPECT_GE(a.x, low.x - 66);
            EXPECT_LE(b.x, high.x + 66);
            lowest = std::min(lowest, a.y);
            ++onWall;
        }
    EXPECT_NEAR(lowest, low.y, 66) << "the door does not stand on the wall's foot";
    EXPECT_GE(onWall, 1);

    // The front view draws each of the door's features as its symbol: its outline in the
    // view, projected (the symbol is that polygon filled in the feature's colour), and
    // within the view's pixels.
    ASSERT_NE(front->planView, nullptr);
    ASSERT_NE(wall->features[kSideOutside], nullptr);
    ASSERT_GE(wall->features[kSideOutside]->Count(), 1);
    const PlanPoint origin = front->planView->GetOrigin();
    const PlanRect& pixels = front->planView->GetPixelRect();
    for (int32_t k = 0; k < wall->features[kSideOutside]->Count(); ++k) {
        SCOPED_TRACE(k);
        auto* door = static_cast<V_GardenFeature*>(wall->features[kSideOutside]->Item(k));
        V_PlanOutline* outline = door->GetPlanOutline(front->planView->GetIndex());
        ASSERT_NE(outline, nullptr) << "the view has no symbol of the door";
        EXPECT_EQ(outline->updateState, 0) << "not projected";
        EXPECT_GE(outline->PointCount(), 3);
        int32_t inside = 0;
        for (int32_t i = 0; i < outline->PointCount(); ++i) {
            const PlanPoint p = outline->PointAt(i);
            const int32_t x = p.x - origin.x, y = p.y - origin.y;
            inside += x >= pixels.left && x <= pixels.right && y >= pixels.top && y <= pixels.bottom ? 1 : 0;
        }
        EXPECT_EQ(inside, outline->PointCount()) << "the symbol is outside the view";
    }

    // Written, read back into a new garden and written again: the same bytes, the door
    // still on the shed.
    const std::vector<uint8_t> first = Written(*design);
    auto* reopened = NewObject<V_DesignDocument>();
    ASSERT_EQ(reopened->Init(nullptr), 0);
    scene_test::ReadStream in(first);
    EXPECT_EQ(reopened->Serialize(in), 0);
    // The read garden has no windows open: the window placements in 'PREF' are left out,
    // every other chunk is compared byte for byte.
    const std::vector<uint8_t> second = Written(*reopened);
    EXPECT_EQ(second.size(), first.size());
    EXPECT_TRUE(WithoutPreferences(second) == WithoutPreferences(first)) << "the garden changed on its way through the file";
    ASSERT_EQ(reopened->GetRoot()->ChildCount(), design->GetRoot()->ChildCount());
    const std::vector<RGB48> back = FeatureColours(reopened->GetRoot()->Child(before));
    ASSERT_EQ(back.size(), colours.size());
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].red, colours[i].red);
        EXPECT_EQ(back[i].green, colours[i].green);
        EXPECT_EQ(back[i].blue, colours[i].blue);
    }
    reopened->Destroy();
}
