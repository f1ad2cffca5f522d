// The design frame's library side panel over a small gallery set beside the program (two
// 3-D galleries, two 2-D galleries of which the second is damaged): choosing galleries by
// the selector's notifications, the fallback of a 2-D library that does not open, swapping
// and toggling the panel, the texture set, what the frame gives back when it goes, and the
// hooks the panel installs for the pane input, the views and the Window menu.
#include "files/side_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/gallery_catalogue.h"
#include "catalogue/icon_strip.h"
#include "catalogue/library_document.h"
#include "document/app_documents.h"
#include "document/doc_window.h"
#include "document/document_hooks.h"
#include "document/layers.h"
#include "editors/design_document.h"
#include "editors/design_palettes.h"
#include "editors/feature_outline.h"
#include "files/doc_commands.h"
#include "files/library_frames.h"
#include "framework/app_init.h"
#include "framework/app_messages.h"
#include "framework/doc_frame.h"
#include "framework/fourcc.h"
#include "framework/framework_hooks.h"
#include "framework/v_window.h"
#include "plat/message.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/metrics.h"
#include "plat/msgbox.h"
#include "plat/screen.h"
#include "plat/window.h"
#include "scene/garden_object.h"
#include "scene/garden_surface.h"
#include "scene/texture.h"
#include "tests/catalogue/gallery_test_support.h"
#include "tests/catalogue/texture_library_writer.h"
#include "tests/document/document_frames.h"
#include "views/views_hooks.h"

namespace plat {
// For the expectations' messages.
inline void PrintTo(const Rect& r, std::ostream* o)
{
    *o << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
}  // namespace plat

namespace {

namespace fs = std::filesystem;
using catalogue_test::BoxEntry;
using catalogue_test::FeatureEntry;
using catalogue_test::LibraryOf;
using catalogue_test::WriteFileBytes;

std::vector<std::string> g_alerts;

// Entries of each gallery file, in the gallery lists' order.
constexpr int32_t kPlantsEntries = 3;  // 3GALLERY/PLANTS.AMB, index 0
constexpr int32_t kTreesEntries = 1;   // 3GALLERY/TREES.AMB, index 1
constexpr int32_t kLawnsEntries = 2;   // 2GALLERY/LAWNS.AMB, index 0
// 2GALLERY/PATHS.AMB, index 1: an index that claims more bytes than the file holds.

class SidePanelTest : public document_frames::DocumentFramesTest {
protected:
    SidePanelTest() : DocumentFramesTest("yd_side_") {}

    void InstallHooks() override
    {
        // The garden's windows as MDI children of the frame, as the program makes them: their
        // places beside the panel are what several tests look at.
        plat::WNDCLASS wc;
        wc.style = plat::CS_DBLCLKS;
        wc.lpfnWndProc = WindowProc;
        wc.cbWndExtra = 4;
        wc.lpszClassName = kWindowClassName;
        ASSERT_NE(plat::RegisterClass(&wc), 0);
        g_alerts.clear();
        gDocumentAlertHook = [](const char* m) { g_alerts.emplace_back(m); };
        plat::test::SetMessageBoxObserver([](const char* text, const char*, uint32_t) -> int32_t {
            g_alerts.emplace_back(text);
            return 1;
        });
        WriteGallerySet();
        SetGalleryProgramFolder((folder / "program").c_str());
        InstallGalleryCatalogueHooks();
    }
    void Started() override
    {
        InstallLayerSceneServices();
        InstallDesignDocumentHooks();
        InstallDocumentCommands();
        InstallSidePanel();
    }
    void RemoveHooks() override
    {
        plat::test::SetMessageBoxObserver(nullptr);
        gMakeDesignDocumentHook = nullptr;
        InstallDocumentServices(V_DocumentServices{});
        gCatalogueHooks = V_CatalogueHooks{};
        gGalleryLibraryIndexHook = nullptr;
        SetGalleryProgramFolder(nullptr);
        gFirstShiftedWindowHook = gSecondShiftedWindowHook = nullptr;
        gSecondLibraryShownHook = nullptr;
        gShowLibraryPaneHook = nullptr;
        gToggleGalleryHook = nullptr;
        gChooseDocumentFileHook = nullptr;
    }

    void WriteGallerySet()
    {
        const fs::path program = folder / "program";
        for (const char* sub : {"3GALLERY", "2GALLERY", "TEXTURES"})
            fs::create_directories(program / sub);
        ASSERT_EQ(CreateTextureLibrary(), 0);
        WriteFileBytes((program / "3GALLERY" / "PLANTS.AMB").string(),
                       LibraryOf({BoxEntry(kLibraryKindPrism, "Bench"), BoxEntry(kLibraryKindPrism, "Shed", 0, 0, 0, 30),
                                  BoxEntry(kLibraryKindPrism, "Pond", 10, 10, 0, 12)}));
        WriteFileBytes((program / "3GALLERY" / "TREES.AMB").string(), LibraryOf({BoxEntry(kLibraryKindPrism, "Oak")}));
        WriteFileBytes((program / "2GALLERY" / "LAWNS.AMB").string(),
                       LibraryOf({FeatureEntry("Grass", 1.0, 30), FeatureEntry("Clover", 1.0, 20)}));
        std::vector<uint8_t> damaged = LibraryOf({FeatureEntry("Gravel", 1.0, 30), FeatureEntry("Slabs", 1.0, 25)});
        damaged.resize(damaged.size() / 2);
        WriteFileBytes((program / "2GALLERY" / "PATHS.AMB").string(), damaged);
        using texture_library_writer::PlainTexture;
        ASSERT_EQ(texture_library_writer::WriteTextureLibrary((program / "TEXTURES" / "TEXTURES.TLB").string(),
                                                              {PlainTexture{"Brick", RGB48{0xC000, 0x4000, 0x2000}}}),
                  0);
        ASSERT_EQ(texture_library_writer::WriteTextureLibrary((program / "TEXTURES" / "WOOD.TLB").string(),
                                                              {PlainTexture{"Oak", RGB48{0x8000, 0x6000, 0x2000}}}),
                  0);
        DestroyTextureLibrary();
    }

    // A new untitled garden, as File > New makes it (both libraries opened, the layout run).
    V_DesignDocWindow* NewGarden()
    {
        EXPECT_EQ(OpenDocumentFile(nullptr, kStartFileNew), 0);
        for (int32_t i = 0; gDocumentList != nullptr && i < gDocumentList->Count(); ++i)
            if (auto* d = dynamic_cast<V_DesignDocWindow*>(gDocumentList->Item(i)); d != nullptr)
                return d;
        ADD_FAILURE() << "no design frame";
        return nullptr;
    }

    static bool Shown(V_DocWindow* library)
    {
        V_Window* w = library != nullptr ? library->GalleryWindow() : nullptr;
        return w != nullptr && w->IsVisible() != 0;
    }
    static plat::Rect ScreenRect(V_Window* w)
    {
        plat::Rect r{};
        if (w != nullptr)
            w->GetScreenBounds(r);
        return r;
    }
    static plat::Rect HwndScreenRect(plat::HWND h)
    {
        plat::Rect r{};
        (void)plat::GetWindowRect(h, &r);
        return r;
    }
    static int32_t Count(V_IconStrip* strip) { return strip != nullptr ? strip->Count() : -1; }
    static void Settle() { (void)plat::test::RunUntilIdle(); }
};

TEST_F(SidePanelTest, ANewGardenShowsTheFirst3DGalleryInFrontOfTheFirst2DGallery)
{
    ASSERT_EQ(gGallery3DLibraries->Count(), 2);
    ASSERT_EQ(gGallery2DLibraries->Count(), 2);
    gSelected3DGallery = gSelected2DGallery = -1;
    V_DesignDocWindow* frame = NewGarden();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->Library3D(), nullptr);
    ASSERT_NE(frame->Library2D(), nullptr);
    EXPECT_EQ(frame->Library3DIndex(), 0);
    EXPECT_EQ(frame->Library2DIndex(), 0);
    EXPECT_EQ(frame->SidePanelFlag(), 1);
    EXPECT_EQ(frame->ActiveLibraryWindow(), frame->Library3D());
    EXPECT_EQ(frame->SidePanelWindow(), frame->Library3D()->GalleryWindow());
    EXPECT_TRUE(Shown(frame->Library3D()));
    EXPECT_FALSE(Shown(frame->Library2D()));
    // Each library is attached to the garden's frame; its notifications are the frame's.
    EXPECT_EQ(frame->Library3D()->Host(), frame);
    EXPECT_EQ(frame->Library2D()->Host(), frame);
    // Each kind's icons went into that kind's strips, shrunk to whole steps of 20 cells.
    EXPECT_EQ(Count(gGallery3DIconStrip), kPlantsEntries);
    EXPECT_EQ(Count(gGallery3DMaskStrip), kPlantsEntries);
    EXPECT_EQ(Count(gGallery2DIconStrip), kLawnsEntries);
    EXPECT_EQ(gGallery3DIconStrip->Capacity(), 20);
    EXPECT_EQ(gCurrentIconStrip, nullptr);
    EXPECT_EQ(gCurrentMaskStrip, nullptr);
    EXPECT_EQ(gCurrentTextureLibraryIndex, 0);
    // The selectors name the galleries shown.
    EXPECT_EQ(gSelected3DGallery, 0);
    EXPECT_EQ(gSelected2DGallery, 0);
    EXPECT_TRUE(g_alerts.empty()) << g_alerts.front();
}

// Each row is a gallery chosen in the selector (which posts -141 or -142 to the frame).
TEST_F(SidePanelTest, ChoosingGalleriesMovesThePanelAsTheTableSays)
{
    V_DesignDocWindow* frame = NewGarden();
    ASSERT_NE(frame, nullptr);
    const struct {
        const char* what;
        int32_t code;  // kNotifyGallery3D or kNotifyGallery2D
        int32_t choice;
        bool reloaded;  // the chosen kind's library is read again into a new frame
        int32_t flag;   // side-panel flag after
        int32_t index3, index2;
        int32_t strip;  // cells in use in the chosen kind's icon strip
        int32_t alerts;
    } rows[] = {
        {"the 3-D library shown in front again does nothing", kNotifyGallery3D, 0, false, 1, 0, 0, kPlantsEntries, 0},
        {"the 2-D library shown behind is read again and comes to the front", kNotifyGallery2D, 0, true, 0, 0, 0,
         kLawnsEntries, 0},
        {"the 2-D library now in front again does nothing", kNotifyGallery2D, 0, false, 0, 0, 0, kLawnsEntries, 0},
        {"the 3-D library behind is read again and comes to the front", kNotifyGallery3D, 0, true, 1, 0, 0,
         kPlantsEntries, 0},
        {"another 3-D gallery replaces the first", kNotifyGallery3D, 1, true, 1, 1, 0, kTreesEntries, 0},
        {"a damaged 2-D gallery falls back to the one shown before, its icons back in the strips, and the 3-D "
         "library stays in front as it was",
         kNotifyGallery2D, 1, true, 1, 1, 0, kLawnsEntries, 1},
        {"and again", kNotifyGallery2D, 1, true, 1, 1, 0, kLawnsEntries, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        g_alerts.clear();
        const bool threeD = row.code == kNotifyGallery3D;
        (threeD ? gSelected3DGallery : gSelected2DGallery) = row.choice;
        // A new frame is told by the file read for it: the one it replaces has gone, and
        // the new one may stand where the old one stood.
        int64_t reads = 0;
        {
            const catalogue_test::ReadCounter counter;
            frame->Notify(row.code, 0);
            reads = counter.Reads();
        }
        V_DocWindow* after = threeD ? frame->Library3D() : frame->Library2D();
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(reads > 0, row.reloaded);
        EXPECT_EQ(frame->SidePanelFlag(), row.flag);
        EXPECT_EQ(frame->Library3DIndex(), row.index3);
        EXPECT_EQ(frame->Library2DIndex(), row.index2);
        EXPECT_EQ(Count(threeD ? gGallery3DIconStrip : gGallery2DIconStrip), row.strip);
        EXPECT_EQ(Count(threeD ? gGallery3DMaskStrip : gGallery2DMaskStrip), row.strip);
        // The library in front shows in the panel, the other one not.
        EXPECT_TRUE(Shown(frame->ActiveLibraryWindow()));
        EXPECT_FALSE(Shown(row.flag != 0 ? frame->Library2D() : frame->Library3D()));
        EXPECT_EQ(frame->ActiveLibraryWindow()->Host(), frame);
        ASSERT_EQ(static_cast<int32_t>(g_alerts.size()), row.alerts);
        if (row.alerts > 0) {
            EXPECT_NE(g_alerts[0].find("Error in loading file \"PATHS.AMB.\""), std::string::npos) << g_alerts[0];
        }
    }
}

// A 2-D library that fails with no library of its kind shown before leaves the panel to the
// 3-D one; the next 2-D library starts with empty strips whatever the failed one left,
// though no library of its kind was there to close.
TEST_F(SidePanelTest, AFailed2DLibraryWithNothingToFallBackToLeavesNoCellsBehind)
{
    V_DesignDocWindow* frame = NewGarden();
    ASSERT_NE(frame, nullptr);
    // PATHS.AMB damaged after its first entry, whose icon the file now holds: reading it
    // puts that icon into the strips before it fails.
    const fs::path paths = folder / "program" / "2GALLERY" / "PATHS.AMB";
    WriteFileBytes(paths.string(), LibraryOf({FeatureEntry("Gravel", 1.0, 30), FeatureEntry("Slabs", 1.0, 25)}));
    frame->Open2DLibrary(1);
    ASSERT_NE(frame->Library2D(), nullptr);
    std::vector<uint8_t> bytes = document_frames::Slurp(paths);
    const std::string text(bytes.begin(), bytes.end());
    const size_t second = text.find("FORM", text.find("VCLP", text.find("FORM") + 8) + 4);
    ASSERT_NE(second, std::string::npos);
    for (size_t i = 4; i < 8; ++i)
        bytes[second + i] = 0x7F;  // the second entry's length runs far past the file's end
    WriteFileBytes(paths.string(), bytes);

    frame->Open2DLibrary(7);  // outside the list: the 2-D library closes
    ASSERT_EQ(frame->Library2D(), nullptr);
    frame->Open2DLibrary(1);
    EXPECT_EQ(frame->Library2D(), nullptr);
    EXPECT_EQ(frame->Library2DIndex(), -1);
    EXPECT_EQ(g_alerts.size(), 1u);
    // The failed library gave its cell back, but cells are never reused: the next one
    // would go below it.
    plat::Rect next{};
    gGallery2DIconStrip->GetNextCellRect(next);
    ASSERT_EQ(next.top, kGalleryIconSide);
    EXPECT_EQ(frame->SidePanelFlag(), 1);
    EXPECT_EQ(frame->ActiveLibraryWindow(), frame->Library3D());
    EXPECT_TRUE(Shown(frame->Library3D()));
    frame->Open2DLibrary(0);
    ASSERT_NE(frame->Library2D(), nullptr);
    EXPECT_EQ(frame->Library2DIndex(), 0);
    EXPECT_EQ(Count(gGallery2DIconStrip), kLawnsEntries);
    EXPECT_EQ(Count(gGallery2DMaskStrip), kLawnsEntries);
    for (V_IconStrip* strip : {gGallery2DIconStrip, gGallery2DMaskStrip}) {
        strip->GetNextCellRect(next);
        EXPECT_EQ(next.top, kLawnsEntries * kGalleryIconSide);
    }
}

// A 3-D gallery that does not open leaves the panel as it was: the library shown before,
// in front or behind as before, its icons back in the strips, the selector naming it and
// Window > Gallery still toggling it; the alert says what is wrong with the file.
TEST_F(SidePanelTest, ADamaged3DGalleryLeavesThePanelWithTheGalleryBefore)
{
    const fs::path trees = folder / "program" / "3GALLERY" / "TREES.AMB";
    std::vector<uint8_t> cut = LibraryOf({BoxEntry(kLibraryKindPrism, "Oak"), BoxEntry(kLibraryKindPrism, "Elm")});
    cut.resize(cut.size() - 40);
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        bool twoDInFront;
        const char* reason;
    } rows[] = {
        {"an empty file", {}, false, "\nThe file is empty."},
        {"an empty file chosen with the 2-D gallery in front", {}, true, "\nThe file is empty."},
        {"a file that is no library", std::vector<uint8_t>(64, 'x'), false, "\nNot a gallery library."},
        {"a library cut short", cut, false, "\nDamaged at byte "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        V_DesignDocWindow* frame = NewGarden();
        ASSERT_NE(frame, nullptr);
        WriteFileBytes(trees.string(), row.bytes);
        if (row.twoDInFront) {
            gSelected2DGallery = 0;
            frame->Notify(kNotifyGallery2D, 0);
            ASSERT_EQ(frame->SidePanelFlag(), 0);
        }
        const int32_t flag = frame->SidePanelFlag();
        g_alerts.clear();
        gSelected3DGallery = 1;
        frame->Notify(kNotifyGallery3D, 0);
        Settle();
        ASSERT_NE(frame->Library3D(), nullptr) << "the 3-D library is gone";
        EXPECT_EQ(frame->Library3DIndex(), 0);
        EXPECT_EQ(gSelected3DGallery, 0);
        EXPECT_EQ(frame->SidePanelFlag(), flag);
        EXPECT_EQ(Count(gGallery3DIconStrip), kPlantsEntries);
        ASSERT_NE(frame->ActiveLibraryWindow(), nullptr);
        EXPECT_TRUE(Shown(frame->ActiveLibraryWindow()));
        EXPECT_FALSE(Shown(flag != 0 ? frame->Library2D() : frame->Library3D()));
        ASSERT_EQ(g_alerts.size(), 1u);
        EXPECT_EQ(g_alerts[0].find("Error in loading file \"TREES.AMB.\""), 0u) << g_alerts[0];
        EXPECT_NE(g_alerts[0].find(row.reason), std::string::npos) << g_alerts[0];
        // Window > Gallery hides the panel and brings it back.
        ASSERT_NE(gToggleGalleryHook, nullptr);
        gToggleGalleryHook(frame->Model());
        EXPECT_FALSE(Shown(frame->ActiveLibraryWindow()));
        gToggleGalleryHook(frame->Model());
        EXPECT_TRUE(Shown(frame->ActiveLibraryWindow()));
    }
}

// A notification reaches the frame through a library attached to it as well: the selector
// lives in the library's window.
TEST_F(SidePanelTest, TheSelectorsNotificationsWorkOnTheFrameAndThroughAnAttachedLibrary)
{
    V_DesignDocWindow* frame = NewGarden();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(gTextureListsByLibrary, nullptr);
    ASSERT_GE(gTextureListsByLibrary->Count(), 2);
    for (bool throughLibrary : {false, true}) {
        SCOPED_TRACE(throughLibrary ? "through the 3-D library" : "on the frame");
        auto post = [&](int32_t code) {
            V_DocFrame* to = throughLibrary ? static_cast<V_DocFrame*>(frame->Library3D()) : frame;
            ASSERT_NE(to, nullptr);
            to->Notify(code, 0);
        };
        // -142: the current 2-D choice comes to the front.
        gSelected2DGallery = 0;
        post(kNotifyGallery2D);
        EXPECT_EQ(frame->SidePanelFlag(), 0);
        EXPECT_TRUE(Shown(frame->Library2D()));
        // -141: the current 3-D choice (the other gallery) replaces the first.
        gSelected3DGallery = throughLibrary ? 0 : 1;
        post(kNotifyGallery3D);
        EXPECT_EQ(frame->SidePanelFlag(), 1);
        EXPECT_EQ(frame->Library3DIndex(), gSelected3DGallery);
        // -140: the current texture set's list becomes the current list again.
        gCurrentTextureLibraryIndex = 1;
        gCurrentTextureList = nullptr;
        post(kNotifySwapLibraries);
        EXPECT_EQ(gCurrentTextureList, gTextureListsByLibrary->Item(1));
        gCurrentTextureLibraryIndex = 2;  // the count of texture sets: nothing changes
        post(kNotifySwapLibraries);
        EXPECT_EQ(gCurrentTextureLibraryIndex, 2);
        EXPECT_EQ(gCurrentTextureList, gTextureListsByLibrary->Item(1));
    }
    EXPECT_TRUE(g_alerts.empty());
}

TEST_F(SidePanelTest, SwappingThePanesWithOneOrBothLibrariesShownOrHidden)
{
    V_DesignDocWindow* frame = NewGarden();
    ASSERT_NE(frame, nullptr);
    plat::Rect panel{};
    frame->SidePanelRect(panel);

    // Both libraries, the panel shown: the one behind takes the panel's place.
    frame->ShowLibraryPane(0);  // not the flag: nothing
    EXPECT_EQ(frame->SidePanelFlag(), 1);
    EXPECT_TRUE(Shown(frame->Library3D()));
    frame->SwapLibraryPanes(1);
    EXPECT_EQ(frame->SidePanelFlag(), 0);
    EXPECT_TRUE(Shown(frame->Library2D()));
    EXPECT_FALSE(Shown(frame->Library3D()));
    EXPECT_EQ(HwndScreenRect(frame->Library2D()->GalleryWindow()->GetHwnd()), panel);
    EXPECT_EQ(frame->SidePanelWindow(), frame->Library2D()->GalleryWindow());
    frame->SwapLibraryPanes(0);
    EXPECT_EQ(frame->SidePanelFlag(), 1);
    EXPECT_TRUE(Shown(frame->Library3D()));
    EXPECT_FALSE(Shown(frame->Library2D()));

    // Both libraries, the panel hidden: the flag turns over and neither shows.
    frame->LayoutGallery(1);
    EXPECT_FALSE(Shown(frame->Library3D()));
    frame->SwapLibraryPanes(1);
    EXPECT_EQ(frame->SidePanelFlag(), 0);
    EXPECT_FALSE(Shown(frame->Library2D()));
    EXPECT_FALSE(Shown(frame->Library3D()));
    frame->SwapLibraryPanes(0);
    frame->LayoutGallery(1);
    EXPECT_TRUE(Shown(frame->Library3D()));

    // One library (a 2-D choice outside the list closes the 2-D one): only the flag turns.
    frame->Open2DLibrary(7);
    EXPECT_EQ(frame->Library2D(), nullptr);
    EXPECT_EQ(frame->Library2DIndex(), -1);
    EXPECT_EQ(frame->SidePanelFlag(), 1);
    frame->SwapLibraryPanes(1);
    EXPECT_EQ(frame->SidePanelFlag(), 0);
    EXPECT_TRUE(Shown(frame->Library3D()));
    EXPECT_EQ(frame->ActiveLibraryWindow(), nullptr);
    frame->SwapLibraryPanes(0);
    EXPECT_EQ(frame->SidePanelFlag(), 1);
    EXPECT_TRUE(Shown(frame->Library3D()));
}

TEST_F(SidePanelTest, TheGalleryFillsThePanelAndTogglingItKeepsTheGardensWindowsInPlace)
{
    V_DesignDocWindow* frame = NewGarden();
    ASSERT_NE(frame, nullptr);
    V_Window* walk = frame->WalkViewWindow();
    V_Window* design = frame->DesignWindow();
    ASSERT_NE(walk, nullptr);
    ASSERT_NE(design, nullptr);
    frame->LayoutSidePanel(0);

    // The gallery: 204 pixels wide from the top left of the frame window's client area, down
    // to the status line; the MDI client beside it.
    plat::Rect area{};
    ASSERT_TRUE(plat::GetClientRect(frame->FrameWindow(), &area));
    plat::Point origin{0, 0};
    ASSERT_TRUE(plat::ClientToScreen(frame->FrameWindow(), &origin));
    const plat::Rect client{origin.x, origin.y, origin.x + area.right, origin.y + area.bottom - kStatusLineHeight};
    const plat::Rect gallery = HwndScreenRect(frame->SidePanelWindow()->GetHwnd());
    EXPECT_EQ(gallery, (plat::Rect{client.left, client.top, client.left + kSidePanelWidth, client.bottom}));
    const plat::Rect mdi = HwndScreenRect(frame->MdiClientWindow());
    EXPECT_EQ(mdi, (plat::Rect{client.left + kSidePanelWidth, client.top, client.right, client.bottom}));
    const plat::Rect walkAt = ScreenRect(walk), designAt = ScreenRect(design);

    // Window > Gallery: hidden, the MDI client takes the whole width, the windows stay.
    ASSERT_NE(gToggleGalleryHook, nullptr);
    gToggleGalleryHook(frame->Model());
    EXPECT_FALSE(Shown(frame->Library3D()));
    EXPECT_EQ(HwndScreenRect(frame->MdiClientWindow()), client);
    EXPECT_EQ(ScreenRect(walk), walkAt);
    EXPECT_EQ(ScreenRect(design), designAt);
    // And back: everything as before.
    gToggleGalleryHook(frame->Model());
    EXPECT_TRUE(Shown(frame->Library3D()));
    EXPECT_EQ(HwndScreenRect(frame->SidePanelWindow()->GetHwnd()), gallery);
    EXPECT_EQ(HwndScreenRect(frame->MdiClientWindow()), mdi);
    EXPECT_EQ(ScreenRect(walk), walkAt);
    EXPECT_EQ(ScreenRect(design), designAt);
}

// The tools palette first stands beside the panel's column, in the column the default
// layout leaves it: it hides none of the gallery (the plants' first column, the preview's
// name) and none of the windows' captions, and stays in sight however the gallery comes
// forward (opened anew, chosen in the selector, shown again, clicked).
TEST_F(SidePanelTest, TheToolsPaletteOpensClearOfTheGalleryAndOfEveryCaption)
{
    V_DesignDocWindow* frame = NewGarden();
    ASSERT_NE(frame, nullptr);
    auto* doc = dynamic_cast<V_DesignDocument*>(frame->Model());
    ASSERT_NE(doc, nullptr);
    V_Window* palette = doc->GetPaletteWindow(kKindStartWindowA);
    ASSERT_NE(palette, nullptr);
    doc->ShowPaletteWindow(kKindStartWindowA, 3);
    Settle();
    ASSERT_TRUE(palette->IsVisible());
    const plat::Rect tools = HwndScreenRect(palette->GetHwnd());
    const plat::Rect column = HwndScreenRect(frame->SidePanelWindow()->GetHwnd());
    EXPECT_TRUE(tools.Intersected(column).IsEmpty()) << "the palette lies over the panel";
    EXPECT_GE(tools.left, column.right);
    const int32_t captionHeight = plat::GetSystemMetrics(plat::SM_CYCAPTION) + plat::GetSystemMetrics(plat::SM_CYFRAME);
    for (V_Window* w : {frame->DesignWindow(), frame->WalkViewWindow()}) {
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->GetHwnd(), nullptr);
        const plat::Rect outer = HwndScreenRect(w->GetHwnd());
        const plat::Rect caption{outer.left, outer.top, outer.right, outer.top + captionHeight};
        EXPECT_TRUE(tools.Intersected(caption).IsEmpty()) << "the palette lies over a window's caption";
    }

    const plat::Point middle{(tools.left + tools.right) / 2, (tools.top + tools.bottom) / 2};
    const struct {
        const char* what;
        std::function<void()> step;
    } steps[] = {
        {"the panel hidden and shown again", [frame] {
             frame->LayoutGallery(1);
             frame->LayoutGallery(1);
         }},
        {"the 2-D gallery chosen", [frame] {
             gSelected2DGallery = 0;
             frame->Notify(kNotifyGallery2D, 0);
         }},
        {"the 3-D gallery chosen back", [frame] {
             gSelected3DGallery = 0;
             frame->Notify(kNotifyGallery3D, 0);
             gSelected3DGallery = 1;
             frame->Notify(kNotifyGallery3D, 0);
         }},
        {"the gallery clicked", [column] {
             const plat::Point at{(column.left + column.right) / 2, (column.top + column.bottom) / 2};
             plat::test::MouseMoveTo(at);
             plat::test::MouseDown(at);
             plat::test::MouseUp(at);
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.step();
        Settle();
        ASSERT_TRUE(Shown(frame->ActiveLibraryWindow()));
        EXPECT_EQ(HwndScreenRect(palette->GetHwnd()), tools);
        const plat::HWND hit = plat::WindowFromPoint(middle);
        EXPECT_TRUE(hit == palette->GetHwnd() || plat::IsChild(palette->GetHwnd(), hit));
        EXPECT_TRUE(HwndScreenRect(frame->SidePanelWindow()->GetHwnd()).Intersected(tools).IsEmpty());
    }
}

// A garden's windows tiled side by side, saved, and opened again (as the command line and
// the start do, and through File > Open) come back where they were saved, beside the panel:
// placed before the panel was laid out, they moved right by its width and the one on the
// right was pushed in over the other.
TEST_F(SidePanelTest, ASavedTiledLayoutComesBackWhereItWasSaved)
{
    const fs::path saved = folder / "tiled.rur";
    static std::string s_chosen;
    s_chosen = saved.string();
    // The dialogs of Save As and Open choose the file; a file that is named already (a
    // gallery, the garden opened by name) keeps its name, as the file object's chooser does.
    gChooseDocumentFileHook = [](V_FileStream* f) -> int32_t {
        const int32_t kind = f->DialogKind();
        if ((kind == 1 || kind == 5 || kind == 9 || kind == 11) && !f->GetFileName().empty())
            return 0;
        return f->InitFromPath(s_chosen) == 0 ? 0 : 1;
    };
    V_DesignDocWindow* frame = NewGarden();
    ASSERT_NE(frame, nullptr);
    Settle();
    const plat::Rect mdi = HwndScreenRect(frame->MdiClientWindow());
    const int32_t half = (mdi.left + mdi.right) / 2;
    const plat::Rect designAt{mdi.left + 10, mdi.top + 30, half - 10, mdi.bottom - 10};
    const plat::Rect walkAt{half + 10, mdi.top + 30, mdi.right - 10, mdi.bottom - 10};
    frame->DesignWindow()->SetBounds(designAt);
    frame->WalkViewWindow()->SetBounds(walkAt);
    Settle();
    ASSERT_EQ(ScreenRect(frame->DesignWindow()), designAt);
    ASSERT_EQ(ScreenRect(frame->WalkViewWindow()), walkAt);
    frame->Model()->SetModified(1);
    ASSERT_EQ(frame->SaveCommand(kSaveCommandSaveAs), 0);

    const struct {
        const char* what;
        std::function<void()> open;
    } ways[] = {
        {"opened by name", [&saved] { ASSERT_EQ(OpenDocumentFile(FileObject(saved), kStartNamedFile), 0); }},
        {"File > Open", [] { ASSERT_EQ(OpenDocumentFile(nullptr, kStartOpenCommand), 0); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        way.open();
        Settle();
        V_DesignDocWindow* again = nullptr;
        for (int32_t i = 0; gDocumentList != nullptr && i < gDocumentList->Count(); ++i)
            if (auto* d = dynamic_cast<V_DesignDocWindow*>(gDocumentList->Item(i)); d != nullptr)
                again = d;
        ASSERT_NE(again, nullptr);
        ASSERT_STREQ(again->Title(), "tiled.rur");
        ASSERT_NE(again->SidePanelWindow(), nullptr);
        EXPECT_EQ(HwndScreenRect(again->MdiClientWindow()), mdi);
        EXPECT_EQ(ScreenRect(again->DesignWindow()), designAt);
        EXPECT_EQ(ScreenRect(again->WalkViewWindow()), walkAt);
    }
    gChooseDocumentFileHook = nullptr;
    EXPECT_TRUE(g_alerts.empty()) << g_alerts.front();
}

// Alt+F4 in the gallery is Window > Gallery: the panel goes as the menu would take it away
// (the garden's windows widen into its column and keep their places), the menu's next
// choice brings it back at once, and closing the 2-D gallery does the same.
TEST_F(SidePanelTest, AltF4InTheGalleryHidesThePanelAsWindowGalleryDoes)
{
    V_DesignDocWindow* frame = NewGarden();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(gToggleGalleryHook, nullptr);
    frame->LayoutSidePanel(0);
    Settle();
    const plat::Rect mdiWithPanel = HwndScreenRect(frame->MdiClientWindow());
    const plat::Rect walkAt = ScreenRect(frame->WalkViewWindow());
    const plat::Rect designAt = ScreenRect(frame->DesignWindow());
    gToggleGalleryHook(frame->Model());
    const plat::Rect mdiAlone = HwndScreenRect(frame->MdiClientWindow());
    gToggleGalleryHook(frame->Model());
    ASSERT_NE(mdiAlone, mdiWithPanel);

    for (const bool twoD : {false, true}) {
        SCOPED_TRACE(twoD ? "the 2-D gallery" : "the 3-D gallery");
        if (twoD) {
            gSelected2DGallery = 0;
            frame->Notify(kNotifyGallery2D, 0);
            Settle();
        }
        auto* front = dynamic_cast<V_LibraryDocWindow*>(frame->ActiveLibraryWindow());
        ASSERT_NE(front, nullptr);
        ASSERT_TRUE(Shown(front));
        const plat::HWND gallery = front->GalleryWindow()->GetHwnd();
        // A click makes the gallery the active window, as the user's would.
        const plat::Rect column = HwndScreenRect(gallery);
        const plat::Point at{column.right - 20, (column.top + column.bottom) / 2};
        plat::test::MouseMoveTo(at);
        plat::test::MouseDown(at);
        plat::test::MouseUp(at);
        Settle();
        ASSERT_EQ(plat::GetActiveWindow(), gallery);
        plat::test::KeyDown(plat::VK_MENU);
        plat::test::KeyDown(plat::VK_F4);
        plat::test::KeyUp(plat::VK_F4);
        plat::test::KeyUp(plat::VK_MENU);
        Settle();

        EXPECT_FALSE(Shown(front));
        EXPECT_EQ(front->IsVisible(), 0) << "the panel still counts as shown";
        EXPECT_EQ(frame->ActiveLibraryWindow(), front);
        EXPECT_EQ(HwndScreenRect(frame->MdiClientWindow()), mdiAlone);
        EXPECT_EQ(ScreenRect(frame->WalkViewWindow()), walkAt);
        EXPECT_EQ(ScreenRect(frame->DesignWindow()), designAt);
        // Window > Gallery once: the panel is back where it was.
        gToggleGalleryHook(frame->Model());
        Settle();
        EXPECT_TRUE(Shown(front));
        EXPECT_EQ(front->IsVisible(), 1);
        EXPECT_EQ(HwndScreenRect(gallery), column);
        EXPECT_EQ(HwndScreenRect(frame->MdiClientWindow()), mdiWithPanel);
        EXPECT_EQ(ScreenRect(frame->WalkViewWindow()), walkAt);
        EXPECT_EQ(ScreenRect(frame->DesignWindow()), designAt);
    }
    EXPECT_TRUE(g_alerts.empty());
}

// The libraries outlive the garden: the application frame keeps them until the next one
// takes them over; a frame that goes without an application frame takes them along.
TEST_F(SidePanelTest, AGardenThatGoesHandsItsLibrariesToTheApplicationFrame)
{
    V_DesignDocWindow* frame = NewGarden();
    ASSERT_NE(frame, nullptr);
    auto* app = dynamic_cast<V_DocWindow*>(gApplicationFrame);
    ASSERT_NE(app, nullptr);
    gSelected2DGallery = 0;
    frame->Notify(kNotifyGallery2D, 0);  // the 2-D library in front: swapped back on the way
    V_DocWindow* three = frame->Library3D();
    V_DocWindow* two = frame->Library2D();
    ASSERT_NE(three, nullptr);
    ASSERT_NE(two, nullptr);

    // As closing the garden does it: the frame window stays for the next garden.
    frame->ReleaseFrameWindow();
    frame->Destroy();
    frame->Free();
    EXPECT_EQ(app->Library3D(), three);
    EXPECT_EQ(app->Library2D(), two);
    EXPECT_EQ(app->Library3DIndex(), 0);
    EXPECT_EQ(app->Library2DIndex(), 0);
    EXPECT_EQ(app->SidePanelFlag(), 1);
    EXPECT_EQ(three->Host(), app);
    EXPECT_EQ(two->Host(), app);
    EXPECT_TRUE(Shown(three));
    EXPECT_FALSE(Shown(two));

    // The next garden takes them over; the application frame holds none after.
    V_DesignDocWindow* next = NewGarden();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(app->Library3D(), nullptr);
    EXPECT_EQ(app->Library2D(), nullptr);
    EXPECT_EQ(app->Library3DIndex(), -1);
    ASSERT_NE(next->Library3D(), nullptr);
    EXPECT_EQ(next->Library3D()->Host(), next);
    EXPECT_EQ(next->SidePanelFlag(), 1);
    EXPECT_TRUE(Shown(next->Library3D()));
    // Shut-down frees what the application frame or the garden holds (ASan tells).
}

TEST_F(SidePanelTest, PaneInputAndTheViewsAskTheFrameThroughTheInstalledHooks)
{
    V_DesignDocWindow* frame = NewGarden();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->WalkViewWindow(), nullptr);
    ASSERT_NE(frame->DesignWindow(), nullptr);
    EXPECT_EQ(gFirstShiftedWindowHook(frame), frame->WalkViewWindow()->GetHwnd());
    EXPECT_EQ(gSecondShiftedWindowHook(frame), frame->DesignWindow()->GetHwnd());
    EXPECT_EQ(gSecondLibraryShownHook(frame), 1);
    // The application frame has no garden windows.
    EXPECT_EQ(gFirstShiftedWindowHook(gApplicationFrame), nullptr);
    EXPECT_EQ(gSecondShiftedWindowHook(gApplicationFrame), nullptr);

    // The views' library pane: with the 2-D library in front the 3-D one comes forward;
    // with the 3-D one in front nothing changes.
    frame->SwapLibraryPanes(1);
    EXPECT_EQ(gSecondLibraryShownHook(frame), 0);
    gShowLibraryPaneHook();
    EXPECT_EQ(frame->SidePanelFlag(), 1);
    EXPECT_TRUE(Shown(frame->Library3D()));
    gShowLibraryPaneHook();
    EXPECT_EQ(frame->SidePanelFlag(), 1);
}

// A Surface Editor brings the 2-D library forward in the panel; giving the Design window
// back brings the 3-D one back, by the editor's Return and by its close box alike, also
// after the Surface and Tumble Editors opened each other. No swap takes the keys from the
// frame: Alt+F4 then ends the program rather than closing the gallery.
TEST_F(SidePanelTest, TheEditorsWaysOutTurnThePanelBackAndLeaveAltF4ToTheFrame)
{
    // The editors' parts, as the program installs them; gone with the test.
    struct EditorParts {
        EditorParts()
        {
            InstallEditPartMakers();
            InstallFeatureOutlines();
        }
        ~EditorParts()
        {
            gEditPartMakers = V_EditPartMakers{};
            InstallFeatureOutlineServices(V_FeatureOutlineServices{});
            FreeFeatureScratch();
        }
    } editorParts;
    V_DesignDocWindow* frame = NewGarden();
    ASSERT_NE(frame, nullptr);
    auto* doc = dynamic_cast<V_DesignDocument*>(frame->Model());
    ASSERT_NE(doc, nullptr);
    // A face of the garden's first object that has one.
    V_GardenSurface* face = nullptr;
    for (int32_t i = 0; face == nullptr && i < doc->GetRoot()->ChildCount(); ++i)
        face = dynamic_cast<V_GardenSurface*>(doc->GetRoot()->Child(i)->GetSurface(0));
    ASSERT_NE(face, nullptr);
    Settle();
    const plat::HWND frameWindow = frame->FrameWindow();
    struct Way {
        const char* name;
        bool throughTumble;
        bool closeBox;
    };
    for (const Way& way : {Way{"Return", false, false}, Way{"close box", false, true},
                           Way{"Tumble Editor, then its close box", true, true},
                           Way{"Tumble Editor, the Surface Editor again, then Return", true, false}}) {
        SCOPED_TRACE(way.name);
        // The user's last click was in the Design window.
        plat::SetActiveWindow(frameWindow);
        frame->DesignWindow()->Activate();
        Settle();
        ASSERT_EQ(plat::GetActiveWindow(), frameWindow);
        doc->FindOrOpenView(face->owner, gFixedOne, face, 8);
        Settle();
        V_Window* taken = doc->GetTakenOverWindow();
        ASSERT_NE(taken, nullptr);
        EXPECT_EQ(frame->ActiveLibraryWindow(), frame->Library2D());
        EXPECT_TRUE(Shown(frame->Library2D()));
        EXPECT_EQ(plat::GetActiveWindow(), frameWindow) << "the 2-D gallery took the keys";
        // A door dragged out of the gallery onto the editor: the gallery has the keys.
        const plat::HWND gallery = frame->Library2D()->GalleryWindow()->GetHwnd();
        const plat::Rect column = HwndScreenRect(gallery);
        const plat::Point at{column.right - 20, (column.top + column.bottom) / 2};
        plat::test::MouseMoveTo(at);
        plat::test::MouseDown(at);
        plat::test::MouseUp(at);
        Settle();
        ASSERT_EQ(plat::GetActiveWindow(), gallery);
        if (way.throughTumble) {
            doc->FindOrOpenView(face->owner, gFixedOne, nullptr, kKindTumbleEditor);
            Settle();
            ASSERT_EQ(doc->GetActiveView()->GetKind(), kKindTumbleEditor);
            if (!way.closeBox) {
                doc->FindOrOpenView(face->owner, gFixedOne, face, 8);
                Settle();
                ASSERT_EQ(doc->GetActiveView()->GetKind(), kKindSurfaceEditor);
            }
        }
        if (way.closeBox)
            plat::PostMessage(taken->GetHwnd(), plat::WM_CLOSE, 0, 0);
        else
            ASSERT_EQ(PostAppNotification(static_cast<int32_t>(FourCC("VRGB"))), 1);
        Settle();
        EXPECT_EQ(doc->GetTakenOverWindow(), nullptr);
        EXPECT_EQ(frame->ActiveLibraryWindow(), frame->Library3D());
        EXPECT_TRUE(Shown(frame->Library3D()));
        EXPECT_FALSE(Shown(frame->Library2D()));
        EXPECT_EQ(plat::GetActiveWindow(), frameWindow) << "the 3-D gallery took the keys";
    }
    // Alt+F4 in the frame: the program ends (the garden's frame closes without a question).
    doc->SetModified(0);
    plat::test::KeyDown(plat::VK_MENU);
    plat::test::KeyDown(plat::VK_F4);
    plat::test::KeyUp(plat::VK_F4);
    plat::test::KeyUp(plat::VK_MENU);
    Settle();
    EXPECT_LT(gDocumentList->FindItem(frame), 0) << "the frame is still open";
    EXPECT_TRUE(g_alerts.empty()) << g_alerts.front();
}

}  // namespace

