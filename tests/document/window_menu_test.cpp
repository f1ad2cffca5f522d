// The Window menu: its items, their enable and check states over the document's windows,
// showing and hiding, and both tilings of the frame's windows.
#include <gtest/gtest.h>

#include "document/controller.h"
#include "document/notifications.h"
#include "document/scene_document.h"
#include "document/window_menu.h"
#include "framework/v_window.h"
#include "plat/window.h"
#include "tests/framework/dialog_test_support.h"

namespace {

// A scene document with nothing built but its view records: Place gives a view kind a
// window (null takes it away). GetWindow makes a window for a new view in a real
// document; here it only counts the calls, which the menu must never make.
class WindowsDocument : public V_SceneDocument {
public:
    // Place and its record search work on this array, so it is made before anything else. The call
    // names V_Controller::Init outright, so an Init of V_SceneDocument does not run.
    int32_t Init(V_DocFrame* owner) override
    {
        records = NewObject<V_TypedArray<V_ViewRecord*>>();
        EXPECT_EQ(records->InitItems(0, 4), 0);
        return V_Controller::Init(owner);
    }
    // A null return gives the menu no window to work with, and the count lets a test show that the
    // call was never made.
    V_Window* GetWindow(int32_t) override
    {
        ++windowsMade;
        return nullptr;
    }
    // Keeps one record per kind: a second call for the same kind swaps the view in the existing
    // record, and a null window leaves the record in the list with no view.
    void Place(int32_t kind, V_Window* window)
    {
        for (int32_t i = 0; i < RecordCount(); ++i)
            if (RecordAt(i)->GetKind() == kind) {
                RecordAt(i)->SetView(window);
                return;
            }
        auto* record = NewObject<V_ViewRecord>();
        record->Init(nullptr, kind);
        record->SetView(window);
        EXPECT_GE(records->AppendItem(record), 0);
    }
    int32_t windowsMade = 0;

protected:
    // Being protected, this rules out a plain delete or a local variable in the tests; the fixture
    // makes the document with NewObject and ends it with Destroy.
    ~WindowsDocument() override = default;
};

// The hook lambdas capture nothing, so what they read and count lives at namespace scope. It
// outlasts a single test, which is why SetUp resets both values.
inline int32_t g_activeKind = 0;
inline int32_t g_galleryToggles = 0;

class WindowMenuTest : public dialog_testing::DialogTest {
protected:
    // The base runs first because the document is initialised with the frame. The menu gets its
    // document last, once both are built.
    void SetUp() override
    {
        DialogTest::SetUp();
        g_activeKind = 0;
        g_galleryToggles = 0;
        gActiveViewKindHook = [](V_Controller*) { return g_activeKind; };
        gToggleGalleryHook = [](V_Controller*) { ++g_galleryToggles; };
        document = NewObject<WindowsDocument>();
        ASSERT_EQ(document->Init(frame), 0);
        menu = NewObject<V_WindowMenu>();
        ASSERT_EQ(menu->Build(nullptr), 0);
        menu->SetDocument(document);
    }
    // Undoes SetUp from the menu back: the menu goes before the document it was given, and the
    // hooks are cleared so that they don't carry over into other tests.
    void TearDown() override
    {
        menu->Destroy();
        document->Destroy();
        gActiveViewKindHook = nullptr;
        gToggleGalleryHook = nullptr;
        DialogTest::TearDown();
    }
    // "E" enabled, "C" checked, "-" neither, per item 1, 2, 3, 5, 6.
    std::string States()
    {
        // The flags are refreshed on every call, so a test can change windows and read the result
        // at once.
        menu->Update();
        std::string out;
        for (int32_t n : {1, 2, 3, 5, 6}) {
            const int32_t f = menu->ItemRecord(n)->itemFlags;
            // The check flag counts only on an enabled item, so a disabled item reads "-" even if
            // it is checked. "-CEEE" means item 1 disabled, item 2 enabled and checked, the rest
            // enabled and unchecked.
            out += (f & kMenuItemEnabled) != 0 ? ((f & kMenuItemChecked) != 0 ? "C" : "E") : "-";
        }
        return out;
    }

    WindowsDocument* document = nullptr;
    V_WindowMenu* menu = nullptr;
};

TEST_F(WindowMenuTest, Items)
{
    EXPECT_STREQ(menu->Title(), "Window");
    EXPECT_EQ(menu->Order(), 5);
    const char* texts[] = {"Gallery", "Design", "Walk", "", "Tile Horizontal", "Tile Vertical", "", "Tools"};
    const int32_t keys[] = {'G', 'D', 'W', 0, 'H', 'V', 0, 'T'};
    ASSERT_EQ(menu->ItemCount(), 8);
    // Item numbers start at 1 and the arrays at 0, hence n - 1. The zeros in keys only fill the
    // separators' places and are not compared.
    for (int32_t n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        const V_MenuItem* item = menu->ItemRecord(n);
        EXPECT_STREQ(item->text, texts[n - 1]);
        const bool separator = n == 4 || n == 7;
        EXPECT_EQ(item->kind, separator ? kMenuItemSeparator : kMenuItemCommand);
        if (!separator) {
            EXPECT_EQ(item->mnemonicKey, keys[n - 1]);
        }
    }
    // The index counts from 0 without the ampersand: "Tile " fills 0 to 4, so the H is at 5, as is
    // the V of item 6.
    EXPECT_EQ(menu->ItemRecord(5)->mnemonicIndex, 5);  // "Tile &Horizontal"
    EXPECT_EQ(menu->ItemRecord(6)->mnemonicIndex, 5);
}

TEST_F(WindowMenuTest, EnableAndCheckStates)
{
    // These are children of the frame from the start, but the document has no record of them until
    // Place, so the first states show nothing to tile.
    V_Window* design = NewChild(frame, nullptr, "Design");
    V_Window* walk = NewChild(frame, nullptr, "Walk View");
    V_Window* gallery = NewChild(frame, nullptr, "Gallery");

    // Items 1, 2, 3, 5, 6.
    EXPECT_EQ(States(), "-EE--") << "no windows: nothing to tile, no gallery";
    document->Place(kKindDesignWindow, design);
    EXPECT_EQ(States(), "-CEEE");
    document->Place(kKindWalkWindow, walk);
    walk->Hide();
    EXPECT_EQ(States(), "-CEEE") << "a hidden walk window is not checked";
    // The record stays with a null view, so item 2 drops from "C" to "E" while the hidden walk
    // window alone keeps tiling enabled.
    document->Place(kKindDesignWindow, nullptr);
    EXPECT_EQ(States(), "-EEEE") << "one hidden window still tiles";
    document->Place(kKindGalleryWindow, gallery);
    EXPECT_EQ(States(), "CEEEE");
    gallery->Hide();
    EXPECT_EQ(States(), "EEEEE");
    // The hook hands this value to the menu at its next Update. The design window is placed and
    // visible again, so the "-" for item 2 comes from the active kind and not from a lack of
    // windows.
    g_activeKind = kKindViewWithoutWindows;
    document->Place(kKindDesignWindow, design);
    EXPECT_EQ(States(), "E----") << "an active view of kind 61 disables the views and tiling";
    EXPECT_EQ(document->windowsMade, 0) << "finding the windows made new ones";
}

TEST_F(WindowMenuTest, ShowHideAndGallery)
{
    V_Window* design = NewChild(frame, nullptr, "Design");
    V_Window* walk = NewChild(frame, nullptr, "Walk View");
    document->Place(kKindDesignWindow, design);
    document->Place(kKindWalkWindow, walk);
    // The same command hides a visible window and shows a hidden one; the design window is checked
    // to be sure that only the walk window changed.
    menu->DoCommand(3, 0);
    EXPECT_EQ(walk->IsVisible(), 0);
    EXPECT_NE(design->IsVisible(), 0);
    menu->DoCommand(3, 0);
    EXPECT_NE(walk->IsVisible(), 0);
    menu->DoCommand(2, 0);
    EXPECT_EQ(design->IsVisible(), 0);

    menu->DoCommand(1, 0);
    EXPECT_EQ(g_galleryToggles, 0) << "no gallery window";
    document->Place(kKindGalleryWindow, NewChild(frame, nullptr, "Gallery"));
    // With a gallery window on record the command reaches the toggle hook, exactly once.
    menu->DoCommand(1, 0);
    EXPECT_EQ(g_galleryToggles, 1);
    EXPECT_EQ(document->windowsMade, 0);
}

// Tiled horizontally the two windows lie one above the other across the whole client;
// vertically, side by side down its whole height.
TEST_F(WindowMenuTest, TileBothWays)
{
    V_Window* design = NewChild(frame, nullptr, "Design");
    V_Window* walk = NewChild(frame, nullptr, "Walk View");
    window->Hide();  // the fixture's own child stays out of the tiling
    document->Place(kKindDesignWindow, design);
    document->Place(kKindWalkWindow, walk);
    auto rectOf = [](V_Window* w) {
        plat::Rect r{};
        plat::GetWindowRect(w->GetHwnd(), &r);
        return r;
    };
    menu->DoCommand(5, 0);
    Run();
    plat::Rect a = rectOf(design), b = rectOf(walk);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_NE(a.top, b.top);
    // Either window may be on top, and touching edges pass: spans 0 to 100 and 100 to 200 don't
    // overlap.
    EXPECT_TRUE(a.bottom <= b.top || b.bottom <= a.top) << "one above the other";

    menu->DoCommand(6, 0);
    Run();
    // The rectangles are copies, so they are read again after the second tiling. Equal tops now
    // prove that the windows moved, since the first tiling had to leave them different.
    a = rectOf(design);
    b = rectOf(walk);
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.bottom, b.bottom);
    EXPECT_TRUE(a.right <= b.left || b.right <= a.left) << "side by side";
}

}  // namespace
