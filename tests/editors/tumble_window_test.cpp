// The Tumble Editor opened by a real design document on a bed: its title, tools, buttons and
// toggles, the Edit menu's questions, the slice rows following pastes and deletions, the
// trackball and the canvas turning together, the Color Bar colouring the bed, and closing
// giving the Design window back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/app_documents.h"
#include "document/edit_actions.h"
#include "document/layers.h"
#include "document/notifications.h"
#include "document/surface_actions.h"
#include "document/undo.h"
#include "editors/clip_stream.h"
#include "editors/color_bar.h"
#include "editors/design_document.h"
#include "editors/design_window.h"
#include "editors/editor_buttons.h"
#include "editors/tumble_window.h"
#include "framework/doc_frame.h"
#include "framework/fourcc.h"
#include "framework/popup.h"
#include "framework/typed_field.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "raster/polygon_pipeline.h"
#include "scene/box_factory.h"
#include "scene/garden_object.h"
#include "scene/plane.h"
#include "scene/scene_services.h"
#include "scene/texture.h"
#include "tests/document/config_home.h"
#include "tests/editors/forwarding_frame.h"
#include "tests/framework/pane_test_support.h"
#include "views/walk_tool_panes.h"

namespace {

namespace fs = std::filesystem;
using design_testing::ForwardingFrame;
using design_testing::kNoRect;

// Builds a document with one bed for each test and takes it all down again. Tests open the editor
// themselves, so they can first add slices to the bed or remember which window the plan uses.
class TumbleWindowTest : public pane_testing::PaneTest {
protected:
    // The services and hooks go in before the frame and document are opened, and the bed comes
    // last because its record needs the document's root, the plan window and the scene.
    void SetUp() override
    {
        PaneTest::SetUp();
        folder = configHome.Enter("yd_tumble_");
        InitPolygonPipeline();
        InstallControllerHooks();
        RegisterEditActions();
        RegisterSurfaceActions();
        InstallPlantListServices(V_PlantListServices{});
        InstallLayerSceneServices();
        ASSERT_EQ(CreateTextureLibrary(), 0);
        InstallDesignWindowHooks();
        InstallDesignDocumentHooks();
        clipboard = NewObject<V_Stream>(kStreamWriting);
        gClipboardStream = clipboard;
        // A fatal assertion inside a helper returns from that helper only. The wrapper stops SetUp
        // as well, so nothing below runs on a document that failed to open.
        ASSERT_NO_FATAL_FAILURE(design_testing::OpenDesignFrame(design, doc));
        plan = design_testing::OpenTopView(doc);
        ASSERT_NE(plan, nullptr);
        const V_BoxRecord record{doc->GetRoot(), plan, doc->GetScene(), nullptr};
        // The size 40 x 30 x 20 is repeated in the fitting test's diagonal, so change both
        // together.
        bed = NewGardenBox(record, 40, 30, 20, 0, 10, 0, 0x80004000u, 0x2000, 0);
        ASSERT_NE(bed, nullptr);
        AnnounceNewObject(record, 0, bed, 0);
        Run();
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when an assertion has stopped SetUp, so there may be no
        // document yet.
        if (doc != nullptr)
            doc->Destroy();
        design->model = nullptr;
        ExitUndo();
        DestroyTextureLibrary();
        InstallDocumentServices(V_DocumentServices{});
        // The global only borrows the fixture's stream, so it is cleared before the stream is
        // destroyed and never points at a dead one.
        gClipboardStream = nullptr;
        clipboard->Destroy();
        SetFrontFrame(nullptr);
        PaneTest::TearDown();
        ExitPolygonPipeline();
        configHome.Leave();
    }
    // Returns the document's first Tumble window, or null when there is none. Tests also use the
    // null to show that the editor has closed.
    V_TumbleWindow* Find() const
    {
        for (int32_t i = 0; i < doc->WindowCount(); ++i)
            if (auto* w = dynamic_cast<V_TumbleWindow*>(doc->WindowAt(i)); w != nullptr)
                return w;
        return nullptr;
    }
    V_TumbleWindow* Open()
    {
        doc->FindOrOpenView(bed, gFixedOne, nullptr, kKindTumbleEditor);
        Run();
        V_TumbleWindow* w = Find();
        // ASSERT_NE needs a function returning void, so this can only record the failure. Callers
        // must check the pointer again before using it.
        EXPECT_NE(w, nullptr);
        return w;
    }
    // The planes differ only in d: the tests pass -0x10000 and -0x20000, so two slices never
    // coincide. Call it before Open when the editor should start with rows.
    void AddSlice(Fixed d)
    {
        auto* s = NewObject<V_SlicePlane>();
        s->Init(0, 0, 0x10000, d);
        s->SetExtent(-0x100000, 0, 0x100000, 0);
        bed->AddSlicePlane(s);
    }
    // Copies each row's name in list order, so the result stays good after rows are added or
    // removed. The cast relies on every row being a slice item.
    std::vector<std::string> Labels(V_TumbleWindow* w) const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < w->sliceList->RowCount(); ++i)
            out.emplace_back(static_cast<V_SliceListItem*>(w->sliceList->Row(i))->GetName());
        return out;
    }

    ScratchConfigHome configHome;
    fs::path folder;
    ForwardingFrame* design = nullptr;
    V_DesignDocument* doc = nullptr;
    V_DesignWindow* plan = nullptr;
    V_GardenObject* bed = nullptr;
    // Made in writing mode by SetUp, lent to gClipboardStream and destroyed in TearDown.
    V_Stream* clipboard = nullptr;
};

TEST_F(TumbleWindowTest, ANewEditorShowsTheBedAloneWithItsToolsAndGivesTheWindowBack)
{
    // Taken before the editor opens, to show afterwards that the editor uses this same window and
    // that closing hands it back to the plan.
    V_Window* planWindow = plan->GetWindow(kKindDesignWindow);
    V_TumbleWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->Title(), "Tumble Editor");
    EXPECT_EQ(w->GetWindow(kKindTumbleEditor), planWindow) << "the Design window was taken over";
    EXPECT_EQ(w->GetCurrentTool(), kTumbleToolTurn);
    EXPECT_EQ(w->sideGroup->ButtonState(2), kButtonDown) << "icon 94";
    EXPECT_EQ(w->sideGroup->ButtonState(4), kButtonDown) << "icon 98";
    EXPECT_EQ(w->GetSide(), 1);
    // 7 is 1 + 2 + 4: the three lowest flags are all set when the editor opens.
    EXPECT_EQ(w->toggles->GetFlags(), 7);
    EXPECT_EQ(w->EditsObject(bed), 1);
    EXPECT_EQ(w->EditsObject(doc->GetRoot()), 0);
    EXPECT_EQ(w->Canvas()->GetSubject(), bed);
    // The side parts stand in the tools palette; the trackball is a square on the toggles.
    V_Window* palette = w->GetWindow(1011);
    ASSERT_NE(palette, nullptr);
    // The panes have different types, and a braced list in a range-for needs a single one, hence
    // the casts to the base.
    for (V_Pane* p : {static_cast<V_Pane*>(w->trackball), static_cast<V_Pane*>(w->sliceList),
                      static_cast<V_Pane*>(w->toggleHost), static_cast<V_Pane*>(w->ownColorBar)})
        EXPECT_EQ(p->GetWindow(), palette);
    const plat::Rect ball = w->trackball->frameRect;
    EXPECT_EQ(ball.right - ball.left, ball.bottom - ball.top);
    EXPECT_EQ(ball.bottom, w->toggleHost->frameRect.top);
    EXPECT_GT(ball.top, w->sliceList->frameRect.top);
    // With the checks above, this fixes the order from top to bottom as list, trackball, toggles,
    // with their edges meeting and no gap.
    EXPECT_EQ(w->sliceList->frameRect.bottom, ball.top);

    // Giving the window back closes the editor; the Design window's panes return.
    doc->RestoreDesignWindow(nullptr);
    Run();
    EXPECT_EQ(Find(), nullptr);
    EXPECT_EQ(plan->GetWindow(kKindDesignWindow), planWindow);
    EXPECT_EQ(plan->editPane->GetWindow(), planWindow);
}

// The editor opens with the bed fitted to its canvas, whatever the scale of the window it
// was opened from: turned any way, the whole bed shows and fills most of the canvas.
TEST_F(TumbleWindowTest, ANewEditorFitsTheObjectToTheCanvas)
{
    // The largest scale is 128 times the smallest, while the limits below allow a spread of only 1
    // to 0.6. A zoom that followed the Design window's scale could not pass all three rounds.
    for (const Fixed designScale : {gFixedOne / 8, gFixedOne, gFixedOne * 16}) {
        SCOPED_TRACE(FixedToDouble(designScale));
        doc->FindOrOpenView(bed, designScale, nullptr, kKindTumbleEditor);
        Run();
        V_TumbleWindow* w = Find();
        ASSERT_NE(w, nullptr);
        const plat::Rect canvas = w->Canvas()->localBounds;
        const int32_t side = std::min(canvas.right - canvas.left, canvas.bottom - canvas.top);
        ASSERT_GT(side, 100);
        // The bed is 40 x 30 x 20: its bounding sphere is about 53.9 across.
        const double shown = w->GetZoom() * std::sqrt(40.0 * 40 + 30 * 30 + 20 * 20);
        // Zoom times the diagonal is the sphere's width on the canvas. For a side of 300, it must
        // lie between 180 and 300, so the zoom must be between about 3.34 and 5.57.
        EXPECT_LE(shown, side);
        EXPECT_GE(shown, side * 0.6);
        // The editor must be gone before the next round, since Find returns the first one it meets
        // and would measure the old window.
        doc->RestoreDesignWindow(nullptr);
        Run();
        ASSERT_EQ(Find(), nullptr);
    }
}

// The Tumble tool's icon lies among the shape icons: a click on it still chooses the tool.
TEST_F(TumbleWindowTest, TheDesignWindowsTumbleToolIsATool)
{
    // Choosing another tool first means that 106 can only come from the second click.
    plan->DoButton(kToolSelect, 0, 1);
    plan->DoButton(106, 0, 1);
    EXPECT_EQ(plan->GetCurrentTool(), 106);
}

TEST_F(TumbleWindowTest, TheEditMenuAsksForARowAndASliceClip)
{
    V_TumbleWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->HasSelection(), 0) << "no slices, no row";
    ASSERT_EQ(BeginClip(*clipboard, FourCC("PRSM")), 0);
    EXPECT_EQ(w->HasData(*clipboard), 0) << "a Design clip is not for the Tumble Editor";
    ASSERT_EQ(BeginClip(*clipboard, kSliceClipType), 0);
    EXPECT_EQ(w->HasData(*clipboard), 1);
    EXPECT_EQ(clipboard->Mode(), kStreamWriting) << "the test leaves the stream as it was";
    // The position is just past the four-byte clip type: HasData has to look at the type and then
    // put both mode and position back.
    EXPECT_EQ(clipboard->Position(), 4);
}

TEST_F(TumbleWindowTest, RowsFollowPastesAndDeletions)
{
    // Both slices exist before the editor opens, so the first labels test the rows built on
    // opening, and the later ones the updates.
    AddSlice(-0x10000);
    AddSlice(-0x20000);
    V_TumbleWindow* w = Open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Labels(w), (std::vector<std::string>{"slice 1", "slice 2"}));
    EXPECT_EQ(w->HasSelection(), 0);
    // A click on row 2 makes its slice current and the trackball follows the canvas.
    w->sliceList->Row(1)->Click(10, 5, 0);
    EXPECT_EQ(w->HasSelection(), 1);
    EXPECT_EQ(w->Canvas()->CurrentSlice(), w->GetCurrentSlice());
    // All nine entries are compared exactly, with no tolerance for rounding.
    std::array<int32_t, 9> ball{}, canvas{};
    w->trackball->GetMatrix(ball);
    w->Canvas()->GetRotation(canvas);
    EXPECT_EQ(ball, canvas);

    // Duplicate: a third row, selected, its line shown.
    ASSERT_EQ(w->Canvas()->ClipCommand(static_cast<int32_t>(FourCC("DUPL")), 0), 0);
    Run();
    EXPECT_EQ(Labels(w), (std::vector<std::string>{"slice 1", "slice 2", "slice 3"}));
    // Rows count from 0, so 2 is the new "slice 3". It is also the slice that the Clear below
    // removes.
    EXPECT_EQ(w->sliceList->selectedRow, 2);
    EXPECT_EQ(w->Canvas()->IsSliceLineShown(), 1);

    // Clear: fewer rows, none selected, no line.
    ASSERT_EQ(w->Canvas()->ClipCommand(static_cast<int32_t>(FourCC("CLER")), 0), 0);
    Run();
    EXPECT_EQ(Labels(w), (std::vector<std::string>{"slice 1", "slice 2"}));
    EXPECT_EQ(w->HasSelection(), 0);
    EXPECT_EQ(w->Canvas()->IsSliceLineShown(), 0);
}

TEST_F(TumbleWindowTest, TurningTheTrackballTurnsTheCanvasAndHidesTheSliceLine)
{
    AddSlice(-0x10000);
    V_TumbleWindow* w = Open();
    ASSERT_NE(w, nullptr);
    w->sliceList->Row(0)->Click(10, 5, 0);
    ASSERT_EQ(w->HasSelection(), 1);
    // Makes sure the line is showing, so that finding it hidden at the end proves a change.
    w->Canvas()->ShowSliceLine(1);
    // 0x4000 stands for 1 here, so the rows read (0, 1, 0), (-1, 0, 0), (0, 0, 1): a quarter turn
    // about the third axis.
    const std::array<int32_t, 9> quarter{0, 0x4000, 0, -0x4000, 0, 0, 0, 0, 0x4000};
    w->trackball->SetMatrix(quarter);
    // Sent by hand with the trackball as the sender, in place of a user's drag.
    w->Notify(w->trackball, kNotifyModelEdit, kNotifyOrientation, 0);
    std::array<int32_t, 9> canvas{};
    w->Canvas()->GetRotation(canvas);
    EXPECT_EQ(canvas, quarter);
    EXPECT_EQ(w->Canvas()->IsSliceLineShown(), 0);
    EXPECT_EQ(w->HasSelection(), 0) << "hiding the line deselects the row";
}

TEST_F(TumbleWindowTest, TheColorBarColoursTheBedOnTheChosenSide)
{
    V_TumbleWindow* w = Open();
    ASSERT_NE(w, nullptr);
    // The outside button, then a colour from the bar.
    w->sideGroup->SetButtonState(4, kButtonUp);
    // Button 4 is down when the editor opens, so it is released first to leave button 3 the only
    // choice of side.
    w->sideGroup->SetButtonState(3, kButtonDown);
    ASSERT_EQ(w->GetSide(), kSideOutside);
    const RGB48 blue{0, 0, 0xFFFF};
    w->ownColorBar->SetColor(blue);
    w->Notify(w->ownColorBar, kNotifyModelEdit, kCodeColourPicked, 0);
    RGB48 outside{}, inside{};
    bed->GetColor(outside, kSideOutside);
    bed->GetColor(inside, kSideInside);
    EXPECT_EQ(outside.blue, 0xFFFF);
    // Only the blue channel is compared, which works as long as the bed's starting colour does not
    // have full blue.
    EXPECT_NE(inside.blue, 0xFFFF) << "the other side keeps its colour";
    ASSERT_NE(CurrentUndo(), nullptr);
    EXPECT_EQ(CurrentUndo()->GetDomain(), kUndoObjects);
}

}  // namespace
