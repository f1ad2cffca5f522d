// Opens a bare edit window on the program's empty first document, on the real screen, for
// run_edit_shots.sh to photograph and drive through X. The program runs as yardowri does;
// once its main loop runs it opens the window with the zoom-in tool chosen and prints, for
// each stage once the window is drawn,
//     pane <stage> <x> <y> <w> <h>       the edit pane (screen pixels)
//     ruler <stage> <x> <y> <w> <h>      each ruler
//     corner <stage> <x> <y> <w> <h>     each ruler's corner box
//     grid <stage> <x>                   the screen column of each grid line in the pane
//     step <stage> <value>               the value between neighbouring ticks (16.16)
//     zoom <stage> <zoom>
//     ready <stage>
// Stages: "plain" at once; "zoomed" after the script's two clicks with the zoom-in tool,
// which then becomes the select tool; "dragged" after the script's rubber-band drag. A
// right click on the pane closes the window and the frame, and the program ends as usual.
#include <cstdio>

#include "document/doc_window.h"
#include "document/edit_window.h"
#include "document/notifications.h"
#include "document/scene_document.h"
#include "framework/app_init.h"
#include "framework/doc_frame.h"
#include "framework/v_window.h"
#include "plat/window.h"
#include "scene/plan_view.h"
#include "tests/app/xvfb/stage_program.h"

namespace {

using namespace stage_program;

class ShotWindow;
ShotWindow* g_window = nullptr;
V_Window* g_system = nullptr;

void PrintRect(const char* what, const char* stage, V_Pane* pane, plat::Rect r)
{
    plat::Point origin{r.left, r.top};
    plat::ClientToScreen(pane->GetHwnd(), &origin);
    Print("%s %s %d %d %d %d\n", what, stage, origin.x, origin.y, r.right - r.left, r.bottom - r.top);
}

void Announce(const char* stage);

// Tells the script when a drag ended and when it asks to close.
class ShotPane : public V_EditPane {
public:
    void SelectRect(const plat::Rect&, int32_t) override
    {
        AnnounceLater([] { Announce("dragged"); });
    }
    void MouseDown(int32_t x, int32_t y, int32_t flags) override
    {
        if ((flags & kMouseRight) != 0) {
            AnnounceLater([] { CloseAll(); });
            return;
        }
        V_EditPane::MouseDown(x, y, flags);
    }
    static void CloseAll();

protected:
    ~ShotPane() override = default;
};

// Counts the zoom steps of its pane's zoom tool.
class ShotWindow : public V_EditWindow {
public:
    V_EditPane* CreateEditPane() override { return NewObject<ShotPane>(); }
    void Notify(void* sender, int32_t type, int32_t code, int32_t extra) override
    {
        if (type == kNotifyViewOnly && code == kCodeToolChanged && ++zoomSteps == 2) {
            currentTool = kToolSelect;
            AnnounceLater([] { Announce("zoomed"); });
        }
        V_EditWindow::Notify(sender, type, code, extra);
    }
    int32_t zoomSteps = 0;

protected:
    ~ShotWindow() override = default;
};

void Announce(const char* stage)
{
    ShotWindow* w = g_window;
    plat::RedrawWindow(g_system->GetHwnd(), nullptr, nullptr,
                       plat::RDW_INVALIDATE | plat::RDW_UPDATENOW | plat::RDW_ALLCHILDREN);
    PrintRect("pane", stage, w->editPane, w->editPane->localBounds);
    for (V_RulerPane* r : {static_cast<V_RulerPane*>(w->hRuler), static_cast<V_RulerPane*>(w->vRuler)}) {
        PrintRect("ruler", stage, r, r->localBounds);
        PrintRect("corner", stage, r, r->CornerBoxRect());
    }
    const V_RulerMarkArray* ticks = w->hRuler->Ticks();
    for (int32_t i = 0; ticks != nullptr && i < ticks->Count(); ++i) {
        const V_RulerTick t = ticks->Item(i);
        if (t.kind != kTickMajor || t.pixel <= 0 || t.pixel >= w->editPane->localBounds.right - 1)
            continue;
        plat::Point p{t.pixel, 0};
        plat::ClientToScreen(w->editPane->GetHwnd(), &p);
        Print("grid %s %d\n", stage, p.x);
    }
    // The value between two neighbouring ticks: finer when the zoom grows.
    const int32_t subdivisions = w->hRuler->subdivisions > 0 ? w->hRuler->subdivisions : 1;
    Print("step %s %d\n", stage, w->hRuler->spacing / subdivisions);
    Print("zoom %s %g\n", stage, w->GetZoom());
    Print("ready %s\n", stage);
}

void ShotPane::CloseAll()
{
    if (g_window != nullptr)
        g_window->Destroy();
    g_window = nullptr;
    if (g_system != nullptr)
        g_system->Destroy();
    g_system = nullptr;
    Print("closed\n");
    plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
}

void RunStages()
{
    auto* frame = gDocumentList != nullptr && gDocumentList->Count() > 0
                      ? dynamic_cast<V_DocWindow*>(gDocumentList->Item(0))
                      : nullptr;
    V_SceneDocument* document = frame != nullptr ? frame->Model() : nullptr;
    if (document == nullptr) {
        std::fprintf(stderr, "edit_shots: no document to edit\n");
        ++g_failures;
        plat::PostMessage(gFrontFrameWindow, plat::WM_CLOSE, 0, 0);
        return;
    }
    g_window = NewObject<ShotWindow>();
    g_window->SetDelegate(document);
    g_window->SetKind(kKindDesignWindow);
    if (g_window->Init(frame) != 0) {
        std::fprintf(stderr, "edit_shots: the edit window could not be made\n");
        ++g_failures;
        ShotPane::CloseAll();
        return;
    }
    (void)g_window->OnState(3);
    g_system = g_window->GetWindow(kKindDesignWindow);
    if (g_system == nullptr || g_window->editPane->GetWindow() != g_system) {
        std::fprintf(stderr, "edit_shots: the panes found no window\n");
        ++g_failures;
        ShotPane::CloseAll();
        return;
    }
    // The document's walk view opened with it, and its tools palette; out of the way, so
    // the edit window shows.
    if (V_Controller* walk = document->FindView(kKindWalkWindow); walk != nullptr)
        if (V_Window* w = walk->GetWindow(kKindWalkWindow); w != nullptr)
            w->Hide();
    if (V_Window* palette = document->FindViewWindow(kKindStartWindowA); palette != nullptr)
        palette->Hide();
    g_system->SetBounds(plat::Rect{300, 150, 780, 510});
    g_window->SettingsChanged(document->GetPreferences(), 1);
    g_window->SetViewKind(kViewTop);
    g_window->SetZoom(1.0, 1);
    g_window->currentTool = kToolZoomInTool;
    g_window->zoomSteps = 0;  // the view kind raised one too
    g_system->Show();
    g_system->BringToFront();
    AnnounceLater([] { Announce("plain"); });
}

}  // namespace

int main()
{
    return Run("edit_shots", RunStages);
}
