// The Color Bar on the headless screen, driven by real presses under a fake clock: the
// hold threshold, a choice in the palette, a release outside it, double clicks and
// 'COLR', the colour it starts with, its drawing, and a window that goes.
#include "editors/color_bar.h"

#include <gtest/gtest.h>

#include <vector>

#include "document/controller.h"
#include "document/document_hooks.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "editors/color_palette.h"
#include "tests/editors/scripted_palette.h"
#include "tests/framework/pane_test_support.h"

namespace {

using pane_testing::PaneTest;

constexpr RGB48 kRed{0xFF00, 0, 0};

// The window a bar reports to: it places the bar and records what it is told.
class OwnerWindow : public V_Controller {
public:
    void LayoutChild(plat::Rect& rect, int32_t, int32_t child) override
    {
        if (child == kEditPartColorButton)
            rect = plat::Rect{10, 10, 90, 25};
    }
    void Notify(void*, int32_t type, int32_t code, int32_t) override { heard.push_back({type, code}); }
    V_Preferences* GetPreferences() override { return preferences; }
    int32_t Count(int32_t type, int32_t code) const
    {
        int32_t n = 0;
        for (const auto& [t, c] : heard)
            n += t == type && c == code ? 1 : 0;
        return n;
    }
    V_Preferences* preferences = nullptr;
    std::vector<std::pair<int32_t, int32_t>> heard;
};

class ColorBar : public PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        InstallColorBarHooks();
        ScriptedPalette::Install();
        preferences = NewObject<V_Preferences>();
        ASSERT_EQ(preferences->Init(), 0);
        palette = dynamic_cast<ScriptedPalette*>(preferences->Defaults()->palette);
        ASSERT_NE(palette, nullptr);
        owner = NewObject<OwnerWindow>();
        owner->preferences = preferences;
        plat::MoveWindow(window->GetHwnd(), 10, 10, 500, 300, true);
        Run();
        bar = static_cast<V_ColorBarButton*>(gMakeColorBarButtonHook());
        gAttachColorBarButtonHook(bar, owner);
        ASSERT_EQ(window->AddPane(bar), 0);
        Run();
    }
    void TearDown() override
    {
        if (bar != nullptr)
            bar->Destroy();
        preferences->Destroy();
        owner->V_Object::Destroy();
        gMakeColorPaletteHook = nullptr;
        gMakeColorBarButtonHook = nullptr;
        gAttachColorBarButtonHook = nullptr;
        gColorBarButtonColorHook = nullptr;
        gEditPartMakers.colorBar = nullptr;
        gEditPartMakers.setButtonColour = nullptr;
        PaneTest::TearDown();
    }
    // Presses on the bar, holds it `ticks` ticks and moves within it.
    void Hold(uint32_t ticks)
    {
        plat::test::MouseDown(At(bar, 20, 7));
        Run();
        plat::test::AdvanceClock(ticks * plat::kTickMs);
        plat::test::MouseMoveTo(At(bar, 21, 7));
        Run();
    }
    RGB48 BarColour()
    {
        RGB48 c{};
        EXPECT_EQ(gColorBarButtonColorHook(bar, c), 1);
        return c;
    }
    V_Preferences* preferences = nullptr;
    ScriptedPalette* palette = nullptr;
    OwnerWindow* owner = nullptr;
    V_ColorBarButton* bar = nullptr;
};

TEST_F(ColorBar, HeldFifteenTicksOpensNothingSixteenThePalette)
{
    Hold(15);
    EXPECT_EQ(palette->shown, 0);
    plat::test::MouseUp(At(bar, 21, 7));
    Run();
    EXPECT_EQ(owner->heard.size(), 0u);
    plat::test::AdvanceClock(2000);  // not a double click with the press before

    // Held one tick longer: the palette pops up beside the bar; a release on a spectrum
    // cell colours the bar and tells the owner once.
    const int32_t column = 5, row = 7;
    palette->script = [this, column, row] {
        const plat::Rect cell = palette->SpectrumCellRect(column, row);
        plat::test::MouseMoveTo(At(palette, cell.left + 3, cell.top + 3));
        plat::test::MouseUp(At(palette, cell.left + 3, cell.top + 3));
    };
    Hold(16);
    EXPECT_GE(palette->shown, 1);
    EXPECT_EQ(palette->GetHwnd(), nullptr) << "the pop-up is over";
    const RGB48 chosen = palette->GetSpectrumColor(column, row);
    EXPECT_EQ(BarColour(), chosen);
    EXPECT_EQ(palette->GetRecentColor(), chosen);
    EXPECT_EQ(owner->Count(kNotifyModelEdit, kCodeColourPicked), 1);
    EXPECT_EQ(owner->heard.size(), 1u);
}

TEST_F(ColorBar, AReleaseOutsideThePaletteSendsNothing)
{
    gEditPartMakers.setButtonColour(bar, kRed);
    palette->script = [this] {
        // Over a cell first, then away: the release outside keeps the pop-up, a press
        // outside ends it with nothing chosen.
        const plat::Rect cell = palette->SpectrumCellRect(2, 2);
        plat::test::MouseMoveTo(At(palette, cell.left + 2, cell.top + 2));
        plat::test::MouseMoveTo(At(palette, 400, 250));
        plat::test::MouseUp(At(palette, 400, 250));
        plat::test::MouseDown(At(palette, 400, 250));
        plat::test::MouseUp(At(palette, 400, 250));
    };
    Hold(20);
    EXPECT_GE(palette->shown, 1);
    EXPECT_EQ(BarColour(), kRed);
    EXPECT_EQ(owner->heard.size(), 0u);
}

TEST_F(ColorBar, ADoubleClickOrColrSendsTheColourOnceAndOpensNothing)
{
    plat::test::MouseDown(At(bar, 30, 7));
    plat::test::MouseUp(At(bar, 30, 7));
    Run();
    plat::test::AdvanceClock(plat::kTickMs);
    plat::test::MouseDown(At(bar, 30, 7));
    plat::test::MouseUp(At(bar, 30, 7));
    Run();
    EXPECT_EQ(palette->shown, 0);
    EXPECT_EQ(owner->Count(kNotifyModelEdit, kCodeColourPicked), 1);

    EXPECT_EQ(bar->DoCommand(static_cast<int32_t>(kCommandColour), 0), 1);
    EXPECT_EQ(bar->DoCommand(0x41424344, 0), 0);
    EXPECT_EQ(owner->Count(kNotifyModelEdit, kCodeColourPicked), 2);
    EXPECT_EQ(owner->heard.size(), 2u);
}

TEST_F(ColorBar, AttachTakesThePalettesMostRecentColour)
{
    palette->SetColor(kRed);
    gAttachColorBarButtonHook(bar, owner);
    EXPECT_EQ(BarColour(), kRed);
    // No custom colour: the empty mark.
    palette->ClearCustomColors();
    gAttachColorBarButtonHook(bar, owner);
    EXPECT_EQ(BarColour(), kEmptyCustomColour);
    // A window without preferences has no palette: the empty mark too, and a hold opens
    // nothing.
    OwnerWindow* bare = NewObject<OwnerWindow>();
    gAttachColorBarButtonHook(bar, bare);
    EXPECT_EQ(BarColour(), kEmptyCustomColour);
    Hold(30);
    EXPECT_EQ(palette->shown, 0);
    // A window that goes lets the bar go.
    bar->Bind(nullptr, 0);
    EXPECT_EQ(bar->owner, nullptr);
    bare->V_Object::Destroy();
    plat::test::MouseUp(At(bar, 21, 7));
    Run();
    // AddToPalette puts a colour in front of the palette's custom colours.
    gAttachColorBarButtonHook(bar, owner);
    bar->AddToPalette(kRed);
    EXPECT_EQ(palette->GetRecentColor(), kRed);
    EXPECT_EQ(palette->current, kRed);
}

TEST_F(ColorBar, DrawsItsColourInsideAGreyFrameWithTheArrow)
{
    gEditPartMakers.setButtonColour(bar, kRed);
    bar->Draw(kUpdateFull);
    const std::vector<uint32_t> px = GrabPane(bar);
    const int32_t w = bar->localBounds.right;
    auto at = [&](int32_t x, int32_t y) { return px[static_cast<size_t>(y * w + x)]; };
    ASSERT_EQ(w, 80);
    EXPECT_EQ(at(0, 0), 0u);                  // black frame
    EXPECT_EQ(at(1, 1), 0xBABABAu);           // grey 47841 between the frames
    EXPECT_EQ(at(2, 2), 0u);                  // the inset's outline
    EXPECT_EQ(at(10, 7), 0x0000FFu);          // the colour (COLORREF: red in the low byte)
    // The arrow: lines drawn pen-style, their last point left out.
    EXPECT_EQ(at(w - 7, 2), 0u);
    EXPECT_EQ(at(w - 7, 7), 0u);
    EXPECT_EQ(at(w - 7, 8), 0x0000FFu);
    EXPECT_EQ(at(w - 5, 4), 0u);
    EXPECT_EQ(at(w - 5, 5), 0u);
    EXPECT_EQ(at(w - 5, 6), 0x0000FFu);
}

}  // namespace
