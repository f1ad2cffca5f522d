// The Texture Bar and the Texture Gallery Bar on the headless screen with a fake clock and
// an owner window that records what it is told: press-and-hold opening the picker (the
// real pop-up, driven by posted input), double clicks and 'TEXT' applying without it, the
// image uses the swatch takes, the list of texture sets over real library files, and the
// bar's picture at 32 bits against tests/data/texture_bars/.
#include "catalogue/texture_bars.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/gallery_catalogue.h"
#include "catalogue/icon_strip.h"
#include "catalogue/texture_picker.h"
#include "catalogue_test_support.h"
#include "document/controller.h"
#include "document/notifications.h"
#include "framework/offscreen.h"
#include "plat/controls.h"
#include "scene/texture.h"
#include "tests/framework/dialog_test_support.h"
#include "tests/framework/offscreen_test_support.h"
#include "tests/framework/pane_test_support.h"
#include "texture_bar_support.h"
#include "texture_library_writer.h"
#include "tests/scoped_env.h"

namespace {

namespace fs = std::filesystem;
using catalogue_test::ScratchFolder;
using pane_testing::PaneTest;
using texture_bar_testing::ScriptedPicker;
using texture_library_writer::PlainTexture;
using texture_library_writer::WriteTextureLibrary;

// The window the bars report to: it records each notification with the bar's texture then.
class SpyOwner : public V_Controller {
public:
    struct Heard {
        int32_t type, code;
        V_Texture* texture;
    };
    void Notify(void* sender, int32_t type, int32_t code, int32_t) override
    {
        auto* bar = static_cast<V_TextureBar*>(sender);
        heard.push_back({type, code, bar != nullptr ? bar->GetTexture() : nullptr});
    }
    std::vector<Heard> heard;
};

// A bar placed at a fixed rectangle of the test window (an edit window lays it out).
template <class Bar>
class Placed : public Bar {
public:
    void AdjustFrame(plat::Rect& r, int32_t&, int32_t&, int32_t, int32_t) override { r = place; }
    plat::Rect place{20, 20, 95, 69};

protected:
    ~Placed() override = default;
};

class TextureBars : public PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        // As the program starts: the strips first (the thumbnails go into the texture strip).
        ASSERT_EQ(CreateIconStrips(), 0);
        ASSERT_EQ(CreateTextureLibrary(), 0);
        configHome.Set("XDG_CONFIG_HOME", config.path.c_str());
        SetGalleryProgramFolder(program.path.c_str());
        plat::MoveWindow(window->GetHwnd(), 10, 10, 400, 500, true);
        Run();
        owner = NewObject<SpyOwner>();
    }
    void TearDown() override
    {
        if (bar != nullptr)
            bar->Destroy();
        if (picker != nullptr)
            picker->Destroy();
        DestroyTextureLibrary();
        FreeGalleryCatalogues();
        DestroyIconStrips();
        SetGalleryProgramFolder(nullptr);
        owner->V_Object::Destroy();
        configHome.Restore();
        PaneTest::TearDown();
    }
    // Texture library files in the program's TEXTURES folder, each of plain textures.
    void Libraries(const std::vector<std::pair<std::string, std::vector<std::string>>>& files)
    {
        const std::string folder = program.path + "/" + kTextureFolderDefault;
        fs::create_directories(folder);
        uint8_t seed = 30;
        for (const auto& [file, names] : files) {
            std::vector<PlainTexture> textures;
            for (const std::string& name : names) {
                textures.push_back({name, offscreen_test::Exact(seed, 90, 200)});
                seed = static_cast<uint8_t>(seed + 70);
            }
            ASSERT_EQ(WriteTextureLibrary(folder + "/" + file, textures), 0);
        }
        LoadGalleryCatalogues();
    }
    // A texture bar with a scripted picker, placed and bound to the spy owner.
    void MakeBar()
    {
        picker = NewObject<ScriptedPicker>();
        picker->Init(0);
        bar = NewObject<Placed<V_TextureBar>>();
        bar->Init(kPaneDimWhenInactive);
        bar->SetOwner(owner);
        bar->SetPopupPane(picker);
        ASSERT_EQ(window->AddPane(bar), 0);
        Run();
    }
    // The screen point of a pane point.
    plat::Point OnBar(int32_t x = 30, int32_t y = 30) const { return At(bar, x, y); }
    // Script for the picker: the button comes up over `row`.
    std::function<void()> ReleaseOnRow(int32_t row)
    {
        return [this, row] {
            const plat::Rect r = picker->GetRowRect(row);
            const plat::Point p = At(picker, r.left + 100, (r.top + r.bottom) / 2);
            plat::test::MouseMoveTo(p);
            plat::test::MouseUp(p);
        };
    }
    // Presses on the bar, holds it for `ticks` program ticks, and lets the picker (when it
    // opens) take the release over `row`; else the button comes up on the bar.
    void HoldAndChoose(uint32_t ticks, int32_t row)
    {
        picker->script = ReleaseOnRow(row);
        const int32_t before = picker->openings;
        plat::test::MouseDown(OnBar());
        Run();
        plat::test::AdvanceClock(plat::kTickMs * ticks);
        Run();
        if (picker->openings == before) {
            plat::test::MouseUp(OnBar());
            Run();
        }
    }
    int32_t Applied() const
    {
        int32_t n = 0;
        for (const SpyOwner::Heard& h : owner->heard)
            n += h.type == kNotifyModelEdit && h.code == kCodeTexturePicked ? 1 : 0;
        return n;
    }

    ScratchFolder program;
    ScratchFolder config;
    ScopedEnv configHome;
    SpyOwner* owner = nullptr;
    V_TextureBar* bar = nullptr;
    ScriptedPicker* picker = nullptr;
};

// ---- The Texture Bar ----------------------------------------------------------------------------

TEST_F(TextureBars, AShortHoldDoesNothingAndALongerOneOpensThePicker)
{
    Libraries({{"TEXTURES.TLB", {"Brick", "Gravel"}}});
    SelectTextureLibrary(0);
    MakeBar();
    V_Texture* brick = gCurrentTextureList->Item(0);

    // 15 ticks are not enough: a click, however slow, does not open it.
    HoldAndChoose(kTextureBarHoldTicks, 2);
    EXPECT_EQ(picker->openings, 0);
    EXPECT_EQ(Applied(), 0);
    EXPECT_EQ(bar->GetTexture(), nullptr);

    // One more tick opens it; the row under the release becomes current and is applied.
    plat::test::AdvanceClock(plat::kTickMs * 40);
    HoldAndChoose(kTextureBarHoldTicks + 1, 2);
    EXPECT_EQ(picker->openings, 1);
    EXPECT_EQ(bar->GetTexture(), brick);
    ASSERT_EQ(Applied(), 1);
    EXPECT_EQ(owner->heard.back().texture, brick) << "current before the owner hears of it";
    EXPECT_EQ(brick->directImageUses, 1) << "the swatch holds the image";

    // "No Texture": applied as none, and the swatch's image use goes.
    plat::test::AdvanceClock(plat::kTickMs * 40);
    HoldAndChoose(kTextureBarHoldTicks + 5, 0);
    EXPECT_EQ(picker->openings, 2);
    EXPECT_EQ(bar->GetTexture(), nullptr);
    ASSERT_EQ(Applied(), 2);
    EXPECT_EQ(owner->heard.back().texture, nullptr);
    EXPECT_EQ(brick->directImageUses, 0);

    // A release over the separator chooses nothing: nothing changes, nothing is applied.
    plat::test::AdvanceClock(plat::kTickMs * 40);
    HoldAndChoose(kTextureBarHoldTicks + 5, 1);
    EXPECT_EQ(picker->openings, 3);
    EXPECT_EQ(Applied(), 2);
}

TEST_F(TextureBars, ADoubleClickAppliesWithoutThePickerEvenWhenHeld)
{
    Libraries({{"TEXTURES.TLB", {"Brick"}}});
    SelectTextureLibrary(0);
    MakeBar();
    bar->SetTexture(gCurrentTextureList->Item(0));
    const plat::Point p = OnBar();
    plat::test::MouseDown(p);
    plat::test::MouseUp(p);
    plat::test::MouseDown(p);
    Run();
    // The second press is held well past the delay.
    plat::test::AdvanceClock(plat::kTickMs * 40);
    Run();
    plat::test::MouseUp(p);
    Run();
    EXPECT_EQ(picker->openings, 0);
    ASSERT_EQ(Applied(), 1);
    EXPECT_EQ(owner->heard.back().texture, gCurrentTextureList->Item(0));
}

TEST_F(TextureBars, TheApplyCommandAnswersOnlyOnAnEnabledBar)
{
    MakeBar();
    struct Case {
        bool enabled;
        int32_t code;
        int32_t answer;
        int32_t applied;
    };
    for (const Case& c : {Case{true, kCommandApplyTexture, 1, 1}, Case{false, kCommandApplyTexture, 0, 0},
                          Case{true, 0x54455855, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << c.enabled << " " << c.code);
        owner->heard.clear();
        if (c.enabled)
            bar->Activate();
        else
            bar->Deactivate();
        EXPECT_EQ(bar->DoCommand(c.code, 0), c.answer);
        EXPECT_EQ(Applied(), c.applied);
    }
}

// An eyedropper stores a texture in the bar without taking an image use; a choice in the
// picker afterwards must not give back a use the bar never took (the image would be thrown
// away under whatever else shows it).
TEST_F(TextureBars, AChoiceGivesBackOnlyTheImageUseTheBarTook)
{
    Libraries({{"TEXTURES.TLB", {"Brick", "Gravel"}}});
    SelectTextureLibrary(0);
    MakeBar();
    V_Texture* brick = gCurrentTextureList->Item(0);
    V_Texture* gravel = gCurrentTextureList->Item(1);
    ASSERT_EQ(gravel->AcquireImage(), 0);  // something else shows it
    bar->SetTexture(gravel);
    bar->TakeChoice(brick);
    EXPECT_EQ(gravel->directImageUses, 1);
    EXPECT_NE(gravel->GetOffscreen(), nullptr);
    EXPECT_EQ(brick->directImageUses, 1);
    bar->TakeChoice(gravel);
    EXPECT_EQ(brick->directImageUses, 0);
    EXPECT_EQ(gravel->directImageUses, 2);
    // The bar's use goes with the bar.
    bar->Destroy();
    bar = nullptr;
    EXPECT_EQ(gravel->directImageUses, 1);
    gravel->ReleaseImage();
}

// The thumbnails of a set share the texture strip: each swatch is its own texture's cell.
TEST_F(TextureBars, EachSwatchShowsItsOwnTexture)
{
    Libraries({{"TEXTURES.TLB", {"Brick", "Gravel", "Slate"}}});
    SelectTextureLibrary(0);
    MakeBar();
    bar->Activate();
    std::vector<uint32_t> seen;
    for (int32_t i = 0; i < 3; ++i) {
        bar->TakeChoice(gCurrentTextureList->Item(i));
        const std::vector<uint32_t> pixels = GrabPane(bar);
        const int32_t x = kTextureSwatchLeft + kTextureSwatchSize / 2, y = kTextureSwatchTop + kTextureSwatchSize / 2;
        seen.push_back(pixels[static_cast<size_t>(y) * static_cast<size_t>(bar->localBounds.right) + x]);
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
    EXPECT_NE(seen[0], seen[2]);
}

// ---- The list of texture sets --------------------------------------------------------------------

class TextureSets : public TextureBars {
protected:
    void TearDown() override
    {
        if (gallery != nullptr)
            gallery->Destroy();
        TextureBars::TearDown();
    }
    void MakeGalleryBar()
    {
        gallery = NewObject<Placed<V_TextureGalleryBar>>();
        static_cast<Placed<V_TextureGalleryBar>*>(gallery)->place = plat::Rect{20, 100, 95, 118};
        gallery->Init(kPaneDimWhenInactive);
        gallery->SetOwner(owner);
        ASSERT_EQ(window->AddPane(gallery), 0);
        Run();
        ASSERT_NE(gallery->Combo(), nullptr);
        ASSERT_NE(gallery->Combo()->control, nullptr);
    }
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> out;
        plat::HWND control = gallery->Combo()->control;
        const auto count = static_cast<int32_t>(plat::SendMessage(control, plat::CB_GETCOUNT, 0, 0));
        for (int32_t i = 0; i < count; ++i) {
            char text[128] = {};
            plat::SendMessage(control, plat::CB_GETLBTEXT, static_cast<plat::WPARAM>(i),
                              reinterpret_cast<plat::LPARAM>(text));
            out.emplace_back(text);
        }
        return out;
    }
    int32_t Shown() const
    {
        return static_cast<int32_t>(plat::SendMessage(gallery->Combo()->control, plat::CB_GETCURSEL, 0, 0));
    }
    // The user picks entry `index` (0-based) of the open list.
    void Pick(int32_t index)
    {
        plat::HWND control = gallery->Combo()->control;
        plat::SendMessage(control, plat::CB_SETCURSEL, static_cast<plat::WPARAM>(index), 0);
        (void)gallery->DispatchControlNotify(control, static_cast<int32_t>(plat::CBN_SELENDOK));
    }

    V_TextureGalleryBar* gallery = nullptr;
};

TEST_F(TextureSets, NamesAreLowerCaseAfterTheFirstLetterAndWeatherIsLeftOut)
{
    struct Case {
        std::vector<std::string> files;
        std::vector<std::string> listed;
    };
    for (const Case& c : {Case{{"TEXTURES.TLB", "weather.tlb"}, {"Textures"}},
                          Case{{"A.TLB", "WEATHER.TLB", "WOOD.TLB"}, {"A", "Wood"}},
                          Case{{"TEXTURES.TLB", "bark.tlb", "WeAtHeR.tlb", "woods.TLB"}, {"Textures", "bark", "woods"}}}) {
        SCOPED_TRACE(c.files.front() + ", " + std::to_string(c.files.size()) + " files");
        std::vector<std::pair<std::string, std::vector<std::string>>> files;
        for (const std::string& f : c.files)
            files.push_back({f, {"t"}});
        fs::remove_all(program.path + "/" + kTextureFolderDefault);
        FreeGalleryCatalogues();
        Libraries(files);
        MakeGalleryBar();
        EXPECT_EQ(Listed(), c.listed);
        // Before any choice the first set listed is current, and shown.
        EXPECT_EQ(gCurrentTextureLibraryIndex, 0);
        EXPECT_EQ(Shown(), 0);
        gallery->Destroy();
        gallery = nullptr;
    }
    EXPECT_EQ(TextureSetName("TEXTURES"), "Textures");
    EXPECT_EQ(TextureSetName("Weather"), "");
    EXPECT_EQ(TextureSetName(""), "");
}

// The entries after a left-out WEATHER stand for the libraries after it: "Wood", the second
// entry, is the third library. So also when the bar first shows the current set.
TEST_F(TextureSets, AnEntryChoosesItsOwnLibraryPastTheLeftOutWeather)
{
    Libraries({{"A.TLB", {"a1"}}, {"WEATHER.TLB", {"sky"}}, {"WOOD.TLB", {"oak", "pine"}}});
    ASSERT_EQ(gTextureLibraries->Count(), 3);
    SelectTextureLibrary(2);
    MakeGalleryBar();
    EXPECT_EQ(Shown(), 1) << "Wood, not an entry past the end";
    // The closed field is the bar: a taller control would show its text out of sight.
    plat::Rect field{};
    ASSERT_TRUE(plat::GetClientRect(gallery->Combo()->control, &field));
    EXPECT_EQ(field.bottom - field.top, 18);
    EXPECT_EQ(field.right - field.left, 75);

    Pick(0);
    EXPECT_EQ(gCurrentTextureLibraryIndex, 0);
    EXPECT_EQ(gCurrentTextureList, gTextureListsByLibrary->Item(0));
    Pick(1);
    EXPECT_EQ(gCurrentTextureLibraryIndex, 2);
    EXPECT_EQ(gCurrentTextureList, gTextureListsByLibrary->Item(2));
    ASSERT_EQ(gCurrentTextureList->Count(), 2);
    EXPECT_STREQ(gCurrentTextureList->Item(0)->name, "oak");
    // Nothing chosen, or an entry the list does not have: nothing changes.
    EXPECT_FALSE(gallery->Combo()->SelectionChanged(0));
    EXPECT_FALSE(gallery->Combo()->SelectionChanged(3));
    EXPECT_EQ(gCurrentTextureLibraryIndex, 2);
}

// ---- The picture ----------------------------------------------------------------------------------

// The bar as it shows "No Texture", a swatch, and the swatch of an inactive window, one
// under the other, compared with tests/data/texture_bars/. When the look changes on
// purpose, rewrite it with
//     YD_UPDATE_GOLDEN=1 build/<yours>/tests/test_catalogue --gtest_filter='*BarPicture*'
// and look at the new picture before committing it.
TEST_F(TextureBars, BarPictureMatches)
{
    Libraries({{"TEXTURES.TLB", {"Brick"}}});
    SelectTextureLibrary(0);
    MakeBar();
    std::vector<uint8_t> now;
    int32_t width = 0, height = 0;
    const auto grab = [&] {
        bar->Draw(kUpdateFull);
        const std::vector<uint32_t> pixels = GrabPane(bar);  // COLORREF: red in the low byte
        width = bar->localBounds.right;
        for (int32_t y = 0; y < bar->localBounds.bottom; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t c = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x];
                now.insert(now.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)});
            }
        height += bar->localBounds.bottom;
    };
    bar->Activate();
    grab();
    bar->TakeChoice(gCurrentTextureList->Item(0));
    grab();
    bar->Deactivate();
    grab();
    ASSERT_EQ(width, 75);
    dialog_testing::ExpectPictureGolden({width, height, now}, "texture_bars/bar_32.ppm");
}

}  // namespace
