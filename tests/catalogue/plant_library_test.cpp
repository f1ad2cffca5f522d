// The catalogue manager on the headless screen with the texture library: sizes and
// textures at an age and season, textures shared by name, thumbnails, pictures that do
// not decode, the catalogue's path from the configuration and its shut-down.
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/plant_library.h"
#include "catalogue_test_support.h"
#include "framework/offscreen.h"
#include "framework/pixmap.h"
#include "plat/config.h"
#include "plat/msgbox.h"
#include "plat/path.h"
#include "scene/object3d.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "scene/texture_image.h"
#include "tests/framework/offscreen_test_support.h"
#include "tests/scoped_env.h"

namespace catalogue_test {
namespace {

namespace fs = std::filesystem;

// Tests the catalogue manager gPlantLibrary, which turns a plant ID into sizes, season textures
// and thumbnails, drawing on the catalogue file and the texture library. SetUp starts the screen,
// collects message box texts in g_boxes, creates the texture library and moves the configuration
// to a scratch folder. Open then writes the fixture's catalogue, stores its path in the
// configuration and opens the manager; tests of the path or of unreadable files do these steps
// themselves. Texture and List ask the manager for a texture and for the list it should be in.
// TearDown undoes all this, the catalogue first and the screen last.
std::vector<std::string> g_boxes;

class PlantLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        offscreen_test::StartScreen(32);
        // The list is global and outlives each fixture object, so texts from the test before would
        // otherwise be counted here.
        g_boxes.clear();
        // The lambda captures nothing and reaches the list only because that is a global.
        plat::test::SetMessageBoxObserver([](const char* text, const char*, uint32_t) -> int32_t {
            g_boxes.emplace_back(text);
            return 1;
        });
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without a
        // texture library.
        ASSERT_EQ(CreateTextureLibrary(), 0);
        // Has to come before a test writes a profile value; from here on such values go to the
        // scratch folder and not to the user's own configuration.
        configHome.Set("XDG_CONFIG_HOME", config.path.c_str());
        OdbClearRegistry();
        path = dir.File("content.db");
    }
    void TearDown() override
    {
        // Also runs after tests that have closed the catalogue already; a second call does
        // nothing.
        ClosePlantCatalogue();
        DestroyTextureLibrary();
        OdbClearRegistry();
        configHome.Restore();
        plat::test::SetMessageBoxObserver(nullptr);
        offscreen_test::StopScreen();
    }
    // The fixture's catalogue, named by the configuration.
    void Open()
    {
        WriteCatalogue(path, FixturePlants());
        ASSERT_TRUE(plat::WriteProfileString(plat::kClassesKey, kCatalogueValueName, path.c_str()));
        OpenContentDatabase();
        ASSERT_NE(gPlantLibrary, nullptr);
    }
    // Returns null, after recording the failure, when the manager has no list for the kind.
    // gtest's ASSERT macros cannot be used here because they need a function returning void.
    V_TextureList* List(int32_t kind)
    {
        V_TextureList* list = nullptr;
        EXPECT_TRUE(gPlantLibrary->GetImageList(kind, list));
        return list;
    }
    // The age of 5 only has to be positive: at 0 or below the call succeeds without giving a
    // texture.
    V_Texture* Texture(uint32_t id, int32_t season)
    {
        double h = 0;
        double w = 0;
        V_Texture* t = nullptr;
        EXPECT_TRUE(gPlantLibrary->GetSizeAndTexture(id, 5.0, season, h, w, t));
        return t;
    }

    ScratchFolder dir;
    // Holds the configuration, apart from the catalogue files in dir.
    ScratchFolder config;
    std::string path;
    ScopedEnv configHome;
};

// An age of 0 or less is answered before the plant is looked up: height and width become 0 and
// even an unknown ID succeeds. With a positive age the rules of the database hold, so kWide at 5
// years is 0.25 by 1.5, half of its 0.5 by 3 at 10 years.
TEST_F(PlantLibraryTest, SizesComeInDoublesAndANonPositiveAgeGivesNothingButSucceeds)
{
    Open();
    const struct {
        uint32_t id;
        double age;
        int32_t season;
        bool answers;
        double height;
        double width;
    } cases[] = {
        {kTall, 20.0, 0, true, 15.0, 5.0},
        {kWide, 5.0, 3, true, 0.25, 1.5},
        {kTall, 0.0, 0, true, 0.0, 0.0},
        {kTall, -1.0, 0, true, 0.0, 0.0},
        {kPlantCount + 1, 0.0, 0, true, 0.0, 0.0},  // not asked
        {kTall, 20.0, 4, false, 0, 0},
        {kTall, 20.0, -1, false, 0, 0},
        {kAgeless, 20.0, 0, false, 0, 0},
        {kFlat, 20.0, 0, false, 0, 0},
        {kTall, std::nan(""), 0, false, 0, 0},
        {kPlantCount + 1, 20.0, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "plant " << c.id << " age " << c.age << " season " << c.season);
        double h = -1;
        double w = -2;
        EXPECT_EQ(gPlantLibrary->GetSizeAtAge(c.id, c.age, c.season, h, w), c.answers);
        EXPECT_EQ(h, c.answers ? c.height : -1);
        EXPECT_EQ(w, c.answers ? c.width : -2);
        // The address serves only as a recognisable value that is not null; it is compared and
        // never followed.
        V_Texture* texture = reinterpret_cast<V_Texture*>(&h);  // any value it must keep or clear
        V_Texture* const before = texture;
        // The first call may have written both, and its values would let the second call pass
        // without writing anything.
        h = -1;
        w = -2;
        EXPECT_EQ(gPlantLibrary->GetSizeAndTexture(c.id, c.age, c.season, h, w, texture), c.answers);
        EXPECT_EQ(h, c.answers ? c.height : -1);
        // The texture has three outcomes: a refused call leaves the pointer as it was, a
        // successful call at age 0 or less sets it to null, and one at a positive age gives a real
        // texture.
        if (!c.answers) {
            EXPECT_EQ(texture, before);
        } else if (c.age <= 0) {
            EXPECT_EQ(texture, nullptr);
        } else {
            EXPECT_NE(texture, nullptr);
        }
    }
}

TEST_F(PlantLibraryTest, EachPlantAndSeasonBuildsOneTextureFoundByNameAfterwards)
{
    Open();
    EXPECT_EQ(gTextureListsByLibrary->Count(), 0) << "the lists join with the first texture";
    V_Texture* spring = Texture(kTall, 0);
    ASSERT_NE(spring, nullptr);
    // All five lists join together, thumbnails first and winter last, although only the spring
    // list has a texture so far.
    EXPECT_EQ(gTextureListsByLibrary->Count(), 5);
    EXPECT_EQ(gTextureListsByLibrary->Item(0), List(kPlantThumbnail));
    EXPECT_EQ(gTextureListsByLibrary->Item(4), List(kPlantWinter));
    EXPECT_STREQ(spring->name, "Populus nigra");
    EXPECT_EQ(spring->ownerList, List(kPlantSpring));
    EXPECT_EQ(spring->drawOverColor, 1);
    EXPECT_EQ(spring->shaded, 0);
    ASSERT_NE(spring->image, nullptr);
    EXPECT_EQ(spring->image->type, kImageBmp);
    EXPECT_NE(spring->GetPixels(0), nullptr) << "the holder keeps the pixels loaded";
    ASSERT_NE(gPlantTextureHolder, nullptr);
    // The one user is the plant texture holder.
    EXPECT_EQ(spring->ObjectUserCount(), 1);
    char label[kImageSizeLabelCapacity];
    // The label tells 12 rows although the pixels are held as 4 by 16, rounded up to powers of
    // two.
    spring->image->image->GetSizeLabel(label);
    EXPECT_STREQ(label, "4h x 12v") << "the picture's own size";

    // Taken after the first build, so an equal count below shows that neither the repeated call
    // nor the second plant loaded another image.
    const int32_t images = gTextureLibrary->ImageCount();
    EXPECT_EQ(Texture(kTall, 0), spring);
    // The other plant of the same botanical name finds it too.
    EXPECT_EQ(Texture(kTwin, 0), spring);
    EXPECT_EQ(gTextureLibrary->ImageCount(), images);
    EXPECT_EQ(List(kPlantSpring)->Count(), 1);

    V_Texture* summer = Texture(kTall, 1);
    ASSERT_NE(summer, nullptr);
    // The same name in another season is a texture of its own, because each season searches its
    // own list.
    EXPECT_NE(summer, spring);
    EXPECT_EQ(summer->ownerList, List(kPlantSummer));
    EXPECT_EQ(gAllTextures, nullptr) << "no texture catalogue in this test";

    // A botanical name longer than a texture keeps is built once.
    V_Texture* longOne = Texture(kLong, 0);
    ASSERT_NE(longOne, nullptr);
    EXPECT_EQ(std::string(longOne->name), kLongName.substr(0, 63));
    // The texture keeps only the first 63 characters, so the search must shorten the name in the
    // same way. Looking for the full name would miss the stored one and build a second texture on
    // each call.
    EXPECT_EQ(Texture(kLong, 0), longOne);
    // One for the name shared by kTall and kTwin, one for the shortened long name.
    EXPECT_EQ(List(kPlantSpring)->Count(), 2);
}

// The thumbnail keeps the picture's proportions (of its power-of-two pixels), centred
// across the shorter side; the rest of the 32 x 32 icon stays white.
TEST_F(PlantLibraryTest, ThumbnailsKeepTallAndWidePicturesCentred)
{
    Open();
    const struct {
        uint32_t id;
        // Left, top, right, bottom. Pixels of 4 by 16 are doubled to 8 by 32 to fill the height,
        // which leaves 24 columns, 12 on each side: from 12 to 20. The wide picture is the same
        // turned round: 16 by 4 becomes 32 by 8, from row 12 to row 20.
        plat::Rect target;
    } cases[] = {
        {kTall, {12, 0, 20, 32}},  // 4 x 12 held as 4 x 16
        {kWide, {0, 12, 32, 20}},  // 12 x 4 held as 16 x 4
        {kLong, {0, 0, 32, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        V_Offscreen* icon = nullptr;
        ASSERT_TRUE(gPlantLibrary->GetThumbnail(c.id, icon));
        ASSERT_NE(icon, nullptr);
        V_TextureList* thumbnails = List(kPlantThumbnail);
        PlantName name = {};
        ASSERT_TRUE(gPlantLibrary->GetBotanicalName(c.id, name));
        // Cut to the 63 characters a texture name keeps; the long name of kLong would not be found
        // otherwise.
        V_Texture* t = thumbnails->FindByName(std::string_view(name, strnlen(name, 63)));
        ASSERT_NE(t, nullptr);
        // The caller gets the offscreen that belongs to the thumbnail's texture and not a copy, so
        // the test does not destroy it.
        EXPECT_EQ(t->GetOffscreen(), icon);
        const plat::Rect r = t->image->iconRect;
        EXPECT_EQ(r.left, c.target.left);
        EXPECT_EQ(r.top, c.target.top);
        EXPECT_EQ(r.right, c.target.right);
        EXPECT_EQ(r.bottom, c.target.bottom);
        // Equal margins on both sides: a left edge of 12 goes with a right edge of 20, since 32 -
        // 20 is 12.
        EXPECT_EQ(r.left, 32 - r.right);
        EXPECT_EQ(r.top, 32 - r.bottom);
        const RGB48 white{0xFFFF, 0xFFFF, 0xFFFF};
        // The pixels are read between Lock and Unlock, and the colours are kept as values for the
        // checks that follow.
        icon->Lock();
        const RGB48 inside = icon->GetPixel((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        const RGB48 corner = icon->GetPixel(0, 0);
        icon->Unlock();
        EXPECT_FALSE(inside.red == white.red && inside.green == white.green && inside.blue == white.blue);
        // Only a picture with margins leaves the corner white; that of kLong fills the whole icon,
        // so its corner belongs to the picture.
        if (r.left > 0 || r.top > 0) {
            EXPECT_TRUE(corner.red == white.red && corner.green == white.green && corner.blue == white.blue);
        }
        V_Offscreen* again = nullptr;
        ASSERT_TRUE(gPlantLibrary->GetThumbnail(c.id, again));
        EXPECT_EQ(again, icon);
    }
    // Each plant was asked twice, yet there is one thumbnail for each of the three names.
    EXPECT_EQ(List(kPlantThumbnail)->Count(), 3);
    EXPECT_EQ(List(kPlantSpring)->Count(), 0) << "thumbnails are no season textures";
}

// A picture that does not decode leaves no texture and no image behind; the call fails
// with its outputs untouched, and the next call tries again.
TEST_F(PlantLibraryTest, PicturesThatDoNotDecodeLeaveNothingAndAreTriedAgain)
{
    Open();
    for (uint32_t id : {static_cast<uint32_t>(kNotAPicture), static_cast<uint32_t>(kCutShort)}) {
        SCOPED_TRACE(id);
        // The second attempt must go just like the first: it would differ if a half-built texture
        // had stayed in a list or the failure had been remembered.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const size_t boxes = g_boxes.size();
            // Counted before the attempt, to show afterwards that an image made for the failed
            // picture was taken out again.
            const int32_t images = gTextureLibrary->ImageCount();
            double h = -1;
            double w = -2;
            V_Texture* texture = reinterpret_cast<V_Texture*>(&h);
            V_Texture* const before = texture;
            // The size is held back together with the texture: h and w keep their start values, so
            // a caller never gets half an answer.
            EXPECT_FALSE(gPlantLibrary->GetSizeAndTexture(id, 5.0, 2, h, w, texture));
            EXPECT_EQ(h, -1);
            EXPECT_EQ(w, -2);
            EXPECT_EQ(texture, before);
            V_Offscreen* icon = nullptr;
            EXPECT_FALSE(gPlantLibrary->GetThumbnail(id, icon));
            EXPECT_EQ(icon, nullptr);
            EXPECT_EQ(List(kPlantSummer)->Count(), 0);
            EXPECT_EQ(List(kPlantThumbnail)->Count(), 0);
            EXPECT_EQ(gTextureLibrary->ImageCount(), images);
            EXPECT_GT(g_boxes.size(), boxes) << "the reader was asked again (and said why not)";
        }
    }
    // Nameless plants have sizes but no texture of their own.
    double h = 0;
    double w = 0;
    V_Texture* texture = nullptr;
    EXPECT_TRUE(gPlantLibrary->GetSizeAtAge(kNameless, 5.0, 0, h, w));
    // The same plant has a size when asked for that alone, but the joint call fails because an
    // empty botanical name gives no texture to find or build.
    EXPECT_FALSE(gPlantLibrary->GetSizeAndTexture(kNameless, 5.0, 0, h, w, texture));
    EXPECT_EQ(List(kPlantSpring)->Count(), 0);
}

// Two kinds of trouble end differently. A plant that is found but whose record holds no usable
// maximum gives 1.0, while a name that is not found leaves the caller's value, here 7.0. The
// method reports neither, so the caller must set a sensible height beforehand. Names match in any
// case, as the lower-case juniper shows.
TEST_F(PlantLibraryTest, MaximumHeightByCommonName)
{
    Open();
    const struct {
        const char* name;
        double expected;
    } cases[] = {
        {"Tall Poplar", 30.0},
        {"wide juniper", 1.0},
        {"Unbounded", 1.0},  // its record holds NaN
        {"Nobody", 7.0},      // untouched
        {"", 7.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        double height = 7.0;
        gPlantLibrary->GetMaxHeightByName(c.name, height);
        EXPECT_EQ(height, c.expected);
    }
    uint32_t id = 0;
    EXPECT_TRUE(gPlantLibrary->FindByCommonName("BLACK POPLAR", id));
    EXPECT_EQ(id, static_cast<uint32_t>(kTwin));
}

TEST_F(PlantLibraryTest, ConfigurationValuesAreCutToTheirBuffers)
{
    // Eight bytes hold seven characters and the terminator, so the default is cut to "a-defau" and
    // the stored value to "catalog". The result tells where the text came from: true for the
    // configuration, false for the default.
    char buffer[8];
    EXPECT_FALSE(ReadCatalogueRegistryValue(buffer, sizeof buffer, "a-default-too-long", kCatalogueValueName));
    EXPECT_STREQ(buffer, "a-defau");
    ASSERT_TRUE(plat::WriteProfileString(plat::kClassesKey, kCatalogueValueName, "catalogue-file.db"));
    EXPECT_TRUE(ReadCatalogueRegistryValue(buffer, sizeof buffer, "d", kCatalogueValueName));
    EXPECT_STREQ(buffer, "catalog");
    // Room for the terminator only: the value counts as found although none of its text fits.
    char one[1] = {'x'};
    EXPECT_TRUE(ReadCatalogueRegistryValue(one, 1, "d", kCatalogueValueName));
    EXPECT_EQ(one[0], '\0');
    EXPECT_FALSE(ReadCatalogueRegistryValue(nullptr, 8, "d", kCatalogueValueName));
    EXPECT_FALSE(ReadCatalogueRegistryValue(buffer, 0, "d", kCatalogueValueName));
    // The value exists at this point, so it is the null default alone that makes the call fail.
    EXPECT_FALSE(ReadCatalogueRegistryValue(buffer, sizeof buffer, nullptr, kCatalogueValueName));
    // A missing value returns false but still fills the buffer with the default, unlike the three
    // refused calls above.
    EXPECT_FALSE(ReadCatalogueRegistryValue(buffer, sizeof buffer, "d", "Missing"));
    EXPECT_STREQ(buffer, "d");
}

// The catalogue's file by the configuration, with the program started from another folder:
// absent, the default beside the program; relative, beside the program; absolute, as is.
TEST_F(PlantLibraryTest, TheCatalogueIsFoundByTheConfigurationFromAnyFolder)
{
    const std::string programFolder = plat::ProgramFolder();
    ASSERT_FALSE(programFolder.empty());
    // The process ID keeps test programs running at the same time from sharing a file in the
    // program's folder.
    const std::string relative = "yd_catalogue_" + std::to_string(::getpid()) + ".db";
    const fs::path saved = fs::current_path();
    // The current folder is now the one that gets a content.db below. A default looked up there
    // instead of beside the program would find "Wide Juniper" and fail the first case.
    fs::current_path(dir.path);
    // Its destructor goes back to the old folder and removes the catalogue beside the program even
    // when an ASSERT leaves the test early.
    struct Back {
        fs::path to;
        std::string remove;
        ~Back()
        {
            fs::current_path(to);
            // With an error code, remove reports a failure there instead of throwing out of the
            // destructor.
            std::error_code ec;
            fs::remove(remove, ec);
        }
    } back{saved, programFolder + relative};
    // The program's folder ends in a separator, so the file name is simply appended.
    WriteCatalogue(programFolder + relative, GoodPlants());
    WriteCatalogue(path, FixturePlants());

    const struct {
        const char* value;  // null: absent
        std::string expected;
        uint32_t wide;  // the ID "Wide Juniper" has there (0: none)
    } cases[] = {
        {nullptr, programFolder + "content.db", 0},
        {relative.c_str(), programFolder + relative, kWide},
        {path.c_str(), path, kWide},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value != nullptr ? c.value : "(absent)");
        ASSERT_TRUE(plat::WriteProfileString(plat::kClassesKey, kCatalogueValueName, c.value));
        OpenContentDatabase();
        ASSERT_NE(gPlantLibrary, nullptr);
        EXPECT_EQ(gPlantLibrary->CataloguePath(), c.expected);
        uint32_t id = 0;
        EXPECT_EQ(gPlantLibrary->FindByCommonName("Wide Juniper", id), c.wide != 0);
        EXPECT_EQ(id, c.wide);
        // Closed in each round, so the next case opens under its own configuration value.
        ClosePlantCatalogue();
    }
}

// A catalogue that is there but cannot be read is told once, at the first query, with the
// reason; a missing one stays silent (it may be made later).
TEST_F(PlantLibraryTest, AnUnreadableCatalogueIsToldOnceWithItsReason)
{
    struct Case {
        const char* what;
        // Optional, because an empty file and no file are different cases: the first is reported,
        // the second stays silent.
        std::optional<std::vector<uint8_t>> bytes;  // none: no file
        const char* reason;                         // null: nothing told
    };
    const Case cases[] = {
        {"empty", std::vector<uint8_t>{}, "The file is empty"},
        {"damaged", std::vector<uint8_t>(300, 0x5A), "The file is damaged"},
        {"missing", std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes away the file of the case before, so the last case really has none; removing a
        // file that is not there is no error.
        fs::remove(path);
        if (c.bytes)
            WriteFileBytes(path, *c.bytes);
        ASSERT_TRUE(plat::WriteProfileString(plat::kClassesKey, kCatalogueValueName, path.c_str()));
        OpenContentDatabase();
        ASSERT_NE(gPlantLibrary, nullptr);
        g_boxes.clear();
        EXPECT_TRUE(g_boxes.empty()) << "nothing is read before the first query";
        uint32_t id = 0;
        double h = 0, w = 0;
        PlantName name = {};
        // Nine queries of three kinds on one open catalogue, which may lead to one message at
        // most.
        for (int round = 0; round < 3; ++round) {
            EXPECT_FALSE(gPlantLibrary->FindByCommonName("Tall Poplar", id));
            EXPECT_FALSE(gPlantLibrary->GetSizeAtAge(kTall, 5.0, 0, h, w));
            EXPECT_FALSE(gPlantLibrary->GetCommonName(kTall, name));
        }
        if (c.reason == nullptr) {
            // The streamed text is evaluated only when the check fails, and then there is a first
            // entry to show.
            EXPECT_TRUE(g_boxes.empty()) << g_boxes[0];
        } else {
            const std::string text = "The plant catalogue \"" + path + "\" could not be read.\n" + c.reason + ".";
            // The whole list is compared, so a second message would fail the test as much as a
            // wrong text.
            EXPECT_EQ(g_boxes, std::vector<std::string>{text});
        }
        ClosePlantCatalogue();
    }
    // A sound catalogue afterwards reads as ever, and says nothing.
    g_boxes.clear();
    Open();
    uint32_t id = 0;
    EXPECT_TRUE(gPlantLibrary->FindByCommonName("Tall Poplar", id));
    EXPECT_TRUE(g_boxes.empty());
}

// Shut-down frees what the catalogue made, once; season textures a texture catalogue took
// stay with it (and no longer name the holder).
TEST_F(PlantLibraryTest, ShutDownFreesTheCataloguesTexturesOnce)
{
    Open();
    V_TextureList* all = NewObject<V_TextureList>();
    ASSERT_EQ(all->InitList(), 0);
    // Set before the first texture is built, so that the season texture joins this catalogue as
    // well.
    gAllTextures = all;
    V_Texture* spring = Texture(kTall, 0);
    ASSERT_NE(spring, nullptr);
    V_Offscreen* icon = nullptr;
    ASSERT_TRUE(gPlantLibrary->GetThumbnail(kWide, icon));
    // Two textures exist by now, but the thumbnail does not join the texture catalogue.
    ASSERT_EQ(all->Count(), 1);
    EXPECT_EQ(all->Item(0), spring);
    // The texture library may go first, as it does at the program's end.
    DestroyTextureLibrary();
    ClosePlantCatalogue();
    EXPECT_EQ(gPlantLibrary, nullptr);
    EXPECT_EQ(gPlantTextureHolder, nullptr);
    EXPECT_EQ(gTextureListsByLibrary, nullptr);
    ClosePlantCatalogue();
    ASSERT_EQ(all->Count(), 1);
    // The holder was the only user and has let go, and the spring list that owned the texture is
    // gone, so neither may still be named by it.
    EXPECT_EQ(spring->ObjectUserCount(), 0);
    EXPECT_EQ(spring->ownerList, nullptr);
    // The surviving texture and the list are now the test's own to free. The global is cleared
    // afterwards so that later tests do not meet a destroyed list.
    spring->Delete();
    all->Destroy();
    gAllTextures = nullptr;
}

}  // namespace
}  // namespace catalogue_test
