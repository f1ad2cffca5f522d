// Shared fixture of the walk tests: the headless screen with a document frame, a child
// window, the pane class and the dialog driver (dialog_testing::DialogTest), a scene with boxes placed in it, a
// scene observer, and a stand-in controller that records the notifications it gets.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "framework/framework_hooks.h"
#include "framework/list_item.h"
#include "scene/convex.h"
#include "scene/object3d.h"
#include "scene/scene.h"
#include "scene/scene_services.h"
#include "tests/framework/dialog_test_support.h"
#include "tests/framework/pane_test_support.h"
#include "tests/scene/scene_test_support.h"
#include "framework/v_window.h"
#include "raster/pick_state.h"
#include "views/navigation_bar.h"
#include "views/scene_observer.h"
#include "views/walk_pane.h"

namespace walk_testing {

using scene_test::F;

// (sender, value, code, extra) of every notification, and the child asked about in a layout.
struct Notice {
    void* sender;
    int32_t value, code, extra;
    friend bool operator==(const Notice&, const Notice&) = default;
};
inline std::vector<Notice> g_notices;
inline std::vector<int32_t> g_layoutChildren;
inline std::vector<int32_t> g_beeps;
// Where the layout puts part 31 (the walk pane) and part 32 (the bar host pane).
inline plat::Rect g_walkPlace{};
inline plat::Rect g_barPlace{};
// What a pick finds (the stand-in controller answers the pick redraw with it).
inline V_PickRecord g_pickAnswer{};
// Called after each notification is recorded (a test may queue input there).
inline void (*g_onNotice)(int32_t count) = nullptr;

class WalkFixture : public dialog_testing::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        g_notices.clear();
        g_layoutChildren.clear();
        g_beeps.clear();
        g_onNotice = nullptr;
        g_pickAnswer = V_PickRecord{};
        gControllerNotifyHook = [](V_Controller*, void* sender, int32_t value, int32_t code, int32_t extra) {
            if (value == 5 && code == 1017) {  // the pick's redraw
                gPickResult = g_pickAnswer;
                return;
            }
            g_notices.push_back({sender, value, code, extra});
            if (g_onNotice != nullptr)
                g_onNotice(static_cast<int32_t>(g_notices.size()));
        };
        gControllerLayoutChildHook = [](V_Controller*, plat::Rect& rect, int32_t, int32_t child) {
            g_layoutChildren.push_back(child);
            if (child == kWalkPaneId)
                rect = g_walkPlace;
            if (child == kBarHostPaneId)
                rect = g_barPlace;
        };
        gObserverBeepHook = [](int32_t kind) { g_beeps.push_back(kind); };
        InstallPlantListServices(V_PlantListServices{});
        scene = NewObject<V_Scene>();
        scene->Attach(nullptr);
        root = scene->root;
        observer = NewObject<V_SceneObserver>();
        ASSERT_EQ(observer->Init(scene), 0);
        observer->SetDocument(controller);
    }
    void TearDown() override
    {
        observer->Destroy();
        scene->Destroy();
        gControllerNotifyHook = nullptr;
        gControllerLayoutChildHook = nullptr;
        gObserverBeepHook = Beep;
        g_onNotice = nullptr;
        DialogTest::TearDown();
    }

    // A walk window holding a walk pane at `walk` (and a bar host pane with its bar at
    // `bar` when that is not empty), both bound to the observer; walk mode.
    void MakeWalkWindow(plat::Rect walk, plat::Rect bar = {})
    {
        g_walkPlace = walk;
        g_barPlace = bar;
        walkWindow = NewObject<V_Window>();
        walkWindow->Create(plat::Rect{0, 0, 640, 460}, "Walk", 50, 40, 1000, 800, 0, 0,
                           kWindowCaption | kWindowSizable | kWindowSysMenu, kCloseHide);
        ASSERT_EQ(frame->AddWindow(walkWindow), 0);
        walkWindow->Show();
        pane = NewObject<V_WalkPane>();
        pane->Init(0);
        pane->SetTargets(controller, observer);
        ASSERT_EQ(walkWindow->AddPane(pane), 0);
        if (bar.right > bar.left) {
            host = NewObject<V_BarHostPane>();
            host->Init(0);
            host->AttachBar(controller, observer);
            ASSERT_EQ(walkWindow->AddPane(host), 0);
        }
        Run();
        g_notices.clear();
    }

    // An axis-aligned box with corners lo and hi (whole units), placed under the root.
    V_Object3D* Box(double x0, double y0, double z0, double x1, double y1, double z1)
    {
        V_Object3D* o = scene->CreateRoot();
        o->Init(scene);
        const double hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
        const V_Point2 square[] = {{F(-hx), F(-hy)}, {F(-hx), F(hy)}, {F(hx), F(hy)}, {F(hx), F(-hy)}};
        o->MakeShape(3, kShapePrism, square, 4, F(z1), F(z0));
        o->SetPosition(F((x0 + x1) / 2), F((y0 + y1) / 2), 0);
        root->AddChild(o);
        return o;
    }

    std::vector<Notice> NoticesWith(int32_t value, int32_t code) const
    {
        std::vector<Notice> out;
        for (const Notice& n : g_notices)
            if (n.value == value && n.code == code)
                out.push_back(n);
        return out;
    }

    // Any non-null value stands for the window controller: the hooks receive it.
    V_Controller* controller = reinterpret_cast<V_Controller*>(&controllerTag);
    int controllerTag = 0;
    V_Scene* scene = nullptr;
    V_Object3D* root = nullptr;
    V_SceneObserver* observer = nullptr;
    V_Window* walkWindow = nullptr;
    V_WalkPane* pane = nullptr;
    V_BarHostPane* host = nullptr;
};

}  // namespace walk_testing
