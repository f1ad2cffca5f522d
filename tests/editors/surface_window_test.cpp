// The Surface Editor on the headless screen, opened by a real design document on the front
// face of a wall that carries a door (free outline), a window (rectangle), a round window,
// a hatch on the inside only and a vent on the outside only: what an opened editor shows
// and answers, the selection flags, the side views and side buttons, the Arrange steps,
// clicks that select, the colour and lock steps, the press routing of the tools, and giving
// the Design window back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/app_documents.h"
#include "document/document_hooks.h"
#include "document/edit_actions.h"
#include "document/layers.h"
#include "document/notifications.h"
#include "document/preferences.h"
#include "document/surface_actions.h"
#include "document/undo.h"
#include "document/window_menu.h"
#include "editors/color_bar.h"
#include "editors/design_document.h"
#include "editors/design_palettes.h"
#include "editors/design_window.h"
#include "editors/editor_buttons.h"
#include "editors/feature_outline.h"
#include "editors/surface_pane.h"
#include "editors/surface_window.h"
#include "framework/app_messages.h"
#include "framework/doc_frame.h"
#include "framework/fourcc.h"
#include "framework/offscreen.h"
#include "framework/typed_field.h"
#include "framework/v_stream.h"
#include "framework/v_window.h"
#include "plat/input.h"
#include "plat/message.h"
#include "raster/polygon_pipeline.h"
#include "scene/box_factory.h"
#include "scene/convex.h"
#include "scene/feature.h"
#include "scene/garden_object.h"
#include "scene/garden_surface.h"
#include "scene/scene_services.h"
#include "scene/surface.h"
#include "scene/texture.h"
#include "scene/transform.h"
#include "tests/document/config_home.h"
#include "tests/editors/forwarding_frame.h"
#include "tests/framework/pane_test_support.h"
#include "views/views_hooks.h"

namespace {

namespace fs = std::filesystem;

using design_testing::ForwardingFrame;
using design_testing::kNoRect;

Fixed F(double v) { return DoubleToFixed(v); }

// The corners run up the left side, across the top and down the right, clockwise with y upwards.
// Circle and the door's outline in SetUp run the same way round, so the outlines share one
// winding.
std::vector<V_Point2> Rect(double w, double h) { return {{0, 0}, {0, F(h)}, {F(w), F(h)}, {F(w), 0}}; }
std::vector<V_Point2> Circle(double r, int n)
{
    // The minus sign in the angle makes the points run clockwise, as in Rect. Each point is
    // rounded to a whole unit before it becomes Fixed: with r 8 and n 8, the second point at 5.66,
    // -5.66 becomes 6, -6. The outline is centred on the origin, while Rect starts at its corner.
    std::vector<V_Point2> out;
    for (int i = 0; i < n; ++i) {
        const double a = -2.0 * 3.14159265358979 * i / n;
        out.push_back({F(std::round(r * std::cos(a))), F(std::round(r * std::sin(a)))});
    }
    return out;
}

// Fixture that builds one garden with one wall and five features for each test. SetUp leaves the
// Top View showing; a test then calls Open, which fills in editor and pane, and most helpers below
// work through pane. After the VRGB command the editor has left the document, and both pointers
// are out of date until Open is called again.
class SurfaceEditorTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        folder = configHome.Enter("yd_surfwin_");
        InitPolygonPipeline();
        InstallControllerHooks();
        RegisterEditActions();
        RegisterSurfaceActions();
        InstallPlantListServices(V_PlantListServices{});
        InstallLayerSceneServices();
        InstallFeatureOutlines();
        // The texture bar maker is replaced after this call, so that the install cannot put its
        // own maker back over the replacement.
        InstallEditPartMakers();
        // The catalogue's texture bar is above this folder: a plain part keeps the texture.
        gEditPartMakers.textureBar = [](V_EditWindow*) -> V_EditPartPane* { return NewObject<V_EditPartPane>(); };
        InstallColorBarHooks();
        ASSERT_EQ(CreateTextureLibrary(), 0);
        InstallDesignWindowHooks();
        // The clipboard stream is a global that may exist already. ownClipboard records whether
        // this fixture made it, so that TearDown destroys only a stream of its own.
        if (gClipboardStream == nullptr) {
            gClipboardStream = NewObject<V_Stream>(kStreamWriting);
            ownClipboard = true;
        }

        // A fatal failure inside a helper returns only from that helper. The wrapper makes it end
        // SetUp as well, before doc is used.
        ASSERT_NO_FATAL_FAILURE(design_testing::OpenDesignFrame(design, doc));
        // The zoom of 2.0 given here is the one that the zoom test expects from the scale hook
        // whenever no editor is open.
        plan = design_testing::OpenTopView(doc, DoubleToFixed(2.0));
        ASSERT_EQ(doc->WindowCount(), 1);
        ASSERT_NE(plan, nullptr);
        (void)doc->ViewEvent(plan->GetWindow(kKindDesignWindow), kViewActivated);
        Run();

        const V_BoxRecord record{doc->GetRoot(), plan, doc->GetScene(), nullptr};
        wall = NewGardenBox(record, 100, 6, 40, 0, 0, 0, 0x80004000u, 0x2000, 0);
        ASSERT_NE(wall, nullptr);
        AnnounceNewObject(record, 0, wall, 0);
        // The features below go onto this one face, and it is also the face that Open hands to the
        // editor.
        face = FrontFace(*wall);
        ASSERT_NE(face, nullptr);
        // Side and order of adding matter to the tests: the list for both sides becomes door,
        // round, the outside list window, vent, and the inside list holds the hatch alone. The
        // last argument matters too: the selection flags answer 0xFFFF with "no colour", 0x2000
        // with "texture" and 0x0100 with "colour".
        door = AddFeature({{0, 0}, {0, F(24)}, {F(10), F(30)}, {F(20), F(24)}, {F(20), 0}}, kOutlineFree, 6, 0,
                          kSideBoth, 0xFFFF);
        window = AddFeature(Rect(24, 14), kOutlineAxisAligned, 40, 16, kSideOutside, 0x2000);
        round = AddFeature(Circle(8, 8), kOutlineCircular, 82, 24, kSideBoth, 0x0100);
        // By the positions given here the hatch covers x 40 to 50 and y 2 to 8, below the window,
        // which starts at y 16. Seen from the outside, its middle is therefore bare face, and the
        // click tests use that spot as their empty place.
        hatch = AddFeature(Rect(10, 6), kOutlineAxisAligned, 40, 2, kSideInside, 0xFFFF);
        vent = AddFeature(Rect(8, 4), kOutlineAxisAligned, 70, 4, kSideOutside, 0xFFFF);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp stopped at a fatal failure, so the document may
        // never have been made.
        if (doc != nullptr)
            doc->Destroy();
        design->model = nullptr;
        // The test with a texture set calls this itself before it deletes the set, so here it can
        // run a second time.
        ExitUndo();
        DestroyTextureLibrary();
        InstallDocumentServices(V_DocumentServices{});
        InstallFeatureOutlineServices(V_FeatureOutlineServices{});
        FreeFeatureScratch();
        // These hooks are globals of the test process. They are cleared so that a later test does
        // not reach the editor through what this fixture installed; SetUp installs them afresh for
        // each test.
        gActiveViewKindHook = nullptr;
        gFindOrOpenViewHook = nullptr;
        gSurfaceEditScaleHook = nullptr;
        gEditPartMakers = V_EditPartMakers{};
        gMakeColorBarButtonHook = nullptr;
        gAttachColorBarButtonHook = nullptr;
        gColorBarButtonColorHook = nullptr;
        if (ownClipboard) {
            gClipboardStream->Destroy();
            gClipboardStream = nullptr;
        }
        SetFrontFrame(nullptr);
        PaneTest::TearDown();
        ExitPolygonPipeline();
        configHome.Leave();
    }

    // Finds the first face whose world normal points exactly along negative y, or null if there is
    // none. The exact comparison with zero works because the wall is made without any turn; a
    // rotated object could miss it through rounding.
    static V_GardenSurface* FrontFace(V_GardenObject& o)
    {
        for (int32_t f = 0; f < o.FaceCount(); ++f) {
            const V_PiecePolygon* p = o.GetPiecePolygon(f);
            if (p != nullptr && p->worldNormal.y < 0 && p->worldNormal.x == 0 && p->worldNormal.z == 0)
                return static_cast<V_GardenSurface*>(o.GetSurface(f));
        }
        return nullptr;
    }
    // Makes a feature from an outline and hangs it on the front face at x, y. Every feature gets
    // the same RGB colour and only the word differs, which lets the colour test compare the window
    // with the door's former colour.
    V_GardenFeature* AddFeature(const std::vector<V_Point2>& outline, uint16_t style, int x, int y, int32_t side,
                                uint16_t word)
    {
        auto* feature = static_cast<V_GardenFeature*>(face->NewFeature());
        feature->Init();
        auto* points = NewObject<V_TypedArray<V_Point2>>();
        // EXPECT is used rather than ASSERT because GoogleTest's fatal checks contain a plain
        // return, which does not compile in a function that returns a value. The same holds in
        // Open.
        EXPECT_EQ(points->InitItems(0, 4), 0);
        for (const V_Point2& p : outline)
            EXPECT_GE(points->AppendItem(p), 0);
        feature->MakePolygon(*points, F(x), F(y));
        // The array is destroyed as soon as the polygon is made, so the feature has to hold its
        // points itself by then.
        points->Destroy();
        feature->SetSubtype(static_cast<int16_t>(style));
        feature->SetColor(RGB48{0x8000, 0x2000, 0x2000}, word);
        // The feature joins the face last, complete with outline, style and colour. It goes to the
        // end of the list of its side, which is the front in the Arrange test.
        face->AddFeature(feature, side);
        return feature;
    }

    // Opens the editor as the views do (kind 63 with the side's kind: 7 inside, 8 outside).
    V_SurfaceWindow* Open(int32_t sideKind)
    {
        EXPECT_NE(gFindOrOpenViewHook, nullptr);
        if (gFindOrOpenViewHook != nullptr)
            gFindOrOpenViewHook(doc, wall, gFixedOne, face, V_Vector3{}, kKindSurfaceEditor, sideKind);
        Run();
        // The editor is looked up among the document's windows instead of being taken from the
        // hook, so a call that opens nothing shows up as null here.
        editor = Find();
        EXPECT_NE(editor, nullptr);
        if (editor != nullptr) {
            pane = editor->Pane();
            // This draw gives the feature outlines their place in the window. Tests that read
            // WindowCentre straight after Open, without drawing again, depend on it.
            pane->Draw(kPlanUpdateRedraw);
        }
        return editor;
    }
    // Returns the first surface editor among the document's windows, or null. A second one would
    // go unnoticed here, which is why the tests also ask Editors for the count.
    V_SurfaceWindow* Find() const
    {
        for (int32_t i = 0; i < doc->WindowCount(); ++i)
            if (auto* w = dynamic_cast<V_SurfaceWindow*>(doc->WindowAt(i)); w != nullptr)
                return w;
        return nullptr;
    }
    int32_t Editors() const
    {
        int32_t n = 0;
        for (int32_t i = 0; i < doc->WindowCount(); ++i)
            n += dynamic_cast<V_SurfaceWindow*>(doc->WindowAt(i)) != nullptr ? 1 : 0;
        return n;
    }
    static std::string Caption(V_Window* w)
    {
        // The buffer starts zeroed, so a caption that cannot be read compares as an empty string
        // instead of as stray bytes.
        char text[256] = {};
        plat::GetWindowText(w->GetHwnd(), text, sizeof text);
        return text;
    }
    // The selection by name, most recent first.
    std::string Selected() const
    {
        std::string out;
        for (int32_t i = 0; i < pane->SelectedCount(); ++i)
            out += (out.empty() ? "" : ",") + NameOf(pane->SelectedFeature(i));
        return out;
    }
    // Features are told apart by address, not by content. A feature made later, such as a pasted
    // one, comes out as "?".
    std::string NameOf(const V_GardenFeature* f) const
    {
        return f == door ? "door" : f == window ? "window" : f == round ? "round" : f == hatch ? "hatch"
                                    : f == vent ? "vent"
                                                : "?";
    }
    // Replaces the whole selection. The first call empties it, and Shift on the others makes each
    // feature join those already selected instead of taking their place. As the latest comes
    // first, Select({door, round}) reads back as "round,door".
    void Select(std::initializer_list<V_GardenFeature*> features)
    {
        pane->SelectFeature(nullptr, 0, 0);
        for (V_GardenFeature* f : features)
            pane->SelectFeature(f, 1, kMouseShift);
    }
    // The pane pixel at the middle of a feature's outline.
    plat::Point CentreOf(V_GardenFeature* f)
    {
        // The centre comes from the outline as last drawn, so the pane is drawn first. Otherwise a
        // scroll, zoom or change of view since the last draw would give an old position.
        pane->Draw(kPlanUpdateRedraw);
        const PlanPoint c = f->editOutline->WindowCentre();
        return plat::Point{c.x, c.y};
    }
    // Presses and releases at one pane pixel. Messages are run between press and release so that
    // the press is handled by itself, and Shift stays down for both, as the release may look at
    // the key as well.
    void Click(plat::Point at, bool shift = false)
    {
        plat::test::MouseMoveTo(At(pane, at.x, at.y));
        if (shift)
            plat::test::KeyDown(plat::VK_SHIFT);
        plat::test::MouseDown(At(pane, at.x, at.y));
        Run();
        plat::test::MouseUp(At(pane, at.x, at.y));
        if (shift)
            plat::test::KeyUp(plat::VK_SHIFT);
        Run();
    }
    // The names of one side's features in list order, from back to front. Features on both sides
    // have a list of their own and do not show up in the lists for outside or inside.
    std::vector<std::string> ListOf(int32_t side) const
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < face->FeatureCount(side); ++i)
            out.push_back(NameOf(static_cast<V_GardenFeature*>(face->FeatureAt(side, i))));
        return out;
    }
    // The parameter is a reference to five characters, four and the closing zero, so a code of the
    // wrong length fails to compile. The command's result is dropped, and tests judge by what
    // changed.
    static void Command(V_Pane* p, const char (&code)[5]) { (void)p->DoCommand(static_cast<int32_t>(FourCC(code)), 0); }

    ScratchConfigHome configHome;
    fs::path folder;
    ForwardingFrame* design = nullptr;
    V_DesignDocument* doc = nullptr;
    V_DesignWindow* plan = nullptr;
    V_GardenObject* wall = nullptr;
    V_GardenSurface* face = nullptr;
    V_GardenFeature* door = nullptr;
    V_GardenFeature* window = nullptr;
    V_GardenFeature* round = nullptr;
    V_GardenFeature* hatch = nullptr;
    V_GardenFeature* vent = nullptr;
    V_SurfaceWindow* editor = nullptr;
    V_SurfaceEditPane* pane = nullptr;
    bool ownClipboard = false;
};

// ---- Opening and giving back ---------------------------------------------------------------------

TEST_F(SurfaceEditorTest, OpensOnTheRequestedSideTitledSoAndGivesTheDesignWindowBack)
{
    // Read before any editor opens. Both cases compare the colour bar with this outside colour,
    // the one that opens on the inside too.
    RGB48 outside{};
    face->GetSideColor(kSideOutside, outside);
    struct Case {
        int32_t sideKind;
        const char* title;
        int32_t viewKind, side;
    } cases[] = {{8, "Surface:Outside", kViewSurfaceOutside, kSideOutside},
                 {7, "Surface:Inside", kViewSurfaceInside, kSideInside}};
    V_Window* planWindow = plan->GetWindow(kKindDesignWindow);
    const int32_t planPanes = planWindow->PaneCount();
    // The Top View scrolled a long way up, as a user looking over the garden leaves it.
    for (int32_t i = 0; i < 8; ++i) {
        (void)plan->editPane->Scroll(plan->editPane->localBounds.right / 2, -200);
        Run();
    }
    // Position, pixels, palette parts and strip are recorded once, before the loop. The second
    // case is held to the same record, so anything that drifts over two rounds of opening and
    // returning is caught.
    const V_Point2 planScroll = plan->editPane->GetScrollPosition();
    plan->editPane->Draw(kPlanUpdateRedraw);
    Run();
    const std::vector<uint32_t> planPixels = GrabPane(plan->editPane);
    V_Window* palette = doc->GetPaletteWindow(kKindStartWindowA);
    ASSERT_NE(palette, nullptr);
    // Collects the pane pointers in order, so the later comparison demands the very same panes in
    // the same places, not just an equal number.
    auto panesOf = [](V_Window* w) {
        std::vector<V_Pane*> out;
        for (int32_t i = 0; i < w->PaneCount(); ++i)
            out.push_back(w->PaneAt(i));
        return out;
    };
    const std::vector<V_Pane*> palettePanes = panesOf(palette);
    ASSERT_NE(plan->colorButton, nullptr);
    const plat::Rect strip = plan->colorButton->frameRect;
    // Makes sure the strip has a height to begin with; two empty rectangles would also pass the
    // equality check at the end of the loop.
    EXPECT_GT(strip.bottom, strip.top);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_NE(Open(c.sideKind), nullptr);
        EXPECT_EQ(editor->GetWindow(kKindSurfaceEditor), planWindow) << "the Design window is taken over";
        EXPECT_EQ(Caption(planWindow), c.title);
        EXPECT_EQ(editor->planView->GetViewKind(), c.viewKind);
        EXPECT_EQ(editor->GetSide(), c.side);
        EXPECT_EQ(editor->GetSurface(), face);
        EXPECT_EQ(editor->GetSubject(), wall);
        EXPECT_EQ(editor->EditsObject(wall), 1);
        EXPECT_EQ(editor->EditsObject(doc->GetRoot()), 0);
        ASSERT_NE(editor->colorBar, nullptr);
        const RGB48 bar = editor->colorBar->GetColour();
        EXPECT_TRUE(bar.red == outside.red && bar.green == outside.green && bar.blue == outside.blue);
        // Opening selects the face itself, with no feature selected. Tests that must act on
        // features alone therefore turn this off or go through Select.
        EXPECT_EQ(pane->IsSurfaceSelected(), 1);
        // Asked again for the same face, the open editor serves.
        gFindOrOpenViewHook(doc, wall, gFixedOne, face, V_Vector3{}, kKindSurfaceEditor, c.sideKind);
        Run();
        EXPECT_EQ(Editors(), 1);
        EXPECT_EQ(Find(), editor);

        // Return: the editor goes and the plan panes come back.
        Command(pane, "VRGB");
        Run();
        EXPECT_EQ(Editors(), 0);
        EXPECT_EQ(doc->GetTakenOverWindow(), nullptr);
        EXPECT_EQ(planWindow->PaneCount(), planPanes);
        EXPECT_EQ(Caption(planWindow), "Top View");
        // Drawn in full, the pane takes its place from its scroll bars.
        Run();
        plan->editPane->Draw(kUpdateFull);
        Run();
        EXPECT_EQ(plan->editPane->GetScrollPosition(), planScroll) << "the Top View looks where it looked";
        EXPECT_TRUE(GrabPane(plan->editPane) == planPixels) << "the Top View shows what it showed";
        EXPECT_EQ(panesOf(palette), palettePanes) << "the tools palette holds the Design window's parts again";
        EXPECT_EQ(plan->colorButton->frameRect, strip) << "the colour strip keeps its place under the tools";
    }
}

// The lambda that serves as ground getter captures nothing, so it finds the object through this
// variable. Null stands for a garden without ground.
V_Object3D* g_ground = nullptr;

TEST_F(SurfaceEditorTest, EditGroundOpensTheGroundsFirstFaceFromOutsideAndNothingWithoutAGround)
{
    // SetUp installed an empty set of services, so at this point nothing can supply a ground
    // object.
    OpenGroundEditor(doc);
    Run();
    EXPECT_EQ(Editors(), 0) << "no ground object";

    V_PlantListServices services;
    services.getGroundObject = [] { return g_ground; };
    InstallPlantListServices(services);
    g_ground = wall;
    // The ground is available by now, so it can only be the null document that keeps the editor
    // from opening.
    OpenGroundEditor(nullptr);
    EXPECT_EQ(Editors(), 0) << "no design document";
    OpenGroundEditor(doc);
    Run();
    editor = Find();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->GetSurface(), wall->GetSurface(0));
    EXPECT_EQ(editor->GetSubject(), wall);
    EXPECT_EQ(editor->planView->GetViewKind(), kViewSurfaceOutside);
    EXPECT_EQ(editor->GetSide(), kSideOutside);
    g_ground = nullptr;
    InstallPlantListServices(V_PlantListServices{});
}

TEST_F(SurfaceEditorTest, TheViewsOpenItAtTheZoomOfTheEditorOrTheDesignWindowShowing)
{
    ASSERT_NE(gSurfaceEditScaleHook, nullptr);
    // With no editor open the answer is the Top View's zoom, 2.0 from SetUp. An open editor's own
    // zoom takes over, 4.0 below, and after the return 2.0 is back, so zooming the editor does not
    // alter the plan.
    EXPECT_EQ(gSurfaceEditScaleHook(doc), DoubleToFixed(2.0));
    ASSERT_NE(Open(8), nullptr);
    editor->SetZoom(4.0, 0);
    EXPECT_EQ(gSurfaceEditScaleHook(doc), DoubleToFixed(4.0));
    Command(pane, "VRGB");
    Run();
    EXPECT_EQ(gSurfaceEditScaleHook(doc), DoubleToFixed(2.0));
}

// ---- What the Edit menu asks ---------------------------------------------------------------------

TEST_F(SurfaceEditorTest, CutCopyAndClearNeedAFeatureSelectedAndPasteAFeaturesClip)
{
    ASSERT_NE(Open(8), nullptr);
    // The face is selected right after opening, yet the answer is 0: only features count as
    // something to cut, copy or clear.
    EXPECT_EQ(editor->HasSelection(), 0);
    Select({door});
    EXPECT_EQ(editor->HasSelection(), 1);
    EXPECT_EQ(static_cast<V_EditWindow*>(editor)->HasSelection(), 1) << "the menus ask through the edit window";

    V_Stream& clip = *gClipboardStream;
    // The first word of the stream decides. A feature word in front is accepted whatever follows
    // it, one that comes second is not, and an empty stream gives 0 rather than an error.
    struct Case {
        std::vector<uint32_t> words;
        int32_t answer;
    } cases[] = {
        {{}, 0},
        {{kFeatureClipType}, 1},
        {{kFeatureClipType, 0x56455253 /* 'VERS' */}, 1},
        {{0x5052534D /* 'PRSM' */}, 0},
        {{0x534C4943 /* 'SLIC' */, kFeatureClipType}, 0},
    };
    for (const Case& c : cases) {
        (void)clip.SetMode(kStreamWriting);
        ASSERT_EQ(clip.SetLength(0), 0);
        (void)clip.SetPosition(0);
        for (uint32_t w : c.words) {
            // Words go in with the high byte first, so 0x56455253 is stored as the letters V, E,
            // R, S in that order on any machine.
            uint8_t b[4] = {static_cast<uint8_t>(w >> 24), static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 8),
                            static_cast<uint8_t>(w)};
            ASSERT_EQ(clip.ReadWrite(b, 4), 0);
        }
        // After writing, the position is at the end, for instance 8 after two words. HasData has
        // to go back to the start to read the type, and then restore both position and mode.
        const int32_t position = clip.Position();
        EXPECT_EQ(editor->HasData(clip), c.answer) << c.words.size();
        EXPECT_EQ(clip.Position(), position) << "the stream is left where it was";
        EXPECT_EQ(clip.Mode(), kStreamWriting);
    }
}

// A paste lands on the pointer snapped to the rulers' grid only while Snap to Grid is on:
// with it off, pointers a pixel apart put the pasted features a pixel apart; with it on,
// both land on the grid.
TEST_F(SurfaceEditorTest, PasteSnapsToTheGridOnlyWithSnapToGrid)
{
    ASSERT_NE(Open(8), nullptr);
    Select({vent});
    ASSERT_EQ(pane->ClipCommand(static_cast<int32_t>(FourCC("COPY")), 0), 0);
    V_PrefEditor* settings = doc->GetPreferences()->Editor();
    ASSERT_NE(settings, nullptr);
    for (const bool snap : {false, true}) {
        SCOPED_TRACE(snap ? "snap on" : "snap off");
        settings->flags = snap ? settings->flags | kEditorSnapToGrid : settings->flags & ~kEditorSnapToGrid;
        // Changing the flags does not reach the open editor by itself; this call hands it the
        // changed preferences before the next paste.
        editor->SettingsChanged(doc->GetPreferences(), 1);
        std::vector<plat::Point> centres;
        // Two pointer places one pixel apart both ways. The distance between the two pasted
        // centres then tells whether the pointer was used as it is or moved to the grid.
        for (const plat::Point at : {plat::Point{61, 47}, plat::Point{62, 48}}) {
            plat::test::MouseMoveTo(At(pane, at.x, at.y));
            Run();
            ASSERT_EQ(pane->ClipCommand(static_cast<int32_t>(FourCC("PAST")), 0), 0);
            ASSERT_EQ(pane->SelectedCount(), 1);
            centres.push_back(CentreOf(pane->SelectedFeature(0)));
        }
        const plat::Point moved{centres[1].x - centres[0].x, centres[1].y - centres[0].y};
        const plat::Point steps = editor->GetRulerSteps();
        ASSERT_GT(steps.x, gFixedOne / 2) << "a grid step no wider than the pixel";
        if (snap) {
            // Snapped, both pastes land on the same grid line, a distance of 0, or on neighbouring
            // lines a full step apart. A distance of 1 would mean that the pointer was followed
            // directly.
            EXPECT_NE(moved.x, 1);
        } else {
            EXPECT_EQ(moved.x, 1);
            EXPECT_EQ(moved.y, 1);
        }
    }
}

TEST_F(SurfaceEditorTest, SelectionFlagsByColourWordTransformAndOutline)
{
    ASSERT_NE(Open(8), nullptr);
    EXPECT_EQ(editor->GetSelectionFlags(), 0);
    // The door turned and the vent stretched.
    door->SetAngle(F(0.5));
    // Only the x scale changes, and stretching one direction is enough for the scaled flag.
    vent->SetScale2D(F(2.0), gFixedOne);
    // Each flag is set if any selected feature calls for it. In the last case the window adds the
    // texture flag and the round window the colour and round flags, and the answer holds all
    // three.
    struct Case {
        std::vector<V_GardenFeature*> selected;
        int32_t flags;
    } cases[] = {
        {{door}, kSelNoColour | kSelRotated},
        {{window}, kSelTexture},
        {{round}, kSelColour | kSelRound},
        {{vent}, kSelNoColour | kSelScaled},
        {{window, round}, kSelTexture | kSelColour | kSelRound},
    };
    for (const Case& c : cases) {
        pane->SelectFeature(nullptr, 0, 0);
        for (V_GardenFeature* f : c.selected)
            pane->SelectFeature(f, 1, kMouseShift);
        EXPECT_EQ(editor->GetSelectionFlags(), c.flags) << Selected();
        EXPECT_EQ(static_cast<V_EditWindow*>(editor)->GetSelectionFlags(), c.flags);
    }
}

// ---- Sides -------------------------------------------------------------------------------------------

TEST_F(SurfaceEditorTest, SwitchingViewsDeselectsOnlyWhatTheNewViewDoesNotShow)
{
    ASSERT_NE(Open(8), nullptr);
    Select({door, window, vent});
    Command(pane, "VINS");
    EXPECT_EQ(Selected(), "door") << "the outside's features leave, both sides' stay";
    EXPECT_EQ(editor->planView->GetViewKind(), kViewSurfaceInside);
    EXPECT_EQ(editor->GetSide(), kSideInside);
    EXPECT_EQ(Caption(editor->GetWindow(kKindSurfaceEditor)), "Surface:Inside");

    Select({door, hatch});
    // This command sets side and view separately: the side becomes both, while the view goes back
    // to the outside. The hatch, on the inside only, therefore drops out.
    Command(pane, "BOTH");
    EXPECT_EQ(Selected(), "door");
    EXPECT_EQ(editor->planView->GetViewKind(), kViewSurfaceOutside);
    EXPECT_EQ(editor->GetSide(), kSideBoth);
}

TEST_F(SurfaceEditorTest, TheOppositeViewTwiceComesBackAndKeepsTheSide)
{
    ASSERT_NE(Open(8), nullptr);
    // Scroll and door position are taken before the first switch. After the second they must match
    // exactly, so two mirrorings may not add up to a pixel of drift.
    const V_Point2 scroll = pane->GetScrollPosition();
    const PlanPoint doorAt = door->editOutline->WindowCentre();
    Select({round, window});
    Command(pane, "VOPP");
    EXPECT_EQ(editor->planView->GetViewKind(), kViewSurfaceInside);
    EXPECT_EQ(editor->GetSide(), kSideOutside) << "the side stays";
    EXPECT_EQ(Selected(), "round");
    // The face is mirrored about the pane's middle: the door stays on screen, mirrored.
    pane->Draw(kPlanUpdateRedraw);
    const PlanPoint mirrored = door->editOutline->WindowCentre();
    // Mirroring takes x to right minus x: in a pane whose right edge is at 400, a door at 90 would
    // appear at 310. Two pixels are allowed for rounding on the mirrored side, while y must not
    // change at all.
    EXPECT_NEAR(mirrored.x, pane->localBounds.right - doorAt.x, 2);
    EXPECT_EQ(mirrored.y, doorAt.y);
    Command(pane, "VOPP");
    EXPECT_EQ(editor->planView->GetViewKind(), kViewSurfaceOutside);
    EXPECT_EQ(editor->GetSide(), kSideOutside);
    EXPECT_EQ(pane->GetScrollPosition(), scroll);
    pane->Draw(kPlanUpdateRedraw);
    EXPECT_EQ(door->editOutline->WindowCentre(), doorAt);
}

TEST_F(SurfaceEditorTest, SideButtonsNameTheSidesAsSeenFromTheView)
{
    // From the inside the button names are relative to the viewer: the "outside" button puts the
    // door on the face being looked at, which is the inside, and the "inside" button puts it on
    // the face behind.
    ASSERT_NE(Open(7), nullptr);  // the inside
    struct Case {
        int32_t icon;
        int32_t clickKind;
        int32_t side;        // the door's side afterwards
        const char* selected;
    } cases[] = {
        {kIconSideOutside, 1, kSideBoth, "door"},   // a single click only presses the button
        {kIconSideOutside, 2, kSideInside, "door"}, // the face the view shows: kept selected
        {kIconSideBoth, 2, kSideBoth, "door"},
        {kIconSideInside, 2, kSideOutside, ""},     // the face behind: no longer shown
    };
    for (const Case& c : cases) {
        Select({door});
        editor->DoButton(c.icon, 0, c.clickKind);
        EXPECT_EQ(face->FindFeatureSide(door), c.side) << c.icon << "/" << c.clickKind;
        EXPECT_EQ(Selected(), c.selected) << c.icon << "/" << c.clickKind;
        // Puts the door back on both sides, so that every case starts alike and does not depend on
        // the one before.
        face->MoveFeatureToSide(door, kSideBoth);
    }
}

// ---- Arrange ---------------------------------------------------------------------------------------

TEST_F(SurfaceEditorTest, ArrangeMovesWithinTheSideListEachMoveOneStep)
{
    ASSERT_NE(Open(8), nullptr);
    ASSERT_EQ(ListOf(kSideBoth), (std::vector<std::string>{"door", "round"}));
    Select({round});
    // Already at the end: nothing moves, yet Move to Front is still one undoable step.
    (void)BeginUndo(kUndoNone, doc);
    // The fresh group opened just before has no domain, so the surface domain checked below can
    // only come from this command.
    Command(pane, "PFRT");
    ASSERT_NE(CurrentUndo(), nullptr);
    EXPECT_EQ(CurrentUndo()->GetDomain(), kUndoSurfaces);
    EXPECT_EQ(CurrentUndo()->Count(), 1);
    EXPECT_NE(CurrentUndo()->FindAction(33), nullptr);
    EXPECT_EQ(ListOf(kSideBoth), (std::vector<std::string>{"door", "round"}));

    // Sends the feature to the start of its list, the back. With two entries this looks the same
    // as a single step.
    Command(pane, "PBAK");
    EXPECT_EQ(ListOf(kSideBoth), (std::vector<std::string>{"round", "door"}));
    // Undo is done in two parts: Reverse turns the step's direction round and Apply carries it
    // out. Doing the pair once more would redo the move.
    CurrentUndo()->Reverse();
    ASSERT_EQ(CurrentUndo()->Apply(), 0);
    EXPECT_EQ(ListOf(kSideBoth), (std::vector<std::string>{"door", "round"}));

    Select({window});
    ASSERT_EQ(ListOf(kSideOutside), (std::vector<std::string>{"window", "vent"}));
    // PPOP moves one place towards the end of the list, the front, and PPUS one place towards the
    // start, so the pair brings back the original order.
    Command(pane, "PPOP");
    EXPECT_EQ(ListOf(kSideOutside), (std::vector<std::string>{"vent", "window"}));
    Command(pane, "PPUS");
    EXPECT_EQ(ListOf(kSideOutside), (std::vector<std::string>{"window", "vent"}));
    // Nothing selected: no step.
    pane->SelectFeature(nullptr, 0, 0);
    (void)BeginUndo(kUndoNone, doc);
    Command(pane, "PFRT");
    // With nothing selected the group keeps the empty domain it was opened with, which shows that
    // no step was recorded.
    EXPECT_EQ(CurrentUndo()->GetDomain(), kUndoNone);
}

// ---- Clicks ----------------------------------------------------------------------------------------

TEST_F(SurfaceEditorTest, ClicksSelectTheFeatureOnTopShiftTogglesAndTheFaceIsSelectedAlone)
{
    ASSERT_NE(Open(8), nullptr);
    editor->SetTool(kSurfToolSelect);
    Click(CentreOf(window));
    EXPECT_EQ(Selected(), "window");
    EXPECT_EQ(pane->IsSurfaceSelected(), 0);
    Click(CentreOf(door), true);
    EXPECT_EQ(Selected(), "door,window");
    // Shift on a feature that is already selected takes it out and leaves the others selected.
    Click(CentreOf(window), true);
    EXPECT_EQ(Selected(), "door");
    // The hatch lies on the inside: a click there hits the face, not the hatch.
    const plat::Point hatchAt = CentreOf(hatch);
    Click(hatchAt);
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(pane->IsSurfaceSelected(), 1);
    // The face alone counts as a single selection too, even with an empty feature list.
    EXPECT_EQ(pane->HasSingleSelection(), 1);
    // Off the face nothing at all is selected.
    Click(plat::Point{4, 4});
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(pane->IsSurfaceSelected(), 0);
    EXPECT_EQ(pane->HasSingleSelection(), 0);
}

TEST_F(SurfaceEditorTest, ToolsWithPressRulesArePressedLikeTheSelectTool)
{
    ASSERT_NE(Open(8), nullptr);
    for (int32_t tool : {kSurfToolHide, kSurfToolPoints, kSurfToolLighting, kSurfToolPickColour, kSurfToolTumble})
        EXPECT_EQ(pane->ToolRoute(tool), pane->ToolRoute(kSurfToolSelect)) << tool;
    // The colour pick on the selected face takes the face's outside colour, Ctrl the inside's.
    face->SetSideColor(RGB48{0x1000, 0x2000, 0x3000}, 0xF000, kSideOutside);
    face->SetSideColor(RGB48{0x4000, 0x5000, 0x6000}, 0xF000, kSideInside);
    editor->SetTool(kSurfToolPickColour);
    pane->SelectFeature(nullptr, 0, 0);
    pane->SetSurfaceSelected(1);
    // The hatch is not shown from outside, so a click at its middle meets no feature and the
    // colour is taken from the face.
    const plat::Point empty = CentreOf(hatch);
    Click(empty);
    RGB48 c = editor->GetCurrentColor();
    EXPECT_EQ(c.red, 0x1000);
    EXPECT_EQ(c.blue, 0x3000);
    plat::test::KeyDown(plat::VK_CONTROL);
    Click(empty);
    plat::test::KeyUp(plat::VK_CONTROL);
    c = editor->GetCurrentColor();
    EXPECT_EQ(c.red, 0x4000);
    EXPECT_EQ(c.blue, 0x6000);
    // The side's texture comes with it, the texture itself: one not yet numbered for a file
    // (a texture set's) too.
    auto* moss = NewObject<V_Texture>();
    ASSERT_EQ(moss->Init(doc->GetTextureList()), 0);
    moss->SetName("Moss");
    ASSERT_EQ(moss->fileId, kTextureUnnumbered);
    face->SetSideTexture(moss, kSideOutside);
    Click(empty);
    EXPECT_EQ(editor->GetTexture(), moss);
    plat::test::KeyDown(plat::VK_CONTROL);
    Click(empty);
    plat::test::KeyUp(plat::VK_CONTROL);
    // Only the outside was given a texture. Picking the inside must therefore clear the moss left
    // from the previous pick, not leave it in place.
    EXPECT_EQ(editor->GetTexture(), nullptr);
}

// ---- Colour, fill, lock and hide --------------------------------------------------------------------

TEST_F(SurfaceEditorTest, TheColourBarColoursTheSelectionInOneStepThatUndoes)
{
    ASSERT_NE(Open(8), nullptr);
    Select({door, round});
    const RGB48 was = door->GetColor();
    editor->SetColorBarColor(RGB48{0x1111, 0x2222, 0x3333});
    // Setting the bar's colour alone changes no feature. This notification stands in for the
    // user's pick and is what applies the colour to the selection.
    editor->Notify(nullptr, kNotifyModelEdit, kCodeColourPicked, 0);
    ASSERT_NE(CurrentUndo(), nullptr);
    EXPECT_EQ(CurrentUndo()->GetDomain(), kUndoSurfaces);
    // One target each for the door and the round window. A count of 3 would mean that the face had
    // been coloured along with them.
    EXPECT_EQ(CurrentUndo()->Count(), 2) << "one step, a target per feature";
    EXPECT_EQ(door->GetColor().green, 0x2222);
    EXPECT_EQ(round->GetColor().green, 0x2222);
    EXPECT_EQ(window->GetColor(), was) << "not selected";
    CurrentUndo()->Reverse();
    ASSERT_EQ(CurrentUndo()->Apply(), 0);
    EXPECT_EQ(door->GetColor(), was);
    EXPECT_EQ(round->GetColor(), was);
}

TEST_F(SurfaceEditorTest, TheTextureBarTexturesTheSelectionInOneStepThatUndoes)
{
    ASSERT_NE(Open(8), nullptr);
    V_TextureList* list = doc->GetTextureList();
    ASSERT_NE(list, nullptr);
    auto* bricks = NewObject<V_Texture>();
    ASSERT_EQ(bricks->Init(list), 0);
    bricks->SetName("Bricks");
    Select({door, window});
    // With the face deselected the step holds the two features only, which the count below relies
    // on.
    pane->SetSurfaceSelected(0);
    (void)BeginUndo(kUndoNone, doc);
    editor->SetTexture(bricks);
    EXPECT_EQ(editor->GetTexture(), bricks) << "through the bar";
    editor->Notify(nullptr, kNotifyModelEdit, kCodeTexturePicked, 0);
    EXPECT_EQ(door->GetTexture(), bricks);
    EXPECT_EQ(window->GetTexture(), bricks);
    EXPECT_EQ(round->GetTexture(), nullptr);
    ASSERT_NE(CurrentUndo(), nullptr);
    EXPECT_EQ(CurrentUndo()->GetDomain(), kUndoSurfaces);
    EXPECT_EQ(CurrentUndo()->Count(), 2) << "one step, a target per feature";
    CurrentUndo()->Reverse();
    ASSERT_EQ(CurrentUndo()->Apply(), 0);
    EXPECT_EQ(door->GetTexture(), nullptr);
    EXPECT_EQ(window->GetTexture(), nullptr);
    // "No Texture" on the bar takes the texture off again.
    CurrentUndo()->Reverse();
    ASSERT_EQ(CurrentUndo()->Apply(), 0);
    ASSERT_EQ(door->GetTexture(), bricks);
    (void)BeginUndo(kUndoNone, doc);
    editor->SetTexture(nullptr);
    editor->Notify(nullptr, kNotifyModelEdit, kCodeTexturePicked, 0);
    EXPECT_EQ(door->GetTexture(), nullptr);
    EXPECT_EQ(window->GetTexture(), nullptr);
    EXPECT_EQ(CurrentUndo()->GetDomain(), kUndoSurfaces);
}

// A texture set's texture (a list other than the garden's) put on a feature through the bar
// is saved with the garden: it reads back with its name, picture and settings.
TEST_F(SurfaceEditorTest, ASetsTextureOnAFeatureIsSavedWithTheGarden)
{
    ASSERT_NE(Open(8), nullptr);
    auto* set = NewObject<V_TextureList>();
    ASSERT_EQ(set->InitList(), 0);
    auto* slate = NewObject<V_Texture>();
    ASSERT_EQ(slate->Init(set), 0);
    slate->SetName("Slate");
    // A value set on purpose, so that the comparison after reading back shows that the settings
    // were saved with the texture.
    slate->repeatY = 0x30000;
    ASSERT_EQ(slate->MakeEmbeddedImage(), 0);
    auto* picture = NewObject<V_Offscreen>();
    ASSERT_EQ(picture->Create(plat::Rect{0, 0, 8, 4}, -1, nullptr), 0);
    ASSERT_EQ(slate->SetImageFromOffscreen(picture), 0);
    // The source picture is gone from here on, so the image checks below depend on what the
    // texture holds itself.
    picture->Dispose();
    Select({door});
    pane->SetSurfaceSelected(0);
    (void)BeginUndo(kUndoNone, doc);
    editor->SetTexture(slate);
    editor->Notify(nullptr, kNotifyModelEdit, kCodeTexturePicked, 0);
    ASSERT_EQ(door->GetTexture(), slate);
    // Undone and done again: the step holds the set's texture itself, nothing else.
    ASSERT_NE(CurrentUndo(), nullptr);
    CurrentUndo()->Reverse();
    ASSERT_EQ(CurrentUndo()->Apply(), 0);
    EXPECT_EQ(door->GetTexture(), nullptr);
    // Undo must release the texture's user as well as clear the door's pointer, since the count is
    // what tells whether a texture is still shown.
    EXPECT_EQ(slate->FeatureUserCount(), 0);
    CurrentUndo()->Reverse();
    ASSERT_EQ(CurrentUndo()->Apply(), 0);
    ASSERT_EQ(door->GetTexture(), slate);

    V_Stream file(kStreamWriting);
    ASSERT_EQ(doc->Serialize(file), 0);
    // Saving writes the texture into the file but must leave the set's own texture unnumbered.
    EXPECT_EQ(slate->fileId, kTextureUnnumbered);
    (void)file.SetMode(kStreamReading);
    (void)file.SetPosition(0);
    // The file is read into a second document, so what is found below comes from the stream and
    // not from the objects still in memory.
    auto* back = NewObject<V_DesignDocument>();
    ASSERT_EQ(back->Init(nullptr), 0);
    EXPECT_EQ(back->Serialize(file), 0);
    V_TextureList* read = back->GetTextureList();
    ASSERT_NE(read, nullptr);
    V_Texture* kept = read->FindByName("Slate");
    for (int32_t i = 0; i < read->Count(); ++i)
        EXPECT_EQ(read->Item(i)->awaitingEntry, 0) << "no empty placeholder";
    ASSERT_NE(kept, nullptr) << "the door's texture is in the file";
    EXPECT_EQ(kept->FeatureUserCount(), 1) << "the door shows it";
    EXPECT_NE(kept->image, nullptr);
    EXPECT_EQ(kept->GetImageRect(), slate->GetImageRect());
    EXPECT_EQ(kept->repeatY, slate->repeatY);
    back->Destroy();

    // The set goes before the garden here: nothing may show its texture then.
    ExitUndo();
    // The order matters: the undo step and then the door let go of the texture, the count confirms
    // that no feature uses it, and only then are the texture and its list removed.
    door->SetTexture(nullptr);
    EXPECT_EQ(slate->FeatureUserCount(), 0);
    slate->Delete();
    set->Destroy();
}

TEST_F(SurfaceEditorTest, TheFaceSelectedTakesTheColourOnceWithTheFeatures)
{
    ASSERT_NE(Open(8), nullptr);
    Select({door});
    pane->SetSurfaceSelected(1);
    pane->SetColor(RGB48{0x7000, 0x7100, 0x7200});
    RGB48 side{};
    face->GetSideColor(kSideOutside, side);
    EXPECT_EQ(side.green, 0x7100) << "applied once, not swapped back by a second apply";
    EXPECT_EQ(door->GetColor().green, 0x7100);
    // The face is one target of the step and the door the other.
    EXPECT_EQ(CurrentUndo()->Count(), 2);
}

TEST_F(SurfaceEditorTest, HideAndLockAreStepsShowAllAndUnlockAllAreNot)
{
    ASSERT_NE(Open(8), nullptr);
    struct Case {
        int32_t bits;
        uint8_t flag;
    } cases[] = {{2, kFeatureHidden}, {1, kFeatureLocked}};
    for (const Case& c : cases) {
        Select({door, window});
        // The last argument sets or clears the bits named by the first: 2 hides and 1 locks.
        pane->SetSelectionState(c.bits, 0, 1);
        EXPECT_EQ(door->GetFlags(), c.flag);
        EXPECT_EQ(window->GetFlags(), c.flag);
        EXPECT_EQ(Selected(), "") << "what cannot be pressed leaves the selection";
        ASSERT_NE(CurrentUndo(), nullptr);
        EXPECT_EQ(CurrentUndo()->GetDomain(), kUndoSurfaces);
        V_UndoGroup* step = CurrentUndo();
        // The selection is empty by now, as hidden or locked features leave it. Clearing still
        // reaches both features, so it does not work through the selection. It also leaves the
        // flags at 0 for the next case, which compares them exactly.
        pane->SetSelectionState(c.bits, 0, 0);
        EXPECT_EQ(door->GetFlags(), 0);
        EXPECT_EQ(window->GetFlags(), 0);
        EXPECT_EQ(CurrentUndo(), step) << "clearing records nothing";
    }
}

TEST_F(SurfaceEditorTest, FillButtonsAndSegmentsActOnTheSelection)
{
    ASSERT_NE(Open(8), nullptr);
    Select({window, round});
    pane->SetSurfaceSelected(0);
    // The last argument is the double click, which acts. The fill replaces the whole colour word,
    // both the window's 0x2000 and the round window's 0x0100.
    editor->DoButton(kIconFillTranslucent, 0, 2);
    EXPECT_EQ(window->GetColorWord(), 0x8000);
    EXPECT_EQ(round->GetColorWord(), 0x8000);
    // Only round outlines take a number of points.
    const int32_t windowPoints = window->PointCount();
    // The round window goes from 8 points to 12. The window is skipped although it is selected,
    // and the step below holds one target, so it is not even recorded.
    pane->SetSides(12, 1);
    EXPECT_EQ(round->PointCount(), 12);
    EXPECT_EQ(window->PointCount(), windowPoints);
    EXPECT_EQ(CurrentUndo()->Count(), 1);
}

}  // namespace
