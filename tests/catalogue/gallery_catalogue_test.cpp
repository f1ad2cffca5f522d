// The gallery and texture catalogue on the headless screen: folders from the configuration,
// the order of the lists, the texture sets and loose pictures, the current texture set, the
// gallery index of a library file, and freeing it all.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "catalogue/gallery_catalogue.h"
#include "catalogue/icon_strip.h"
#include "catalogue/plant_library.h"
#include "catalogue_test_support.h"
#include "document/document_hooks.h"
#include "framework/v_file_stream.h"
#include "plat/config.h"
#include "plat/msgbox.h"
#include "plat/path.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "scene/texture_image.h"
#include "tests/framework/offscreen_test_support.h"
#include "texture_library_writer.h"
#include "tests/scoped_env.h"

namespace catalogue_test {
namespace {

namespace fs = std::filesystem;
using texture_library_writer::PlainTexture;
using texture_library_writer::WriteTextureLibrary;

class GalleryCatalogueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        offscreen_test::StartScreen(32);
        plat::test::SetMessageBoxObserver([](const char* text, const char*, uint32_t) -> int32_t {
            Boxes().emplace_back(text);
            return 1;
        });
        Boxes().clear();
        ASSERT_EQ(CreateIconStrips(), 0);
        ASSERT_EQ(CreateTextureLibrary(), 0);
        configHome.Set("XDG_CONFIG_HOME", config.path.c_str());
        savedName = gMaxNameLength;
        gMaxNameLength = 255;
        gMaxSuffixLength = 255;
        SetGalleryProgramFolder(program.path.c_str());
        savedCwd = fs::current_path();
        // The program is never started from its own folder here.
        fs::current_path(elsewhere.path);
    }
    void TearDown() override
    {
        fs::current_path(savedCwd);
        // The program's shut-down order: the texture library, the catalogue, the strips.
        DestroyTextureLibrary();
        FreeGalleryCatalogues();
        DestroyIconStrips();
        EXPECT_EQ(gAllTextures, nullptr);
        EXPECT_EQ(gDocumentTextures, nullptr);
        EXPECT_EQ(gLooseTextures, nullptr);
        EXPECT_EQ(gTextureListsByLibrary, nullptr);
        SetGalleryProgramFolder(nullptr);
        gMaxNameLength = savedName;
        configHome.Restore();
        plat::test::SetMessageBoxObserver(nullptr);
        offscreen_test::StopScreen();
    }

    static std::vector<std::string>& Boxes()
    {
        static std::vector<std::string> boxes;
        return boxes;
    }
    static void Set(const char* name, const std::string& value)
    {
        ASSERT_TRUE(plat::WriteProfileString(plat::kClassesKey, name, value.c_str()));
    }
    static std::string Folder(const std::string& parent, const std::string& name)
    {
        const std::string path = parent + "/" + name;
        fs::create_directories(path);
        return path;
    }
    static void Touch(const std::string& path) { std::ofstream(path) << "x"; }
    static void Library(const std::string& path, const std::vector<std::string>& names, uint8_t seed = 0)
    {
        std::vector<PlainTexture> textures;
        for (size_t i = 0; i < names.size(); ++i)
            textures.push_back({names[i], offscreen_test::Exact(static_cast<uint8_t>(seed + 40 * i), 90, 200)});
        ASSERT_EQ(WriteTextureLibrary(path, textures), 0);
    }
    static std::vector<std::string> Names(const V_TypedArray<V_FileStream*>* list)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; list != nullptr && i < list->Count(); ++i)
            out.push_back(list->Item(i)->GetFileName());
        return out;
    }
    static std::vector<std::string> Names(const V_TextureList* list)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; list != nullptr && i < list->Count(); ++i)
            out.emplace_back(list->Item(i)->name);
        return out;
    }

    ScratchFolder program;
    ScratchFolder elsewhere;
    ScratchFolder config;
    fs::path savedCwd;
    ScopedEnv configHome;
    int16_t savedName = 0;
};

// Where each folder setting is searched: absolute by a separator or a drive prefix, else in
// the program's folder, whatever the working folder; the running program's folder when no
// other is given.
TEST_F(GalleryCatalogueTest, FolderSettingsAreAbsoluteOrBesideTheProgram)
{
    const std::string prog = program.path + "/";
    const struct {
        const char* value;
        std::string expected;
    } cases[] = {
        {"/LIBS", "/LIBS"},
        {"D:\\LIBS", "D:\\LIBS"},
        {"c:/libs", "c:/libs"},
        {"3GALLERY", prog + "3GALLERY"},
        {"sub\\2GALLERY", prog + "sub\\2GALLERY"},
        {"", prog},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(GalleryFolderPath(c.value), c.expected);
    }
    SetGalleryProgramFolder(nullptr);
    EXPECT_EQ(GalleryFolderPath("3GALLERY"), plat::ProgramFolder() + "3GALLERY");
    EXPECT_NE(plat::ProgramFolder(), fs::current_path().string() + "/");
}

// The three folders as the configuration names them: a drive-prefixed absolute folder, a
// plain absolute one, and the default beside the program with the working folder elsewhere.
TEST_F(GalleryCatalogueTest, EachFolderIsListedFromWhereItsSettingPoints)
{
    const std::string twoD = Folder(elsewhere.path, "lawns2d");
    const std::string threeD = Folder(elsewhere.path, "libs3d");
    const std::string textures = Folder(program.path, kTextureFolderDefault);
    Touch(twoD + "/beds.amb");
    Touch(threeD + "/shrubs.AMB");
    Touch(threeD + "/notes.txt");
    Library(textures + "/stones.tlb", {"granite"});
    // Decoys where the defaults would look.
    Touch(Folder(program.path, kGallery2DFolderDefault) + "/decoy.amb");
    Touch(Folder(program.path, kGallery3DFolderDefault) + "/decoy.amb");
    Set(kGallery2DFolderName, "C:" + twoD);
    Set(kGallery3DFolderName, threeD);

    LoadGalleryCatalogues();
    EXPECT_EQ(Names(gGallery2DLibraries), std::vector<std::string>{"beds.amb"});
    EXPECT_EQ(Names(gGallery3DLibraries), std::vector<std::string>{"shrubs.AMB"});
    EXPECT_EQ(Names(gTextureLibraries), std::vector<std::string>{"stones.tlb"});
    ASSERT_NE(gGallery3DLibraries, nullptr);
    EXPECT_EQ(gGallery3DLibraries->Item(0)->DialogKind(), 11);
    EXPECT_TRUE(Boxes().empty());
}

// Each list puts its first names first, matched upper-cased, then the others by bytes.
TEST_F(GalleryCatalogueTest, TheFirstNameLeadsEachListAndTheRestGoByBytes)
{
    const std::string twoD = Folder(program.path, kGallery2DFolderDefault);
    const std::string threeD = Folder(program.path, kGallery3DFolderDefault);
    const std::string textures = Folder(program.path, kTextureFolderDefault);
    for (const char* name : {"trees.amb", "Plants.amb", "flowers.AMB"})
        Touch(threeD + "/" + name);
    for (const char* name : {"edging.amb", "lawns.amb", "Doors.amb", "Paving.amb", "arches.amb"})
        Touch(twoD + "/" + name);
    Library(textures + "/woods.tlb", {"oak"});
    Library(textures + "/Textures.TLB", {"brick"});
    Library(textures + "/bark.tlb", {"pine"});

    LoadGalleryCatalogues();
    EXPECT_EQ(Names(gGallery3DLibraries), (std::vector<std::string>{"Plants.amb", "flowers.AMB", "trees.amb"}));
    // The shipped 2-D galleries lead in their own order (the ground, then the walls'), the
    // others follow by name.
    EXPECT_EQ(Names(gGallery2DLibraries),
              (std::vector<std::string>{"lawns.amb", "Paving.amb", "Doors.amb", "arches.amb", "edging.amb"}));
    EXPECT_EQ(Names(gTextureLibraries), (std::vector<std::string>{"Textures.TLB", "bark.tlb", "woods.tlb"}));
    // The texture sets follow the libraries, then the loose pictures' set.
    ASSERT_NE(gTextureListsByLibrary, nullptr);
    ASSERT_EQ(gTextureListsByLibrary->Count(), 4);
    EXPECT_EQ(Names(gTextureListsByLibrary->Item(0)), std::vector<std::string>{"brick"});
    EXPECT_EQ(Names(gTextureListsByLibrary->Item(2)), std::vector<std::string>{"oak"});
    EXPECT_EQ(gTextureListsByLibrary->Item(3), gLooseTextures);
}

// Every texture of every set in gAllTextures, in set order; the loose pictures come only
// from the program's own TEXTURES folder, named by their paths, not shaded; a second load
// changes nothing.
TEST_F(GalleryCatalogueTest, AllTexturesInSetOrderAndLoosePicturesOnlyFromTheProgramsFolder)
{
    const std::string own = Folder(program.path, kTextureFolderDefault);
    const std::string other = Folder(elsewhere.path, "mytextures");
    Library(other + "/TEXTURES.tlb", {"brick", "slate"});
    Library(other + "/weather.tlb", {"Sunny"}, 100);
    WriteFileBytes(other + "/foreign.bmp", Bmp8(8, 8, 1));
    WriteFileBytes(own + "/b_moss.bmp", Bmp8(8, 8, 2));
    WriteFileBytes(own + "/a_gravel.DIB", Bmp8(12, 6, 3));
    WriteFileBytes(own + "/c_broken.bmp", {'B', 'M', 0, 1});
    Library(own + "/ignored.tlb", {"never"});
    Set(kTextureFolderName, other);

    LoadGalleryCatalogues();
    EXPECT_EQ(gLoadingCatalogues, 0);
    ASSERT_NE(gLooseTextures, nullptr);
    ASSERT_EQ(gLooseTextures->Count(), 2) << "the broken picture gives none";
    EXPECT_EQ(std::string(gLooseTextures->Item(0)->name), own + "/a_gravel.DIB");
    EXPECT_EQ(std::string(gLooseTextures->Item(1)->name), own + "/b_moss.bmp");
    for (int32_t i = 0; i < gLooseTextures->Count(); ++i)
        EXPECT_EQ(gLooseTextures->Item(i)->shaded, 0);
    ASSERT_NE(gAllTextures, nullptr);
    EXPECT_EQ(Names(gAllTextures), (std::vector<std::string>{"brick", "slate", "Sunny", own + "/a_gravel.DIB",
                                                             own + "/b_moss.bmp"}));
    ASSERT_NE(gDocumentTextures, nullptr);
    EXPECT_EQ(gDocumentTextures->Count(), 0) << "textures read at start-up are not the documents'";
    // A library texture draws from its file.
    V_Texture* sunny = gAllTextures->Item(2);
    ASSERT_EQ(sunny->AcquireImage(), 0);
    EXPECT_EQ(sunny->GetImageRect().Width(), 16);
    sunny->ReleaseImage();

    V_TypedArray<V_FileStream*>* lists[] = {gGallery2DLibraries, gGallery3DLibraries, gTextureLibraries};
    V_TypedArray<V_TextureList*>* sets = gTextureListsByLibrary;
    LoadGalleryCatalogues();
    EXPECT_EQ(gGallery2DLibraries, lists[0]);
    EXPECT_EQ(gGallery3DLibraries, lists[1]);
    EXPECT_EQ(gTextureLibraries, lists[2]);
    EXPECT_EQ(gTextureListsByLibrary, sets);
    EXPECT_EQ(sets->Count(), 3);
    EXPECT_EQ(gAllTextures->Count(), 5);
}

// Missing folders give empty lists and one empty set of loose pictures; libraries that are
// not texture libraries, or are cut short, give what they hold and keep their place.
TEST_F(GalleryCatalogueTest, MissingFoldersAndUnreadableLibrariesGiveNoTextures)
{
    LoadGalleryCatalogues();
    EXPECT_EQ(Names(gGallery2DLibraries).size(), 0u);
    EXPECT_EQ(Names(gGallery3DLibraries).size(), 0u);
    EXPECT_EQ(Names(gTextureLibraries).size(), 0u);
    ASSERT_NE(gTextureListsByLibrary, nullptr);
    EXPECT_EQ(gTextureListsByLibrary->Count(), 1);
    EXPECT_EQ(gAllTextures->Count(), 0);
    SelectTextureLibrary(0);
    EXPECT_EQ(gCurrentTextureList, nullptr);
    FreeGalleryCatalogues();

    const std::string folder = Folder(program.path, kTextureFolderDefault);
    Library(folder + "/good.tlb", {"brick", "slate", "tile"});
    std::vector<uint8_t> whole = ReadFileBytes(folder + "/good.tlb");
    ASSERT_GT(whole.size(), 200u);
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2));
    WriteFileBytes(folder + "/cut.tlb", cut);
    // A form that claims more than the file holds, and one chunk that claims 4 GB.
    std::vector<uint8_t> lying = whole;
    lying[4] = 0x7F;
    WriteFileBytes(folder + "/lying.tlb", lying);
    WriteFileBytes(folder + "/huge.tlb", {'F', 'O', 'R', 'M', 0xFF, 0xFF, 0xFF, 0xFF, 'V', 'M', 'D', 'L', 'T', 'X',
                                          'T', 'B', 0xFF, 0xFF, 0xFF, 0xF0});
    WriteFileBytes(folder + "/garbage.tlb", {'h', 'e', 'l', 'l', 'o'});
    WriteFileBytes(folder + "/empty.tlb", {});
    ::chmod((folder + "/good.tlb").c_str(), 0);
    const bool unreadable = ::access((folder + "/good.tlb").c_str(), R_OK) != 0;

    LoadGalleryCatalogues();
    ASSERT_EQ(gTextureLibraries->Count(), 6);
    ASSERT_EQ(gTextureListsByLibrary->Count(), 7);
    std::map<std::string, int32_t> counts;
    for (int32_t i = 0; i < gTextureLibraries->Count(); ++i)
        counts[gTextureLibraries->Item(i)->GetFileName()] = gTextureListsByLibrary->Item(i)->Count();
    EXPECT_EQ(counts["garbage.tlb"], 0);
    EXPECT_EQ(counts["empty.tlb"], 0);
    EXPECT_EQ(counts["huge.tlb"], 0);
    EXPECT_LE(counts["cut.tlb"], 2);
    if (unreadable) {
        EXPECT_EQ(counts["good.tlb"], 0);
    }
    int32_t total = 0;
    for (const auto& [name, n] : counts)
        total += n;
    EXPECT_EQ(gAllTextures->Count(), total);
    ::chmod((folder + "/good.tlb").c_str(), 0644);
}

// The current texture set: library n and its set for 0 <= n < the library count; anything
// else leaves the choice as it was. The loose pictures' set is no library.
TEST_F(GalleryCatalogueTest, SelectingATextureSetTakesOnlyIndexesOfLibraries)
{
    const std::string folder = Folder(program.path, kTextureFolderDefault);
    Library(folder + "/a.tlb", {"brick"});
    Library(folder + "/b.tlb", {"slate"});
    WriteFileBytes(folder + "/moss.bmp", Bmp8(8, 8, 2));
    LoadGalleryCatalogues();
    ASSERT_EQ(gTextureLibraries->Count(), 2);

    const struct {
        int32_t n;
        int32_t index;  // afterwards
    } cases[] = {{1, 1}, {0, 0}, {2, 0}, {-1, 0}, {1, 1}, {3, 1}, {INT32_MIN, 1}, {INT32_MAX, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        SelectTextureLibrary(c.n);
        EXPECT_EQ(gCurrentTextureLibraryIndex, c.index);
        EXPECT_EQ(gCurrentTextureList, gTextureListsByLibrary->Item(c.index));
    }
    FreeGalleryCatalogues();
    EXPECT_EQ(gCurrentTextureList, nullptr) << "no choice outlives its set";
    EXPECT_EQ(gCurrentTextureLibraryIndex, -1);
}

// A library file answers its place in the 3-D gallery list however its path is spelled;
// a library elsewhere, a 2-D gallery's, or no file answers -1.
TEST_F(GalleryCatalogueTest, AGalleryLibraryAnswersItsIndexInThe3DList)
{
    const std::string threeD = Folder(program.path, kGallery3DFolderDefault);
    const std::string twoD = Folder(program.path, kGallery2DFolderDefault);
    for (const char* name : {"PLANTS.AMB", "hedges.amb", "trees.amb"})
        Touch(threeD + "/" + name);
    Touch(twoD + "/LAWNS.AMB");
    Touch(elsewhere.path + "/trees.amb");
    InstallGalleryCatalogueHooks();
    ASSERT_NE(gGalleryLibraryIndexHook, nullptr);
    EXPECT_EQ(gGalleryLibraryIndexHook(nullptr), -1) << "before loading";
    LoadGalleryCatalogues();

    const struct {
        std::string path;
        int32_t index;
    } cases[] = {
        {threeD + "/trees.amb", 2},
        {threeD + "/PLANTS.AMB", 0},
        {"C:" + threeD + "/hedges.amb", 1},
        {threeD + "\\HEDGES.AMB", 1},
        {program.path + "/3GALLERY/../3GALLERY/trees.amb", 2},
        {elsewhere.path + "/trees.amb", -1},
        {twoD + "/LAWNS.AMB", -1},
        {threeD + "/missing.amb", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        V_FileStream file;
        ASSERT_EQ(file.InitFromPath(c.path), 0);
        EXPECT_EQ(gGalleryLibraryIndexHook(&file), c.index);
    }
    EXPECT_EQ(gGalleryLibraryIndexHook(nullptr), -1);
    gGalleryLibraryIndexHook = nullptr;
    gCatalogueHooks = V_CatalogueHooks{};
}

// Freeing deletes each texture once, even one gAllTextures names twice or one that left it;
// the plant catalogue's sets stay in gTextureListsByLibrary for it; freeing twice is safe.
TEST_F(GalleryCatalogueTest, FreeingDeletesEachTextureOnceAndLeavesThePlantSets)
{
    const std::string folder = Folder(program.path, kTextureFolderDefault);
    Library(folder + "/a.tlb", {"brick", "slate"});
    WriteFileBytes(folder + "/moss.bmp", Bmp8(8, 8, 2));
    // The plant catalogue made the set list first and put a set of its own in it.
    auto* plantSets = NewObject<V_TypedArray<V_TextureList*>>();
    ASSERT_EQ(plantSets->InitItems(0, 8), 0);
    gTextureListsByLibrary = plantSets;
    auto* plants = NewObject<V_TextureList>();
    ASSERT_EQ(plants->InitList(), 0);
    auto* season = NewObject<V_Texture>();
    ASSERT_EQ(season->Init(plants), 0);
    season->SetName("Quercus robur");
    ASSERT_GE(plantSets->AppendItem(plants), 0);

    LoadGalleryCatalogues();
    ASSERT_EQ(gTextureListsByLibrary, plantSets);
    ASSERT_EQ(plantSets->Count(), 3);
    EXPECT_EQ(gAllTextures->Count(), 3) << "the plant set's textures are not the galleries'";
    // A texture named twice, and one a document's closing took out of gAllTextures.
    ASSERT_GE(gAllTextures->AppendItem(gAllTextures->Item(0)), 0);
    ASSERT_EQ(gAllTextures->Remove(1), 0);

    FreeGalleryCatalogues();
    FreeGalleryCatalogues();
    ASSERT_EQ(gTextureListsByLibrary, plantSets);
    ASSERT_EQ(plantSets->Count(), 1);
    EXPECT_EQ(plantSets->Item(0), plants);
    ASSERT_EQ(plants->Count(), 1);
    EXPECT_EQ(plants->Item(0), season);
    EXPECT_EQ(gAllTextures, nullptr);
    EXPECT_EQ(gLooseTextures, nullptr);
    EXPECT_EQ(gGallery2DLibraries, nullptr);

    // The plant catalogue's own shut-down: its set goes and, the list left empty, the list.
    season->Delete();
    ASSERT_EQ(plantSets->Remove(0), 0);
    plants->Destroy();
    plantSets->Destroy();
    gTextureListsByLibrary = nullptr;
}

// Loose pictures put their thumbnails into the texture strip; the start-up step after the
// load cuts the strip down to its used cells.
TEST_F(GalleryCatalogueTest, TheTextureStripShrinksToTheThumbnailsRead)
{
    const std::string folder = Folder(program.path, kTextureFolderDefault);
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
        WriteFileBytes(folder + "/" + name, Bmp8(8, 8, static_cast<uint8_t>(name[0])));
    ASSERT_NE(gTextureIconStrip, nullptr);
    EXPECT_EQ(gTextureIconStrip->Capacity(), kIconStripStartCells);
    InstallGalleryCatalogueHooks();
    gCatalogueHooks.loadGalleries();
    gCatalogueHooks.shrinkTextureStrip();
    EXPECT_EQ(gLooseTextures->Count(), 3);
    EXPECT_EQ(gTextureIconStrip->Count(), 3);
    EXPECT_EQ(gTextureIconStrip->Capacity(), 3);
    gGalleryLibraryIndexHook = nullptr;
    gCatalogueHooks = V_CatalogueHooks{};
}

}  // namespace
}  // namespace catalogue_test
