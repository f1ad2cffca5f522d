// The texture picker on the headless screen: its layout for the library and the screen,
// tracking through the real pop-up with posted input (scrolling one row per event past
// either end, the arrows following, the row under the release as the choice), the check
// mark following the picker's own choice, and its picture at 32 and 8 bits against
// tests/data/texture_picker/.
#include "catalogue/texture_picker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/gallery_catalogue.h"
#include "framework/app_palette.h"
#include "framework/drawing_layer.h"
#include "framework/file_dialog.h"
#include "framework/offscreen.h"
#include "scene/texture.h"
#include "tests/framework/dialog_test_support.h"
#include "tests/framework/pane_test_support.h"

namespace {

using pane_testing::PaneTest;

constexpr uint32_t kBlackPixel = 0x000000;

// A picker that plays the user's input into itself once it shows as a pop-up, and notes
// after every tracking event its first row and whether each arrow is drawn black.
class ScriptedPicker : public V_TexturePopupPane {
public:
    struct Seen {
        int32_t firstRow;
        bool upBlack, downBlack;
    };
    void Update(int32_t code, int32_t h, int32_t v) override
    {
        V_TexturePopupPane::Update(code, h, v);
        ++shown;
        if (script && (options & kPaneRunsAsPopup) != 0) {
            auto run = script;
            script = nullptr;
            run();
        }
    }
    void MouseTrack(int32_t x, int32_t y, int32_t flags, int32_t inside) override
    {
        V_TexturePopupPane::MouseTrack(x, y, flags, inside);
        if ((flags & kMouseHeld) != 0) {
            seen.push_back({firstRow, ArrowBlack(upArrow, true), ArrowBlack(downArrow, false)});
            if (afterTrack)
                afterTrack();
        }
    }
    // The middle of the arrow's widest line.
    bool ArrowBlack(const plat::Rect& arrow, bool up) const
    {
        const int32_t y = up ? arrow.bottom - 2 : arrow.top + 1;
        return (plat::GetPixel(GetCurrentDC(), (arrow.left + arrow.right) / 2, y) & 0xFFFFFF) == kBlackPixel;
    }
    std::function<void()> script;
    std::function<void()> afterTrack;  // posts the next input: moves posted at once merge
    int32_t shown = 0;
    std::vector<Seen> seen;

protected:
    ~ScriptedPicker() override = default;
};

class TexturePicker : public PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        keptPlatform = gPlatformId;
        gPlatformId = 2;
        plat::MoveWindow(window->GetHwnd(), 10, 10, 300, 500, true);
        Run();
        picker = NewObject<ScriptedPicker>();
        picker->Init(0);
    }
    void TearDown() override
    {
        if (picker != nullptr)
            picker->Destroy();
        gCurrentTextureList = nullptr;
        for (V_TextureList* list : lists) {
            while (list->Count() > 0)
                list->Item(list->Count() - 1)->Delete();
            list->Destroy();
        }
        gPlatformId = keptPlatform;
        PaneTest::TearDown();
    }
    // A library of `names`, made current.
    V_TextureList* Library(const std::vector<std::string>& names)
    {
        auto* list = NewObject<V_TextureList>();
        EXPECT_EQ(list->InitList(), 0);
        for (const std::string& name : names) {
            auto* t = NewObject<V_Texture>();
            EXPECT_EQ(t->Init(list), 0);
            t->SetName(name);
        }
        lists.push_back(list);
        gCurrentTextureList = list;
        return list;
    }
    V_TextureList* Library(int32_t count)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < count; ++i)
            names.push_back("Texture " + std::to_string(i));
        return Library(names);
    }
    // Runs the picker at (100, 50) of the screen (no pane is current) with `script` as the
    // user's input (in pop-up pane coordinates through At); answers TrackChoice's result.
    int32_t Track(std::function<void()> script, V_Texture*& out)
    {
        picker->script = std::move(script);
        return picker->TrackChoice(100, 50, out, nullptr);
    }
    // Moves there and releases; a release outside the pop-up is followed by a press
    // outside, which ends it.
    void ReleaseAt(int32_t x, int32_t y, bool outside)
    {
        const plat::Point p = At(picker, x, y);
        plat::test::MouseMoveTo(p);
        plat::test::MouseUp(p);
        if (outside) {
            plat::test::MouseDown(p);
            plat::test::MouseUp(p);
        }
    }

    ScriptedPicker* picker = nullptr;
    std::vector<V_TextureList*> lists;
    int32_t keptPlatform = 0;
};

TEST_F(TexturePicker, RowsFollowTheLibraryAndAtMostTenShow)
{
    struct Case {
        int32_t textures;
        int32_t rows;
    };
    for (const Case& c : {Case{0, 2}, Case{3, 5}, Case{8, 10}, Case{12, 10}}) {
        SCOPED_TRACE(c.textures);
        Library(c.textures);
        plat::Rect r{};
        picker->Layout(r, plat::Point{20, 20});
        EXPECT_EQ(picker->RowCount(), c.textures + 2);
        EXPECT_EQ(picker->visibleRows, c.rows);
        EXPECT_EQ(r, (plat::Rect{0, 0, 192, 36 * c.rows + 17}));
        EXPECT_EQ(picker->listRect, (plat::Rect{0, 6, 192, 6 + 36 * c.rows + 4}));
        EXPECT_EQ(picker->upArrow, (plat::Rect{180, 2, 190, 8}));
        EXPECT_EQ(picker->downArrow, (plat::Rect{180, 36 * c.rows + 8, 190, 36 * c.rows + 14}));
        EXPECT_EQ(picker->GetRowRect(picker->firstRow + 1), (plat::Rect{0, 44, 192, 80}));
    }
    // Rows: "No Texture", the separator, then the library in its order.
    V_TextureList* list = Library(3);
    EXPECT_EQ(picker->GetRowTexture(0), nullptr);
    EXPECT_EQ(picker->GetRowTexture(1), nullptr);
    EXPECT_EQ(picker->GetRowTexture(2), list->Item(0));
    EXPECT_EQ(picker->GetRowTexture(4), list->Item(2));
    EXPECT_EQ(picker->GetRowTexture(5), nullptr);
    EXPECT_EQ(picker->GetRowTexture(-1), nullptr);
    EXPECT_EQ(picker->GetWidth(), 192);
    EXPECT_EQ(V_TexturePopupPane::GetExtraTextures()->Count(), 0);
}

TEST_F(TexturePicker, AScreenOf300PixelsGivesSevenRows)
{
    Library(12);
    // The screen the opening point lies on decides; here one of 400 x 300.
    V_TypedArray<V_Offscreen*>* kept = gScreenList;
    auto* screens = NewObject<V_TypedArray<V_Offscreen*>>();
    ASSERT_EQ(screens->InitItems(0, 1), 0);
    auto* screen = NewObject<V_Offscreen>();
    ASSERT_EQ(screen->Create(plat::Rect{0, 0, 400, 300}, -1, nullptr), 0);
    ASSERT_GE(screens->AppendItem(screen), 0);
    gScreenList = screens;
    plat::Rect r{};
    picker->Layout(r, plat::Point{50, 50});
    gScreenList = kept;
    screen->Dispose();
    screens->Destroy();
    EXPECT_EQ(picker->visibleRows, 7);  // (300 - 12) / 36 - 1
    EXPECT_EQ(r.bottom - r.top, 36 * 7 + 17);
    EXPECT_EQ(r.right - r.left, 192);
}

TEST_F(TexturePicker, AShorterLibraryStartsAgainAtTheTop)
{
    Library(12);
    plat::Rect r{};
    picker->Layout(r, plat::Point{20, 20});
    picker->firstRow = 4;
    picker->Layout(r, plat::Point{20, 20});
    EXPECT_EQ(picker->firstRow, 4) << "14 rows still fill ten from row 4";
    Library(9);
    picker->Layout(r, plat::Point{20, 20});
    EXPECT_EQ(picker->firstRow, 0);
}

TEST_F(TexturePicker, TrackingPastTheListScrollsOneRowPerEventAndTheArrowsFollow)
{
    Library(12);
    std::vector<ScriptedPicker::Seen> start;
    V_Texture* out = nullptr;
    // Five moves below the list, five above it, then a release and a press outside.
    int32_t step = 0;
    auto next = [&] {
        const int32_t below = picker->listRect.bottom + 10, above = picker->listRect.top - 5;
        if (step < 10)
            plat::test::MouseMoveTo(At(picker, 60 + step, step < 5 ? below : above));
        else if (step == 10)
            ReleaseAt(-40, 20, true);
        ++step;
    };
    picker->afterTrack = next;
    const int32_t result = Track(
        [&] {
            start.push_back({picker->firstRow, picker->ArrowBlack(picker->upArrow, true),
                             picker->ArrowBlack(picker->downArrow, false)});
            next();
        },
        out);
    picker->afterTrack = nullptr;
    EXPECT_EQ(result, 0);
    ASSERT_EQ(start.size(), 1u) << "the picker did not pop up";
    EXPECT_EQ(picker->visibleRows, 10);
    // Before any event: the top of the list, only the down arrow black.
    EXPECT_EQ(start[0].firstRow, 0);
    EXPECT_FALSE(start[0].upBlack);
    EXPECT_TRUE(start[0].downBlack);
    const ScriptedPicker::Seen expected[] = {
        {1, true, true},  {2, true, true},  {3, true, true},  {4, true, false}, {4, true, false},
        {3, true, true},  {2, true, true},  {1, true, true},  {0, false, true}, {0, false, true},
    };
    ASSERT_GE(picker->seen.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(picker->seen[i].firstRow, expected[i].firstRow);
        EXPECT_EQ(picker->seen[i].upBlack, expected[i].upBlack);
        EXPECT_EQ(picker->seen[i].downBlack, expected[i].downBlack);
    }
}

TEST_F(TexturePicker, AnEmptyLibraryShowsTwoRowsWithFaceColouredArrows)
{
    Library(0);
    V_Texture* out = nullptr;
    bool up = true, down = true;
    int32_t rows = 0;
    EXPECT_EQ(Track(
                  [&] {
                      rows = picker->visibleRows;
                      up = picker->ArrowBlack(picker->upArrow, true);
                      down = picker->ArrowBlack(picker->downArrow, false);
                      plat::test::MouseMoveTo(At(picker, 60, picker->listRect.bottom + 10));
                      ReleaseAt(60, 20, false);  // "No Texture"
                  },
                  out),
              1);
    EXPECT_EQ(rows, 2);
    EXPECT_FALSE(up);
    EXPECT_FALSE(down);
    EXPECT_EQ(picker->firstRow, 0) << "nothing scrolls";
    EXPECT_EQ(out, nullptr);
}

TEST_F(TexturePicker, TheRowUnderTheReleaseIsTheChoiceAndNothingElseIs)
{
    V_TextureList* list = Library(4);
    V_Texture* const kept = list->Item(3);
    struct Case {
        const char* where;
        int32_t x, y;
        bool outside;
        int32_t result;
        int32_t texture;  // index in the library, -1 none
    };
    // Rows from y 8: 0 "No Texture", 1 the separator (44..80), 2.. the textures.
    const Case cases[] = {
        {"a texture row", 100, 8 + 36 * 3 + 10, false, 1, 1},
        {"the separator", 100, 8 + 36 + 10, false, 0, -1},
        {"above the list", 100, 3, false, 0, -1},
        {"below the list", 100, 8 + 36 * 6 + 4, false, 0, -1},
        {"outside", -30, 40, true, 0, -1},
        {"past the name box", 186, 8 + 36 * 2 + 10, false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        V_Texture* out = kept;
        // Over a texture row first: a release elsewhere must not take it.
        bool released = false;
        picker->afterTrack = [&] {
            if (!released) {
                released = true;
                ReleaseAt(c.x, c.y, c.outside);
            }
        };
        const int32_t result = Track([&] { plat::test::MouseMoveTo(At(picker, 100, 8 + 36 * 4 + 10)); }, out);
        picker->afterTrack = nullptr;
        EXPECT_TRUE(released);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out, c.texture < 0 ? kept : list->Item(c.texture));
    }
}

TEST_F(TexturePicker, TheMarkFollowsThePickersOwnChoice)
{
    V_TextureList* list = Library(4);
    // Whether the check mark shows on a row: black where the mark stands.
    auto marked = [this](int32_t row) {
        const plat::Rect r = picker->GetRowRect(row);
        for (int32_t y = r.top + 7; y < r.top + 30; ++y)
            for (int32_t x = r.left + 2; x < r.left + 14; ++x)
                if ((plat::GetPixel(GetCurrentDC(), x, y) & 0xFFFFFF) == kBlackPixel)
                    return true;
        return false;
    };
    V_Texture* out = nullptr;
    bool first[2] = {}, second[2] = {};
    // At the first opening the mark is on "No Texture"; texture 2 (row 4) is chosen.
    EXPECT_EQ(Track(
                  [&] {
                      first[0] = marked(0);
                      first[1] = marked(4);
                      ReleaseAt(100, 8 + 36 * 4 + 10, false);
                  },
                  out),
              1);
    EXPECT_EQ(out, list->Item(2));
    // The bar may show another texture meanwhile: the mark stays with the picker's choice.
    out = list->Item(0);
    EXPECT_EQ(Track(
                  [&] {
                      second[0] = marked(0);
                      second[1] = marked(4);
                      ReleaseAt(-30, 40, true);
                  },
                  out),
              0);
    EXPECT_TRUE(first[0]);
    EXPECT_FALSE(first[1]);
    EXPECT_FALSE(second[0]);
    EXPECT_TRUE(second[1]);
    EXPECT_EQ(out, list->Item(0));
}

// ---- The picture ------------------------------------------------------------------------------

// Three textures, one with a name too long for its box, the second chosen and the first
// highlighted, compared with tests/data/texture_picker/. When the look changes on purpose,
// rewrite them with
//     YD_UPDATE_GOLDEN=1 build/<yours>/tests/test_catalogue --gtest_filter='*PickerPicture*'
// and look at the new pictures before committing them.
class PickerPicture : public TexturePicker, public testing::WithParamInterface<int32_t> {
protected:
    void SetUp() override
    {
        screenDepth = GetParam();
        TexturePicker::SetUp();
    }
};

TEST_P(PickerPicture, MatchesItsPicture)
{
    V_TextureList* list = Library({"Brick", "Flagstones", "Weathered cedar shingles on the north side"});
    picker->chosenTexture = list->Item(1);
    plat::Rect r{};
    picker->Layout(r, plat::Point{20, 20});
    ASSERT_EQ(window->AddPane(picker), 0);
    Run();
    picker->Draw(kUpdateFull);
    picker->Focus();
    picker->Highlight(2);
    picker->Unfocus();
    const std::vector<uint32_t> pixels = GrabPane(picker);  // COLORREF: red in the low byte
    const int32_t width = r.right, height = r.bottom;
    ASSERT_GE(picker->localBounds.right, width);
    ASSERT_GE(picker->localBounds.bottom, height);
    std::vector<uint8_t> now;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = pixels[static_cast<size_t>(y) * static_cast<size_t>(picker->localBounds.right) + x];
            now.insert(now.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)});
        }
    dialog_testing::ExpectPictureGolden({width, height, now},
                                        "texture_picker/picker_" + std::to_string(GetParam()) + ".ppm");
}

INSTANTIATE_TEST_SUITE_P(Depths, PickerPicture, testing::Values(32, 8));

}  // namespace
