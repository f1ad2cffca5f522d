// The whole path of a menu command in the running program: a menu on the document's bar,
// its key pressed, looked up in the menu table, posted as WM_COMMAND to the frame,
// decoded back into menu and item, and delivered to the menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_main.h"
#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/menu_bar.h"
#include "framework/message_loop.h"
#include "framework/splash.h"
#include "framework/v_menu.h"
#include "plat/input.h"
#include "plat/keys.h"
#include "plat/msgbox.h"
#include "plat/window.h"

namespace {

std::vector<int32_t> g_items;

class RecordingMenu : public V_Menu {
public:
    void DoCommand(int32_t itemNumber, int32_t) override { g_items.push_back(itemNumber); }
};

char g_instance;
RecordingMenu* g_menu = nullptr;

TEST(MenuCommands, AKeyBoundToAnItemReachesThatItemThroughTheFrame)
{
    plat::StartupOptions o;
    o.backend = plat::BackendChoice::Headless;
    ASSERT_TRUE(plat::Startup(o));
    plat::test::SetMessageBoxObserver([](const char*, const char*, uint32_t) -> int32_t { return plat::IDOK; });
    g_items.clear();
    gStartupObserver = [](const char* step) {
        if (std::string(step) != "side panel")
            return;
        V_DocFrame* doc = gDocumentList->Item(0);
        g_menu = NewObject<RecordingMenu>();
        ASSERT_EQ(g_menu->InitMenu("File", doc), 0);
        ASSERT_GE(g_menu->Append("Open"), 0);
        ASSERT_GE(g_menu->Append("Save"), 0);
        g_menu->SetItemKey(2, 'S');
        ASSERT_GE(doc->MenuBarList()->Append(g_menu), 0);
        PostAppNotification(kNotifyRebuildMenuBar);
        plat::SetActiveWindow(doc->FrameWindow());
        plat::test::KeyDown(plat::VK_CONTROL);
        plat::test::KeyDown('S');
        plat::test::KeyUp('S');
        plat::test::KeyUp(plat::VK_CONTROL);
        plat::test::KeyDown('S');  // without Ctrl: not a command
        plat::test::KeyUp('S');
        plat::test::KeyDown(plat::VK_MENU);  // then Alt+F4 ends the program
        plat::test::KeyDown(plat::VK_F4);
    };
    gSplashShownHook = [](plat::HWND) {  // the title screen ends at once
        plat::test::KeyDown(plat::VK_ESCAPE);
        plat::test::KeyUp(plat::VK_ESCAPE);
    };
    EXPECT_EQ(WinMain(&g_instance, nullptr, "", plat::SW_SHOWNORMAL), 0);
    gSplashShownHook = nullptr;
    EXPECT_EQ(g_items, std::vector<int32_t>{2});
    gStartupObserver = nullptr;
    if (g_menu != nullptr)
        g_menu->Destroy();
    g_menu = nullptr;
    plat::test::SetMessageBoxObserver(nullptr);
    plat::Shutdown();
}

}  // namespace
