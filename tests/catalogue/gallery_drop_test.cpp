// Dragging a gallery entry into a design on the headless screen: a real press on the grid,
// moves and a release over the Design pane; the entry's objects land at the drop point,
// and a plant entry's group is linked to its catalogue plant, sized at its age and given
// the season's picture.
#include <algorithm>
#include <filesystem>

#include "catalogue/plant_library.h"
#include "catalogue/plant_link.h"
#include "document/edit_actions.h"
#include "document/undo.h"
#include "editors/design_document.h"
#include "editors/design_pane.h"
#include "editors/design_window.h"
#include "editors/editors_hooks.h"
#include "framework/alert.h"
#include "framework/doc_frame.h"
#include "gallery_test_support.h"
#include "plat/config.h"
#include "scene/garden_object.h"
#include "scene/transform.h"
#include "scene/box_factory.h"
#include "tests/editors/forwarding_frame.h"
#include "tests/framework/dialog_test_support.h"
#include "tests/framework/pane_test_support.h"
#include "tests/scoped_env.h"

namespace catalogue_test {
namespace {

using design_testing::ForwardingFrame;
using design_testing::kNoRect;
constexpr uint32_t kPoplar = 1;
std::vector<std::string> g_alerts;

class GalleryDropTest : public pane_testing::PaneTest {
protected:
    void SetUp() override
    {
        PaneTest::SetUp();
        configHome.Set("XDG_CONFIG_HOME", config.path.c_str());
        InitPolygonPipeline();
        InstallControllerHooks();
        RegisterEditActions();
        ASSERT_EQ(CreateTextureLibrary(), 0);
        InstallDesignDocumentHooks();
        clipboard = std::make_unique<V_Stream>(kStreamWriting);
        gClipboardStream = clipboard.get();
        // The catalogue and the plant services the program starts with.
        OdbClearRegistry();
        WriteCatalogue(dir.File("content.db"), FixturePlants());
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
    }
    void TearDown() override
    {
        CloseGallery();
        if (driver != nullptr)
            plat::DestroyWindow(driver);
        if (design != nullptr)
            design->Destroy();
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
        SetFrontFrame(nullptr);
        PaneTest::TearDown();
        ExitPolygonPipeline();
        configHome.Restore();
    }
    void CloseGallery()
    {
        if (gallery == nullptr)
            return;
        V_Window* w = gallery->FindViewWindow(kKindGalleryWalk);
        gallery->Destroy();
        if (w != nullptr)
            w->Destroy();
        gallery = nullptr;
        grid = nullptr;
    }
    // From here on every alert that shows is answered with Return once it is up, its text
    // kept in g_alerts. The driver looks at every pane tick: a loop that has nothing else to
    // do (the alert's own) waits for the next one, a loop run until idle takes at most one.
    void AnswerAlerts()
    {
        plat::WNDCLASS wc;
        wc.lpfnWndProc = AlertAnswerer;
        wc.lpszClassName = "GalleryDropAlertAnswerer";
        ASSERT_NE(plat::RegisterClass(&wc), 0);
        driver = plat::CreateWindowEx(0, "GalleryDropAlertAnswerer", "", plat::WS_POPUP, 0, 0, 1, 1, nullptr,
                                      nullptr, nullptr, nullptr);
        ASSERT_NE(driver, nullptr);
        plat::PostMessage(driver, plat::kPaneTickMessage, 0, 0);
    }
    static plat::LRESULT AlertAnswerer(plat::HWND hwnd, uint32_t message, plat::WPARAM w, plat::LPARAM l)
    {
        if (message != plat::kPaneTickMessage)
            return plat::DefWindowProc(hwnd, message, w, l);
        if (auto* alert = dynamic_cast<V_AlertPane*>(dialog_testing::FrontDialog()); alert != nullptr) {
            std::string text;
            for (const dialog_testing::ItemShot& item : dialog_testing::Shoot(alert))
                if (item.kind == 'T')
                    text += item.text;
            g_alerts.push_back(text);
            dialog_testing::Key(plat::VK_RETURN);
        }
        plat::PostMessage(hwnd, plat::kPaneTickMessage, 0, 0);
        return 0;
    }
    // A gallery window at the screen's right over the library, its first entry selected.
    void OpenGallery(const std::vector<std::vector<uint8_t>>& bodies)
    {
        const std::string path = dir.File("PLANTS.AMB");
        WriteFileBytes(path, LibraryOf(bodies));
        gallery = NewObject<V_LibraryDocument>();
        ASSERT_EQ(gallery->Init(nullptr), 0);
        auto* stream = NewObject<V_FileStream>();
        ASSERT_EQ(stream->InitFromPath(path), 0);
        gallery->SetLibraryStream(stream);
        gallery->OpenView(kNoRect, 0, 0, 0, nullptr, kKindGalleryWalk);
        ASSERT_EQ(gallery->LoadLibrary(), 0);
        V_Window* w = gallery->FindViewWindow(kKindGalleryWalk);
        ASSERT_NE(w, nullptr);
        w->SetBounds(plat::Rect{440, 0, 644, 470});
        w->Show();
        w->BringToFront();
        Run();
        grid = gallery->GetLibraryWindow()->Grid();
        ASSERT_NE(grid->GetHwnd(), nullptr);
    }
    // Press on entry `index`'s icon, drag to the Design pane's point and let go there.
    void Drag(int32_t index, int32_t x, int32_t y)
    {
        grid->LayoutItems(0, kUpdateFull);
        plat::Rect icon{};
        grid->ItemAt(index)->GetIconRect(icon);
        const plat::Point from = At(grid, (icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2);
        const plat::Point to = At(pane, x, y);
        ASSERT_EQ(plat::WindowFromPoint(to), pane->GetHwnd()) << "the drop point must show the Design pane";
        plat::test::AdvanceClock(2000);
        plat::test::MouseDown(from);
        plat::test::MouseMoveTo(plat::Point{(from.x + to.x) / 2, (from.y + to.y) / 2});
        plat::test::MouseMoveTo(to);
        plat::test::MouseUp(to);
        Run();
    }
    int32_t Children() const { return design->GetRoot()->ChildCount(); }
    void DropWithUnreadableCatalogue(const std::vector<uint8_t>& bytes, const char* reason);

    plat::HWND driver = nullptr;
    ScratchFolder dir;
    ScratchFolder config;
    ScopedEnv configHome;
    std::unique_ptr<V_Stream> clipboard;
    ForwardingFrame* designFrame = nullptr;
    V_DesignDocument* design = nullptr;
    V_DesignPane* pane = nullptr;
    V_LibraryDocument* gallery = nullptr;
    V_GalleryGridPane* grid = nullptr;
};

TEST_F(GalleryDropTest, AnEntryDraggedOntoTheDesignLandsAtTheDropPoint)
{
    OpenGallery({BoxEntry(kLibraryKindPrism, "Bench", 0, 0, 0, 20), BoxEntry(kLibraryKindPrism, "Stone", 0, 0, 0, 8)});
    const int32_t before = Children();
    const V_Point2 point = pane->ScreenToWorld(plat::Point{120, 90}, 1);
    Drag(1, 120, 90);
    EXPECT_EQ(grid->selectedRow, 1);
    ASSERT_EQ(Children(), before + 1);
    const V_Object3D* dropped = design->GetRoot()->Child(Children() - 1);
    V_Vector3 at{};
    dropped->worldTransform->GetPosition(at);
    // Within a few units of the point (the paste snaps to the rulers' steps).
    EXPECT_LE(std::abs(at.x - point.x), 8 * gFixedOne);
    EXPECT_LE(std::abs(at.y - point.y), 8 * gFixedOne);
    EXPECT_EQ(dropped->plantLink, nullptr);
    // The design has something to save now.
    EXPECT_EQ(design->IsModified(), 1);
    // The library was not changed by the drag.
    EXPECT_EQ(gallery->GetLibraryWindow()->Grid()->ItemCount(), 2);
}

TEST_F(GalleryDropTest, APlantEntryIsLinkedSizedAndPicturedForTheSeason)
{
    OpenGallery({EntryBody(kLibraryKindGroup, "Tall Poplar", [](V_Stream& w) { WriteGroup(w, 20, 20, 60); })});
    const int32_t before = Children();
    Drag(0, 100, 80);
    ASSERT_EQ(Children(), before + 1);
    const V_Object3D* plant = design->GetRoot()->Child(Children() - 1);
    ASSERT_NE(plant->plantLink, nullptr);
    EXPECT_EQ(plant->plantLink->PlantID(), kPoplar);
    double height = 0, width = 0;
    V_Texture* summer = nullptr;
    ASSERT_TRUE(gPlantLibrary->GetSizeAndTexture(kPoplar, 20.0, 1, height, width, summer));
    EXPECT_NEAR(plant->plantLink->Height(), height, 1e-9);
    EXPECT_EQ(plant->billboardTexture, summer);
}

// Entries dropped again and again at one point each add their object. One dropped inside an
// equal one before it is settled into it as its container (so the world's own children
// need not grow), but none takes the place of another or goes missing.
TEST_F(GalleryDropTest, RepeatedDropsAtOnePointKeepEveryObject)
{
    OpenGallery({BoxEntry(kLibraryKindPrism, "Bench", 0, 0, 0, 20),
                 EntryBody(kLibraryKindGroup, "Tall Poplar", [](V_Stream& w) { WriteGroup(w, 20, 20, 60); })});
    const int32_t before = design->CountObjects(0);
    const auto inWorld = [&](const V_Object3D* o) {
        while (o != nullptr && o != design->GetRoot())
            o = o->parent;
        return o != nullptr;
    };
    std::vector<const V_Object3D*> dropped;
    int32_t objects = before;
    for (const int32_t entry : {0, 0, 1, 0, 1, 1}) {
        SCOPED_TRACE(dropped.size());
        Drag(entry, 110, 85);
        objects += entry == 1 ? 2 : 1;  // the plant is a group of one box
        ASSERT_EQ(design->CountObjects(0), objects);
        ASSERT_NE(pane->selection, nullptr);
        ASSERT_EQ(pane->selection->Count(), 1);
        dropped.push_back(pane->selection->Item(0));
        EXPECT_EQ(dropped.back()->plantLink != nullptr, entry == 1);
        for (const V_Object3D* o : dropped)
            EXPECT_TRUE(inWorld(o));
    }
    EXPECT_EQ(gPlantList.Count(), 3);
}

// A catalogue that cannot be read (empty, or bytes of no catalogue) is told once, and a plant
// dropped meanwhile is the gallery's object as the gallery stored it: its own size and
// shape, not a size made up for a plant the catalogue could not name.
void GalleryDropTest::DropWithUnreadableCatalogue(const std::vector<uint8_t>& bytes, const char* reason)
{
    ClosePlantCatalogue();
    WriteFileBytes(dir.File("content.db"), bytes);
    OpenContentDatabase();
    ASSERT_NE(gPlantLibrary, nullptr);
    g_alerts.clear();
    AnswerAlerts();
    OpenGallery({EntryBody(kLibraryKindGroup, "Tall Poplar", [](V_Stream& w) { WriteGroup(w, 20, 20, 60); })});
    const int32_t before = Children();
    Drag(0, 100, 80);
    Drag(0, 140, 80);
    ASSERT_EQ(Children(), before + 2);
    for (int32_t i = before; i < Children(); ++i) {
        const V_Object3D* plant = design->GetRoot()->Child(i);
        EXPECT_EQ(plant->plantLink, nullptr);
        V_Vector3 lo{}, hi{};
        ASSERT_TRUE(ExactWorldBounds(*plant, lo, hi));
        EXPECT_EQ(hi.x - lo.x, 20 * gFixedOne);
        EXPECT_EQ(hi.y - lo.y, 20 * gFixedOne);
        EXPECT_EQ(hi.z - lo.z, 60 * gFixedOne);
    }
    ASSERT_EQ(g_alerts.size(), 1u);
    std::string text = g_alerts[0];
    std::replace(text.begin(), text.end(), '\n', ' ');
    EXPECT_NE(text.find("could not be read. " + std::string(reason) + "."), std::string::npos) << text;
}

TEST_F(GalleryDropTest, WithAnEmptyCatalogueADroppedPlantKeepsItsGallerySize)
{
    DropWithUnreadableCatalogue({}, "The file is empty");
}

TEST_F(GalleryDropTest, WithADamagedCatalogueADroppedPlantKeepsItsGallerySize)
{
    DropWithUnreadableCatalogue(std::vector<uint8_t>(300, 0x5A), "The file is damaged");
}

}  // namespace
}  // namespace catalogue_test
